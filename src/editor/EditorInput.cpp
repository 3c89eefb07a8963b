// The main editor's desktop habits: undo and redo, the unsaved-work question, the keys, the wheel,
// photos dropped on the window, and frames only when needed.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Device.h"
#include "ElementTextures.h"
#include "Elements.h"
#include "History.h"
#include "MEditor.h"
#include "MagneticPolygon.h"
#include "ProjectFile.h"
#include "ToolPanel.h"
#include "ViewZoom.h"
#include "EditSession.h"

namespace {

constexpr float kZoomFactor = 1.25f;  // one wheel notch or one key press

QString DroppedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return QString();
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) return url.toLocalFile();
  return QString();
}

bool IsInput(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Drop:
    case QEvent::Resize:
    case QEvent::Show:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Sees every input event of the program: any may change what the panel shows. Handles the
// editor's keys, the wheel on the panel, and drops on the window; what a press, a move or a
// release on the panel does is the pointer tools'.
class TEditorInput : public QObject {
 public:
  explicit TEditorInput(TMainEditor* editor) : QObject(editor), e_(editor) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    // Another widget shown or resized (a tooltip, a tool's options) leaves the panel as it was,
    // and so does the pointer leaving a widget (another window mapped under it).
    const bool panelOrWindow = watched == e_ || watched == e_->DrawingPanel;
    if (IsInput(t) && (panelOrWindow || (t != QEvent::Show && t != QEvent::Resize)))
      e_->frameWanted_ = true;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != e_ || !e_->isEnabled()) return false;
    if (t == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      return e_->KeyPress(k->key(), k->modifiers());
    }
    if (watched == e_ && (t == QEvent::DragEnter || t == QEvent::DragMove)) {
      auto* d = static_cast<QDragMoveEvent*>(event);
      if (DroppedFile(d->mimeData()).isEmpty()) return false;
      d->acceptProposedAction();
      return true;
    }
    if (watched == e_ && t == QEvent::Drop) {
      auto* d = static_cast<QDropEvent*>(event);
      const QString file = DroppedFile(d->mimeData());
      if (file.isEmpty()) return false;
      d->acceptProposedAction();
      e_->OpenDroppedPhoto(file);
      return true;
    }
    if (watched != e_->DrawingPanel) return false;
    if (t == QEvent::Wheel) {
      auto* w = static_cast<QWheelEvent*>(event);
      wheel_ += w->angleDelta().y();
      const int steps = wheel_ / 120;
      wheel_ -= steps * 120;
      const QPoint p = w->position().toPoint();
      if (steps) e_->WheelZoom(p.x(), p.y(), steps);
      return true;
    }
    return false;
  }

 private:
  TMainEditor* e_;
  int wheel_ = 0;
};

void TMainEditor::InstallInput() {
  auto* input = new TEditorInput(this);
  input_ = input;
  qApp->installEventFilter(input);
  setAcceptDrops(true);
}

namespace {

void UploadRestoredTiles(TEditSession& session) {
  for (auto* layer : session.LayerHolders())
    if (*layer) (*layer)->UploadTiles(true);
  // Steps recovered from the journal bring elements back without textures (those belonged to
  // the editor that wrote it): they are made again here.
  const int live = std::min(session.LastElementIndex + 1, int(session.Elements.size()));
  if (session.ElementTextures &&
      std::any_of(session.Elements.begin(), session.Elements.begin() + std::max(live, 0),
                  [](const TPlacedElement& e) { return e.Texture == 0; }))
    session.ElementTextures->Restore();
}

}  // namespace

void TMainEditor::UndoEdit() {
  if (!session_.History) return;
  AbandonPolygon(session_.Polygon);
  HistoryUndo(session_);
  UploadRestoredTiles(session_);
  UpdateHistoryButtons();
  frameWanted_ = true;
}

void TMainEditor::RedoEdit() {
  if (!session_.History) return;
  AbandonPolygon(session_.Polygon);
  HistoryRedo(session_);
  UploadRestoredTiles(session_);
  UpdateHistoryButtons();
  frameWanted_ = true;
}

