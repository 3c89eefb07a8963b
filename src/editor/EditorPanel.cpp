// The main editor's drawing panel: the frame tick, the mouse dispatcher and the view tools.
#include <QElapsedTimer>
#include <QVarLengthArray>
#include <cmath>

#include "Brush.h"
#include "Device.h"
#include "ElementDraw.h"
#include "ElementTools.h"
#include "Elements.h"
#include "Frame.h"
#include "HintPanel.h"
#include "Hints.h"
#include "History.h"
#include "MEditor.h"
#include "MagneticPolygon.h"
#include "PaintStroke.h"
#include "EditingState.h"

namespace {

int64_t TickMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

void Upload(TTiledLayer& layer) { layer.UploadTiles(false); }

// The photo pixel under the tools' pointer, where a polygon corner would go.
TPolygonPoint PointerCorner(const TViewState& v) {
  return PanelToPolygonPoint(v.PanelMouseX, v.PanelMouseY, v.ScrollX, v.ScrollY, v.CentreX,
                             v.CentreY, v.ViewScale, v.PhotoWidth, v.PhotoHeight);
}

}  // namespace

// What the frame draws from: the layers, the view and the editing state as they are now.
TFrameInputs TMainEditor::FrameInputs() const {
  TFrameInputs in;
  in.PhotoLayer = PhotoLayer.get();
  in.SelectionLayer = SelectionLayer.get();
  in.TintLayer = TintLayer.get();
  in.PaintAreaLayer = PaintAreaLayer.get();
  in.PaintLayer = PaintLayer.get();
  for (int i = 0; i < 4; ++i) in.BackgroundTextures[i] = BackgroundTextures[i];
  in.View = &View;
  in.ShowSelection = InMode(TMode::Selection);
  in.ShowPaintArea = InMode(TMode::Paint);
  in.TintOpacity = TintOpacity;
  in.PaintOpacity = PaintOpacity;
  in.TimeMs = TickMs();
  in.CaptureRunning = CaptureRunning;
  // Stickers and inscriptions are drawn between the photo's passes; without any, the second
  // pass can leave out the tiles the photo covers completely.
  in.ElementsBetweenPasses = false;
  for (int i = 0; i <= LastElementIndex && i < int(Elements.size()); ++i)
    if (Elements[i].Present && (Elements[i].Category == CategoryStickers ||
                                Elements[i].Category == CategoryInscriptions))
      in.ElementsBetweenPasses = true;
  in.BodyMarked = SelectionLayer && LayerHasCoverage(*SelectionLayer);
  in.DrawElements = [](int category) { DrawElements(category); };
  in.DrawMarks = [t = in.TimeMs] { DrawElementOverlay(ElementCategory, t); };
  return in;
}

void TMainEditor::DrawFrame() {
  QElapsedTimer elapsed;
  elapsed.start();
  if (!CaptureRunning && PointerAction == ActionPolygon) EdgeScroll(View);
  const int cursor = PanelCursor(PointerAction, Polygon.PolygonSubtract);
  if (cursor != shownCursor_) {
    shownCursor_ = cursor;
    DrawingPanel->setCursor(ScreenCursor(cursor));
  }
  if (!View.MouseHeld) ActiveElement = -1;
  if (PhotoLayer && DrawingPanel->GLReady() && MakeCurrentGL()) {
    TFrameInputs in = FrameInputs();
    QVarLengthArray<QPoint, 64> line;
    MagneticEdges->FrameLine(Polygon, line);
    if (line.size() >= 3) {
      in.PolygonPoints = line.data();
      in.PolygonCount = int(line.size()) - 2;
      in.PolygonIdle = false;
    }
    ComposeFrame(in);
  }
  const int ms = int(elapsed.elapsed());
  FrameTimeLabel->setText(QString::number(ms));
  FrameTimer.setInterval(NextFrameInterval(ms));
}

void TMainEditor::PanelMouseDown(const TPanelMouse& m) {
  if (m.Button == Qt::RightButton) {
    PointerAction = ActionNone;
    AbandonPolygon(Polygon);
    BounceUpAll(nullptr);
  }
  View.MouseHeld = true;
  // A pen or a touch may press where no move went before: the tools act at the press.
  StorePointer(View, m.X, m.Y);
  if (!PhotoLoaded()) return;
  Hints->ShowKey(PressHintKey(PointerAction, LayerHasCoverage(*SelectionLayer)));
  // Whatever the press and its drag change is one step of the history.
  if (!pointerStep_) {
    HistoryBegin();
    pointerStep_ = true;
  }
  if (PointerAction == ActionPaint) {
    BeginPaintStroke(PaintStroke, ShadingModel, PaintColor.Color,
                     {*PaintLayer, *PhotoLayer, *PaintAreaLayer, Polygon.PaintLimitedToArea},
                     *SelectionLayer, View.PhotoWidth, View.PhotoHeight);
    StartStroke(false);
  } else if (PointerAction == ActionErase) {
    StartStroke(true);
  } else {
    ElementMouseDown();
  }
}

void TMainEditor::PanelMouseMove(const TPanelMouse& m) {
  const TPointF d = PointerDelta(View, m.X, m.Y);
  if (PhotoLoaded()) {
    if (PointerAction == ActionPolygon) {
      SetMovingPoint(Polygon, PointerCorner(View));
      MagneticEdges->PointerMoved(Polygon, PointerCorner(View));
    }
    if (View.MouseHeld) {
      switch (PointerAction) {
        case ActionPan: PanDrag(View, d.x, d.y); break;
        case ActionZoom: ZoomDrag(View, d.y); break;
        case ActionPaint:
        case ActionErase:
          StrokeMove(PointerAction == ActionErase, View.PanelMouseX + int(d.x),
                     View.PanelMouseY + int(d.y));
          break;
        case ActionPaintOpacity: PaintOpacity = std::clamp(PaintOpacity - d.y / 400, 0.0f, 1.0f); break;
        case ActionTintOpacity: TintOpacity = std::clamp(TintOpacity - d.y / 400, 0.0f, 1.0f); break;
        default: break;
      }
    }
    if (View.MouseHeld && ActiveElement != -1) ElementDrag(d.x, d.y, m.Buttons & Qt::RightButton);
  }
  StorePointer(View, m.X, m.Y);
}

