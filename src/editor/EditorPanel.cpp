// The main editor's drawing panel: the frame tick, the mouse dispatcher and the view tools.
#include <QElapsedTimer>
#include <QVarLengthArray>
#include <cmath>

#include "Brush.h"
#include "Device.h"
#include "ElementDraw.h"
#include "ElementLight.h"
#include "ElementLightDraw.h"
#include "Elements.h"
#include "Frame.h"
#include "HintPanel.h"
#include "Hints.h"
#include "History.h"
#include "MEditor.h"
#include "MagneticPolygon.h"
#include "PaintCommands.h"
#include "PaintStroke.h"
#include "EditSession.h"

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

int64_t TMainEditor::FrameTimeMs() const {
  return FixedFrameTimeMs >= 0 ? FixedFrameTimeMs : TickMs();
}

int64_t TMainEditor::MsSinceLastFrame() const {
  return lastFrameMs_ < 0 ? INT32_MAX : TickMs() - lastFrameMs_;
}

// What the frame draws from: the layers, the view and the session as they are now.
TFrameInputs TMainEditor::FrameInputs() const {
  TFrameInputs in;
  in.PhotoLayer = session_.PhotoLayer.get();
  in.SelectionLayer = session_.SelectionLayer.get();
  in.TintLayer = session_.TintLayer.get();
  in.PaintAreaLayer = session_.PaintAreaLayer.get();
  in.PaintLayer = session_.PaintLayer.get();
  for (int i = 0; i < 4; ++i) in.BackgroundTextures[i] = BackgroundTextures[i];
  in.View = &session_.View;
  in.ShowSelection = session_.InMode(TMode::Selection);
  in.ShowPaintArea = session_.InMode(TMode::Paint);
  in.TintOpacity = session_.TintOpacity;
  in.PaintOpacity = session_.PaintOpacity;
  in.TimeMs = FrameTimeMs();
  in.CaptureRunning = session_.CaptureRunning;
  // Stickers and inscriptions are drawn between the photo's passes; without any, the second
  // pass can leave out the tiles the photo covers completely.
  in.ElementsBetweenPasses = false;
  for (int i = 0; i <= session_.LastElementIndex && i < int(session_.Elements.size()); ++i)
    if (session_.Elements[i].Present && (session_.Elements[i].Category == CategoryStickers ||
                                session_.Elements[i].Category == CategoryInscriptions))
      in.ElementsBetweenPasses = true;
  in.BodyMarked = session_.SelectionLayer && LayerHasCoverage(*session_.SelectionLayer);
  TEditSession& session = session_;
  in.DrawElements = [&session, light = elementLight_.get()](int category) {
    DrawElements(session, category, light);
  };
  in.DrawMarks = [&session, t = in.TimeMs] {
    DrawElementOverlay(session, session.ElementCategory, t);
  };
  return in;
}