void TMainEditor::MakeHistoryButtons() {
  auto make = [this](int left, const QString& caption, void (TMainEditor::*act)()) {
    auto* b = new TButtonImage(this);
    b->setGeometry(left, 104, 30, 30);
    b->SetCaption(caption);
    b->BounceUp = true;
    SkinButton(b, QStringLiteral("EDITMAIN"));
    b->setGraphicsEffect(new QGraphicsOpacityEffect(b));
    b->OnClick = [this, act](TButtonImage*) { (this->*act)(); };
    b->show();
    return b;
  };
  UndoButton = make(918, QStringLiteral("COFNIJ"), &TMainEditor::UndoEdit);
  RedoButton = make(954, QStringLiteral("PONOW"), &TMainEditor::RedoEdit);
  UpdateHistoryButtons();
}

void TMainEditor::UpdateHistoryButtons() {
  for (auto [b, can] : {std::pair{UndoButton, session_.History && session_.History->CanUndo()},
                        std::pair{RedoButton, session_.History && session_.History->CanRedo()}}) {
    if (!b || b->Enabled() == can) continue;
    b->SetEnabled(can);
    if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(b->graphicsEffect()))
      e->setOpacity(can ? 1.0 : 0.35);
  }
}

bool TMainEditor::ConfirmDiscard() {
  if (!session_.History || !session_.History->Modified()) return true;
  const QString caption = LangString(QStringLiteral("Pytanie"));
  const QString text = LangString(QStringLiteral("NiezapisaneZmiany"));
  const TUnsavedAnswer answer = dialogs_->AskUnsaved(caption, text);
  switch (answer) {
    case TUnsavedAnswer::Save: {
      // The work itself is saved, as a project: a flattened picture would lose the layers, the
      // marking and every element. A cancelled or failed save keeps the picture.
      const QString file = ChooseFile(TFileChoice::SaveProject);
      return !file.isEmpty() && SaveProjectAs(*this, file) && !session_.History->Modified();
    }
    case TUnsavedAnswer::Discard: return true;
    case TUnsavedAnswer::Cancel: return false;
  }
  return false;
}

void TMainEditor::OpenDroppedPhoto(const QString& fileName) {
  BounceUpAll(nullptr);
  OpenPhotoOrProject(*this, fileName, false);
  frameWanted_ = true;
}

void TMainEditor::WheelZoom(int x, int y, int steps) {
  if (!session_.PhotoLoaded()) return;
  ZoomAround(session_.View, std::pow(kZoomFactor, float(steps)), float(x), float(y));
  frameWanted_ = true;
}