void TMainEditor::PanelMouseUp(const TPanelMouse& m) {
  View.MouseHeld = false;
  strokeTrail_.Stop();
  // A press that opened a chooser ends its step when the chooser closes.
  if (pointerStep_ && isEnabled()) {
    pointerStep_ = false;
    HistoryCommit();
  }
  if (PointerAction != ActionPolygon) return;
  // The corner goes where the button is released, not where the move before last left the
  // rubber band.
  if (PhotoLoaded()) {
    StorePointer(View, m.X, m.Y);
    SetMovingPoint(Polygon, PointerCorner(View));
  }
  if (ReleaseAsksToClose(Polygon, View.ViewScale) &&
      Ask(QStringLiteral("ZakonczycEdycjeZaznaczenia"))) {
    CloseEditedPolygon();
    Polygon.PolygonCount = 0;
    return;
  }
  // Shift places a straight edge in the magnetic mode; the first corner hands the photo over to
  // the magnetic search if it has not seen it yet.
  if (PhotoLoaded() && Polygon.PolygonCount == 0)
    MagneticEdges->EnsurePhoto(*PhotoLayer, View.PhotoWidth, View.PhotoHeight);
  MagneticEdges->FixRunTo(Polygon, Polygon.PolygonPoints[std::max(Polygon.PolygonCount + 1, 0)],
                          m.Modifiers & Qt::ShiftModifier);
  AddPolygonCorner(Polygon);
  MagneticEdges->CornerAdded(Polygon);
}

void TMainEditor::PanelDoubleClick() {
  if (PointerAction != ActionPolygon || !DoubleClickCloses(Polygon) || !PolygonTarget) return;
  CloseEditedPolygon();
}

void TMainEditor::CloseEditedPolygon() {
  if (!PolygonTarget) return;
  THistoryStep step;
  HistoryTouchLayer(LayerIndexOf(PolygonTarget));
  // In the magnetic mode the closing edge follows the photo's edges to the first corner too.
  if (Polygon.PolygonCount > 1) MagneticEdges->FixRunTo(Polygon, Polygon.PolygonPoints[1], false);
  if (ClosePolygon(Polygon, *PolygonTarget, View.PhotoWidth, View.PhotoHeight,
                   InMode(TMode::Paint)))
    Upload(*PolygonTarget);
}

void TMainEditor::BackgroundMouseMove() {
  View.PanelMouseX = -1;
  View.PanelMouseY = -1;
}

TDabCentre TMainEditor::PointerDabCentre(int x, int y) const {
  return StampCentre(int(std::trunc(x + View.ScrollX - View.CentreX)),
                     int(std::trunc(y + View.ScrollY - View.CentreY)), View.ViewScale);
}

void TMainEditor::StartStroke(bool erase) {
  const TDabCentre c = PointerDabCentre(View.PanelMouseX, View.PanelMouseY);
  strokeTrail_.Start(c, DabSpacing(BrushDiameter(CurrentBrush)));
  StampDab(erase, c);
}

void TMainEditor::StrokeMove(bool erase, int pointerX, int pointerY) {
  const TDabCentre acted = PointerDabCentre(View.PanelMouseX, View.PanelMouseY);
  // Should the tool be armed while the button is held, its stroke begins where this move acts.
  if (!strokeTrail_.Started()) strokeTrail_.Start(acted, DabSpacing(BrushDiameter(CurrentBrush)));
  strokeDabs_.clear();
  strokeTrail_.Move(acted, PointerDabCentre(pointerX, pointerY), strokeDabs_);
  for (TDabCentre c : strokeDabs_) StampDab(erase, c);
}

void TMainEditor::StampDab(bool erase, TDabCentre centre) {
  const TStampLayers layers{*PaintLayer, *PhotoLayer, *PaintAreaLayer,
                            Polygon.PaintLimitedToArea};
  const TStampOrigin o = DabOrigin(CurrentBrush, centre);
  HistoryTouchRect(LayerPaint, o.Left, o.Top, o.Left + CurrentBrush.Width,
                   o.Top + CurrentBrush.Height);
  if (erase)
    EraseDab(layers, CurrentBrush, o.Left, o.Top);
  else if (PaintStroke.Model == TShadingModel::Natural)
    PaintDabShaded(TDabPath::Fastest, layers, CurrentBrush, o.Left, o.Top, *PaintStroke.Shaded);
  else
    PaintDab(layers, CurrentBrush, o.Left, o.Top, PaintColor.Color);
}

void TMainEditor::ZoomToolClick(TButtonImage* sender) {
  BounceUpAll(sender);
  AbandonPolygonTool();
  PointerAction = ActionZoom;
}

void TMainEditor::MoveToolClick(TButtonImage* sender) {
  BounceUpAll(sender);
  AbandonPolygonTool();
  PointerAction = ActionPan;
}

void TMainEditor::OneToOneClick(TButtonImage*) { ZoomOneToOne(View); }
void TMainEditor::ZoomInStep() { ZoomIn(View); }
void TMainEditor::ZoomOutStep() { ZoomOut(View); }

void TMainEditor::AbandonPolygonTool() { AbandonPolygon(Polygon); }