void TMainEditor::DrawFrame() {
  QElapsedTimer elapsed;
  elapsed.start();
  if (!session_.CaptureRunning && session_.PointerAction == ActionPolygon) EdgeScroll(session_.View);
  // Whatever disarmed or armed a tool since (a key, the right button), the options follow.
  if (!session_.CaptureRunning) ShowToolOptions();
  const int cursor = PanelCursor(session_.PointerAction, session_.Polygon.PolygonSubtract);
  if (cursor != shownCursor_) {
    shownCursor_ = cursor;
    DrawingPanel->setCursor(ScreenCursor(cursor));
  }
  if (!session_.View.MouseHeld) session_.ActiveElement = -1;
  if (session_.PhotoLayer && DrawingPanel->GLReady() && MakeCurrentGL()) {
    // An element placed, moved, changed or brought back since the last frame is measured anew;
    // one being dragged keeps its light until it is let go.
    RefreshElementLight(session_, session_.View.MouseHeld ? session_.ActiveElement : -1);
    TFrameInputs in = FrameInputs();
    QVarLengthArray<QPoint, 64> line;
    MagneticEdges->FrameLine(session_.Polygon, line);
    if (line.size() >= 3) {
      in.PolygonPoints = line.data();
      in.PolygonCount = int(line.size()) - 2;
      in.PolygonIdle = false;
    }
    // The paint's new dabs are uploaded before the key is taken, so the key counts them, and
    // the tiles they went to are where the frame changes.
    bool paintTiles[64];
    std::copy(std::begin(session_.PaintLayer->Dirty), std::end(session_.PaintLayer->Dirty), paintTiles);
    const uint32_t uploadsBefore = sink_.Uploads;
    session_.PaintLayer->UploadTiles(true);
    const uint32_t paintUploads = sink_.Uploads - uploadsBefore;
    UpdateCentre(session_.View);
    TStillParts still;
    if (UseFrameCache) {
      still = StillFrameParts(in);
      in.Cache = &frameCache_;
      in.StillKey = still.Key;
      if (lastStillKnown_ && StillDamage(lastStill_, still, paintTiles, paintUploads, in.Damage)) {
        in.DamageKnown = true;
        in.DamagedFromKey = lastStill_.Key;
      }
    }
    ComposeFrame(in);
    lastStillKnown_ = UseFrameCache && !session_.CaptureRunning;
    if (lastStillKnown_) lastStill_ = std::move(still);
    ++FramesDrawn;
    lastFrameMs_ = TickMs();
    if (MakeCurrentGL()) elementLight_->Collect(session_);
  }
  const int ms = int(elapsed.elapsed());
  FrameTimeLabel->setText(QString::number(ms));
  FrameTimer.setInterval(NextFrameInterval(ms));
}

void TMainEditor::PanelMouseDown(const TPanelMouse& m) {
  if (m.Button == Qt::RightButton) {
    session_.PointerAction = ActionNone;
    AbandonPolygon(session_.Polygon);
    BounceUpAll(nullptr);
  }
  session_.View.MouseHeld = true;
  // A pen or a touch may press where no move went before: the tools act at the press.
  StorePointer(session_.View, m.X, m.Y);
  if (!session_.PhotoLoaded()) return;
  // Ctrl with the brush takes up the colour and finish of the paint under the pointer.
  if (session_.PointerAction == ActionPaint && (m.Modifiers & Qt::ControlModifier)) {
    const TDabCentre c = PointerDabCentre(session_.View.PanelMouseX, session_.View.PanelMouseY);
    TakePaintColorAt(session_, c.X, c.Y);
    session_.View.MouseHeld = false;
    return;
  }
  Hints->ShowKey(PressHintKey(session_.PointerAction, LayerHasCoverage(*session_.SelectionLayer)));
  // Whatever the press and its drag change is one step of the history.
  if (!pointerStep_) {
    HistoryBegin(session_);
    pointerStep_ = true;
  }
  if (session_.PointerAction == ActionPaint) {
    BeginPaintStroke(session_.PaintStroke, session_.ShadingModel, session_.PaintColor.Color, session_.PaintFinish,
                     {*session_.PaintLayer, *session_.PhotoLayer, *session_.PaintAreaLayer, session_.Polygon.PaintLimitedToArea},
                     *session_.SelectionLayer, session_.View.PhotoWidth, session_.View.PhotoHeight);
    StartStroke(false);
  } else if (session_.PointerAction == ActionErase) {
    StartStroke(true);
  } else {
    ElementMouseDown();
  }
}