namespace {

// The keys. Ctrl must be held exactly when a row says so; Shift as the row says, or either way;
// Alt or Meta makes any key the system's. A row runs a window action or a tool panel command, the
// command as its slot runs it.
enum class TShift : uint8_t { Up, Down, Either };
using TKeyAction = bool (*)(TMainEditor& e);  // false: the key is not the editor's here
struct TKeyBinding {
  int Key;
  bool Ctrl;
  TShift Shift;
  TKeyAction Run;
};

// A tool panel command; from the keys, the finishing and opening commands drop an unfinished
// polygon first.
template <TToolCommand command>
bool Command(TMainEditor& e) {
  command(e);
  return true;
}
template <TToolCommand command>
bool DroppingPolygon(TMainEditor& e) {
  TEditSession& session = e.Session();
  AbandonPolygon(session.Polygon);
  return Command<command>(e);
}

bool Undo(TMainEditor& e) { return e.UndoEdit(), true; }
bool Redo(TMainEditor& e) { return e.RedoEdit(), true; }

bool ZoomStep(TMainEditor& e, int steps) {
  e.WheelZoom(TViewState::kPanelWidth / 2, TViewState::kPanelHeight / 2, steps);
  return true;
}
bool ZoomIn(TMainEditor& e) { return ZoomStep(e, 1); }
bool ZoomOut(TMainEditor& e) { return ZoomStep(e, -1); }

bool OneToOne(TMainEditor& e) {
  TEditSession& session = e.Session();
  if (session.PhotoLoaded()) ZoomOneToOne(session.View);
  return true;
}

bool Fit(TMainEditor& e) {
  TEditSession& session = e.Session();
  if (session.PhotoLoaded()) FitPhoto(session.View, session.View.PhotoWidth, session.View.PhotoHeight);
  return true;
}

bool Help(TMainEditor& e) { return e.HelpClick(nullptr), true; }

// What the right button does on the panel.
bool SwitchToolOff(TMainEditor& e) {
  TEditSession& session = e.Session();
  session.PointerAction = ActionNone;
  AbandonPolygon(session.Polygon);
  e.BounceUpAll(nullptr);
  return true;
}

// Takes back the polygon's last run of corners (magnetic) or its last corner (straight).
bool RemoveLastRun(TMainEditor& e) {
  TEditSession& session = e.Session();
  if (session.PointerAction != ActionPolygon) return false;
  e.MagneticTool().RemoveLast(session.Polygon);
  return true;
}

// The element under the pointer, in an element mode.
bool DeleteElementUnderPointer(TMainEditor& e) {
  TEditSession& session = e.Session();
  if (session.ElementCategory == CategoryNone || !session.PhotoLoaded()) return false;
  int active = -1, corner = 0;
  ChooseActiveElement(session.Elements, session.LastElementIndex, session.ElementCategory, false, session.View, active, corner);
  if (active < 0) return true;
  THistoryStep step(session);
  DeleteElement(session, active);
  session.ActiveElement = -1;
  return true;
}

namespace TC = ToolCommands;
constexpr TKeyBinding kKeys[] = {
    {Qt::Key_Z, true, TShift::Up, Undo},
    {Qt::Key_Z, true, TShift::Down, Redo},
    {Qt::Key_Y, true, TShift::Either, Redo},
    {Qt::Key_O, true, TShift::Up, DroppingPolygon<TC::OpenPhoto>},
    {Qt::Key_S, true, TShift::Up, DroppingPolygon<TC::SavePicture>},
    {Qt::Key_S, true, TShift::Down, Command<TC::SaveProject>},
    {Qt::Key_P, true, TShift::Either, DroppingPolygon<TC::PrintPicture>},
    {Qt::Key_C, true, TShift::Either, DroppingPolygon<TC::CopyPicture>},
    {Qt::Key_Plus, false, TShift::Either, ZoomIn},
    {Qt::Key_Equal, false, TShift::Either, ZoomIn},
    {Qt::Key_Minus, false, TShift::Either, ZoomOut},
    {Qt::Key_1, false, TShift::Either, OneToOne},
    {Qt::Key_0, false, TShift::Either, Fit},
    {Qt::Key_F1, false, TShift::Either, Help},
    {Qt::Key_Escape, false, TShift::Either, SwitchToolOff},
    {Qt::Key_Backspace, false, TShift::Either, RemoveLastRun},
    {Qt::Key_Delete, false, TShift::Either, DeleteElementUnderPointer},
};

}  // namespace

bool TMainEditor::KeyPress(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return false;
  const bool ctrl = modifiers & Qt::ControlModifier;
  const TShift shift = modifiers & Qt::ShiftModifier ? TShift::Down : TShift::Up;
  for (const TKeyBinding& k : kKeys)
    if (k.Key == key && k.Ctrl == ctrl && (k.Shift == TShift::Either || k.Shift == shift))
      return k.Run(*this);
  return false;
}

bool TMainEditor::FrameAnimating() const {
  // What changes with time alone: the pulsing selection or paint area where it shows anything,
  // the polygon's line while one is being marked, the corner tool's handles on the mode's
  // elements. The other element tools' outline follows the pointer, which asks for its frame.
  if (session_.CaptureRunning || !session_.PhotoLayer) return false;
  if (PulseVisible(FrameInputs())) return true;
  if (!session_.Polygon.PolygonIdle && session_.Polygon.PolygonCount > 0) return true;
  if (session_.PointerAction != ActionCorner || session_.ElementCategory == CategoryNone) return false;
  for (int i = 0; i <= session_.LastElementIndex && i < int(session_.Elements.size()); ++i)
    if (session_.Elements[i].Present && session_.Elements[i].Category == session_.ElementCategory)
      return true;
  return false;
}

namespace {

// FNV-1a.
struct THash {
  uint64_t Value = 1469598103934665603ull;
  void Mix(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) Value = (Value ^ b[i]) * 1099511628211ull;
  }
  template <typename T>
  void Mix(const T& value) {
    Mix(&value, sizeof value);
  }
};

}  // namespace

