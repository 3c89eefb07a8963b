// The main editor's drawing panel: the frame tick, the pointer's events handed to the tools, and
// the view tools.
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
#include "PointerTools.h"
#include "EditSession.h"

namespace {

int64_t TickMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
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
  const int cursor = PointerCursor(session_.PointerAction, session_.Polygon.PolygonSubtract);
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

namespace {

TPointerButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return TPointerButton::Left;
    case Qt::RightButton: return TPointerButton::Right;
    case Qt::MiddleButton: return TPointerButton::Middle;
    default: return TPointerButton::None;
  }
}

TPointerEvent PointerEvent(TPointerEventKind kind, const TPanelMouse& m) {
  TPointerEvent e;
  e.Kind = kind;
  e.Button = ButtonOf(m.Button);
  e.LeftHeld = m.Buttons & Qt::LeftButton;
  e.RightHeld = m.Buttons & Qt::RightButton;
  e.MiddleHeld = m.Buttons & Qt::MiddleButton;
  e.Shift = m.Modifiers & Qt::ShiftModifier;
  e.Ctrl = m.Modifiers & Qt::ControlModifier;
  e.X = m.X;
  e.Y = m.Y;
  return e;
}

}  // namespace

void TMainEditor::PanelMouseDown(const TPanelMouse& m) {
  pointerTools_.Press(session_, *this, PointerEvent(TPointerEventKind::Press, m));
}

void TMainEditor::PanelMouseMove(const TPanelMouse& m) {
  pointerTools_.Move(session_, *this, PointerEvent(TPointerEventKind::Move, m));
}

void TMainEditor::PanelMouseUp(const TPanelMouse& m) {
  pointerTools_.Release(session_, *this, PointerEvent(TPointerEventKind::Release, m));
}

void TMainEditor::PanelDoubleClick(const TPanelMouse& m) {
  pointerTools_.DoubleClick(session_, *this, PointerEvent(TPointerEventKind::DoubleClick, m));
}

void TMainEditor::ShowHint(const QString& key) { Hints->ShowKey(key); }

bool TMainEditor::PickerOpen() const { return !isEnabled(); }

TPolygonEdges* TMainEditor::PolygonEdges() { return MagneticEdges.get(); }

void TMainEditor::BackgroundMouseMove() {
  session_.View.PanelMouseX = -1;
  session_.View.PanelMouseY = -1;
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