void TMainEditor::PanelMouseMove(const TPanelMouse& m) {
  const TPointF d = PointerDelta(session_.View, m.X, m.Y);
  if (session_.PhotoLoaded()) {
    if (session_.PointerAction == ActionPolygon) {
      SetMovingPoint(session_.Polygon, PointerCorner(session_.View));
      MagneticEdges->PointerMoved(session_.Polygon, PointerCorner(session_.View));
    }
    if (session_.View.MouseHeld) {
      switch (session_.PointerAction) {
        case ActionPan: PanDrag(session_.View, d.x, d.y); break;
        case ActionZoom: ZoomDrag(session_.View, d.y); break;
        case ActionPaint:
        case ActionErase:
          StrokeMove(session_.PointerAction == ActionErase, session_.View.PanelMouseX + int(d.x),
                     session_.View.PanelMouseY + int(d.y));
          break;
        case ActionPaintOpacity: session_.PaintOpacity = std::clamp(session_.PaintOpacity - d.y / 400, 0.0f, 1.0f); break;
        case ActionTintOpacity: session_.TintOpacity = std::clamp(session_.TintOpacity - d.y / 400, 0.0f, 1.0f); break;
        default: break;
      }
    }
    if (session_.View.MouseHeld && session_.ActiveElement != -1) ElementDrag(session_, d.x, d.y, m.Buttons & Qt::RightButton);
  }
  StorePointer(session_.View, m.X, m.Y);
}

void TMainEditor::PanelMouseUp(const TPanelMouse& m) {
  session_.View.MouseHeld = false;
  strokeTrail_.Stop();
  // A press that opened a chooser ends its step when the chooser closes.
  if (pointerStep_ && isEnabled()) {
    pointerStep_ = false;
    HistoryCommit(session_);
  }
  if (session_.PointerAction != ActionPolygon) return;
  // A polygon dropped while the tool stayed on (by undo, redo or the music's file dialog) starts
  // afresh, on a cleared mask, at the next corner.
  if (session_.Polygon.PolygonIdle)
    StartPolygon(session_.Polygon, session_.Polygon.PolygonSubtract, session_.PointerAction);
  // The corner goes where the button is released, not where the move before last left the
  // rubber band.
  if (session_.PhotoLoaded()) {
    StorePointer(session_.View, m.X, m.Y);
    SetMovingPoint(session_.Polygon, PointerCorner(session_.View));
  }
  if (ReleaseAsksToClose(session_.Polygon, session_.View.ViewScale) &&
      Ask(QStringLiteral("ZakonczycEdycjeZaznaczenia"))) {
    CloseEditedPolygon(m.Modifiers & Qt::ShiftModifier);
    session_.Polygon.PolygonCount = 0;
    return;
  }
  // Shift places a straight edge in the magnetic mode; the first corner hands the photo over to
  // the magnetic search if it has not seen it yet.
  TPolygonState& polygon = session_.Polygon;
  if (session_.PhotoLoaded() && polygon.PolygonCount == 0)
    MagneticEdges->EnsurePhoto(*session_.PhotoLayer, session_.View.PhotoWidth,
                               session_.View.PhotoHeight);
  MagneticEdges->FixRunTo(polygon, polygon.PolygonPoints[std::max(polygon.PolygonCount + 1, 0)],
                          m.Modifiers & Qt::ShiftModifier);
  AddPolygonCorner(polygon);
  MagneticEdges->CornerAdded(polygon);
}

void TMainEditor::PanelDoubleClick(Qt::KeyboardModifiers keys) {
  if (session_.PointerAction != ActionPolygon || !DoubleClickCloses(session_.Polygon) || !session_.PolygonTarget) return;
  CloseEditedPolygon(keys & Qt::ShiftModifier);
}

void TMainEditor::CloseEditedPolygon(bool straightClosingEdge) {
  if (!session_.PolygonTarget) return;
  THistoryStep step(session_);
  const int layer = session_.LayerIndexOf(session_.PolygonTarget);
  HistoryTouchLayer(session_, layer);
  // In the magnetic mode the closing edge follows the photo's edges to the first corner too,
  // unless Shift asks for a straight one.
  if (session_.Polygon.PolygonCount > 1)
    MagneticEdges->FixRunTo(session_.Polygon, session_.Polygon.PolygonPoints[1], straightClosingEdge);
  std::vector<int> alikeTiles;
  if (ClosePolygon(session_.Polygon, *session_.PolygonTarget, session_.View.PhotoWidth,
                   session_.View.PhotoHeight, session_.InMode(TMode::Paint), &alikeTiles)) {
    HistoryNoteChangedAlike(session_, layer, alikeTiles);
    Upload(*session_.PolygonTarget);
  }
}