TMainEditor::TStillParts TMainEditor::StillFrameParts(const TFrameInputs& in) const {
  TStillParts parts;
  THash base;
  const TViewState& v = session_.View;
  const float floats[] = {v.ViewScale, v.CentreX, v.CentreY, in.TintOpacity, in.PaintOpacity};
  const int ints[] = {v.ScrollX, v.ScrollY, v.PhotoWidth, v.PhotoHeight, v.ViewWidth, v.ViewHeight,
                      session_.LastElementIndex, int(session_.Elements.size())};
  const bool flags[] = {in.ShowSelection, in.ShowPaintArea, in.ElementsBetweenPasses, in.BodyMarked,
                        in.CaptureRunning};
  base.Mix(floats);
  base.Mix(ints);
  base.Mix(flags);
  base.Mix(in.BackgroundTextures);
  parts.Base = base.Value;
  parts.Uploads = sink_.Uploads;
  THash all = base;
  all.Mix(parts.Uploads);
  for (int i = 0; i <= session_.LastElementIndex && i < int(session_.Elements.size()); ++i) {
    const TPlacedElement& e = session_.Elements[i];
    THash h;
    h.Mix(e.Present);
    h.Mix(e.Category);
    h.Mix(e.Texture);
    h.Mix(e.GrayTexture);
    h.Mix(e.Opacity);
    h.Mix(e.Color.Color);
    h.Mix(e.Corners);
    h.Mix(e.PhotoLight);
    h.Mix(e.Light.get());
    h.Mix(e.Tone.get());
    h.Mix(e.Mask.cacheKey());
    h.Mix(qHash(e.Group) ^ qHash(e.Picture) * 31 ^ qHash(e.Text) * 131 ^ qHash(e.Font) * 1031);
    parts.Elements.push_back(h.Value);
    parts.ElementAreas.push_back(e.Present ? CornersOnPanel(v, e.Corners) : TPanelRect());
    all.Mix(h.Value);
  }
  parts.Key = all.Value;
  return parts;
}

bool TMainEditor::StillDamage(const TStillParts& last, const TStillParts& now, const bool* paintTiles,
                              uint32_t paintUploads, TPanelRect& damage) const {
  // Only the paint's tiles uploaded for this frame and the elements may differ.
  if (now.Base != last.Base || now.Elements.size() != last.Elements.size() ||
      now.Uploads - paintUploads != last.Uploads)
    return false;
  damage = TPanelRect();
  constexpr int n = TTiledLayer::TilesPerSide;
  if (paintUploads)
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        if (paintTiles[r * n + c]) damage.Unite(TileOnPanel(session_.View, c, r));
  for (size_t i = 0; i < now.Elements.size(); ++i)
    if (now.Elements[i] != last.Elements[i]) {
      damage.Unite(last.ElementAreas[i]);
      damage.Unite(now.ElementAreas[i]);
    }
  return true;
}

uint64_t TMainEditor::FrameSignature() const {
  // FNV-1a over what a frame is drawn from besides layer pixels (uploads are counted apart).
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  const float view[] = {session_.View.ViewScale, session_.View.CentreX, session_.View.CentreY, session_.TintOpacity, session_.PaintOpacity};
  const int ints[] = {session_.View.ScrollX,      session_.View.ScrollY,     session_.View.PanelMouseX, session_.View.PanelMouseY,
                      session_.View.PhotoWidth,   session_.View.PhotoHeight, session_.LastElementIndex, session_.ActiveElement,
                      int(session_.PointerAction), int(sink_.Uploads), int(session_.CaptureRunning),
                      int(session_.Polygon.PolygonCount)};
  mix(view, sizeof view);
  mix(ints, sizeof ints);
  const int mode = session_.Mode ? int(*session_.Mode) : -1;
  mix(&mode, sizeof mode);
  for (int i = 0; i <= session_.LastElementIndex && i < int(session_.Elements.size()); ++i) {
    const TPlacedElement& e = session_.Elements[i];
    mix(&e.Corners, sizeof e.Corners);
    mix(&e.Opacity, sizeof e.Opacity);
    mix(&e.Color.Color, sizeof e.Color.Color);
    mix(&e.Texture, sizeof e.Texture);
  }
  if (session_.PaintLayer) mix(session_.PaintLayer->Dirty, sizeof session_.PaintLayer->Dirty);
  return h;
}

void TMainEditor::FrameTick() {
  UpdateHistoryButtons();
  const uint64_t signature = FrameSignature();
  // Input or a change draws at once; what moves with time alone only at its own rate.
  // The polygon tool scrolls the view on every frame while the pointer rests at an edge.
  const bool edgeScrolling = session_.PointerAction == ActionPolygon && PointerInEdgeBand(session_.View);
  const bool changed = DrawEveryTick || frameWanted_ || signature != frameSignature_ || edgeScrolling;
  if (!changed && !(FrameAnimating() && AnimationFrameDue(MsSinceLastFrame())))
    return;
  frameWanted_ = false;
  DrawFrame();
  frameSignature_ = FrameSignature();
}