void TMainEditor::BackgroundMouseMove() {
  session_.View.PanelMouseX = -1;
  session_.View.PanelMouseY = -1;
}

TDabCentre TMainEditor::PointerDabCentre(int x, int y) const {
  return StampCentre(int(std::trunc(x + session_.View.ScrollX - session_.View.CentreX)),
                     int(std::trunc(y + session_.View.ScrollY - session_.View.CentreY)), session_.View.ViewScale);
}

void TMainEditor::StartStroke(bool erase) {
  const TDabCentre c = PointerDabCentre(session_.View.PanelMouseX, session_.View.PanelMouseY);
  strokeTrail_.Start(c, DabSpacing(BrushDiameter(session_.CurrentBrush)));
  StampDab(erase, c);
}

void TMainEditor::StrokeMove(bool erase, int pointerX, int pointerY) {
  const TDabCentre acted = PointerDabCentre(session_.View.PanelMouseX, session_.View.PanelMouseY);
  // Should the tool be armed while the button is held, its stroke begins where this move acts.
  if (!strokeTrail_.Started()) strokeTrail_.Start(acted, DabSpacing(BrushDiameter(session_.CurrentBrush)));
  strokeDabs_.clear();
  strokeTrail_.Move(acted, PointerDabCentre(pointerX, pointerY), strokeDabs_);
  for (TDabCentre c : strokeDabs_) StampDab(erase, c);
}

void TMainEditor::StampDab(bool erase, TDabCentre centre) {
  const TStampLayers layers{*session_.PaintLayer, *session_.PhotoLayer, *session_.PaintAreaLayer,
                            session_.Polygon.PaintLimitedToArea};
  const TStampOrigin o = DabOrigin(session_.CurrentBrush, centre);
  HistoryTouchRect(session_, LayerPaint, o.Left, o.Top, o.Left + session_.CurrentBrush.Width,
                   o.Top + session_.CurrentBrush.Height);
  if (!erase) {
    HistoryTouchRect(session_, kLayerPaintRecord, o.Left, o.Top, o.Left + session_.CurrentBrush.Width,
                     o.Top + session_.CurrentBrush.Height);
    RecordPaintDab(layers, *session_.PaintRecordLayer, session_.CurrentBrush, o.Left, o.Top,
                   SessionPaintRecordValue(session_));
  }
  if (erase)
    EraseDab(layers, session_.CurrentBrush, o.Left, o.Top);
  else if (session_.PaintStroke.Model == TShadingModel::Natural)
    PaintDabShaded(TDabPath::Fastest, layers, session_.CurrentBrush, o.Left, o.Top, *session_.PaintStroke.Shaded);
  else
    PaintDab(layers, session_.CurrentBrush, o.Left, o.Top, session_.PaintColor.Color);
}

void TMainEditor::ZoomToolClick(TButtonImage* sender) {
  BounceUpAll(sender);
  AbandonPolygonTool();
  session_.PointerAction = ActionZoom;
}

void TMainEditor::MoveToolClick(TButtonImage* sender) {
  BounceUpAll(sender);
  AbandonPolygonTool();
  session_.PointerAction = ActionPan;
}

void TMainEditor::OneToOneClick(TButtonImage*) { ZoomOneToOne(session_.View); }
void TMainEditor::ZoomInStep() { ZoomIn(session_.View); }
void TMainEditor::ZoomOutStep() { ZoomOut(session_.View); }

void TMainEditor::AbandonPolygonTool() { AbandonPolygon(session_.Polygon); }

