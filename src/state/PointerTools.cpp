#include "PointerTools.h"

#include <algorithm>
#include <array>

#include "EditSession.h"
#include "EditorEnv.h"
#include "Elements.h"
#include "Hints.h"
#include "History.h"
#include "PaintCommands.h"
#include "PaintStroke.h"
#include "TiledLayer.h"
#include "WheelFit.h"

namespace {

// The photo pixel under the tools' pointer, where a polygon corner would go.
TPolygonPoint PointerCorner(const TViewState& v) {
  const TPhotoPixel p = PanelToPolygonCorner(v, v.PanelMouseX, v.PanelMouseY);
  return {p.X, p.Y};
}

// The part of a press every tool but the brush's colour pick shares: the hint the press shows,
// and the step of the history that the press and its drag make.
void BeginPress(TPointerContext& c) {
  c.Env.ShowHint(PressHintKey(c.Session.PointerAction, LayerHasCoverage(*c.Session.SelectionLayer)));
  c.Tools.OpenStep(c.Session);
}

// Every tool without a press of its own (the view tools, the opacity drags, the polygon and the
// element tools): the active element is grabbed, and an element tool may ask for the colour
// chooser.
void PressGrabbing(TPointerContext& c) {
  BeginPress(c);
  if (ElementPress(c.Session)) c.Env.ChooseElementColor();
}

// The one-click fit: the rim the chooser placed last moves onto the wheel under the pointer, as
// one step of the history. A click off any wheel says so and moves nothing, the tool staying
// armed for another click.
void PressFitRim(TPointerContext& c) {
  TEditSession& s = c.Session;
  s.View.MouseHeld = false;
  const int index = s.LastElementIndex;
  if (index < 0 || index >= int(s.Elements.size()) || s.Elements[index].Category != CategoryRims) {
    s.PointerAction = ActionNone;
    return;
  }
  const TPhotoPixel at = PanelToPolygonCorner(s.View, s.View.PanelMouseX, s.View.PanelMouseY);
  const std::optional<TWheelEllipse> wheel =
      FindWheelEllipse(*s.PhotoLayer, s.View.PhotoWidth, s.View.PhotoHeight, at.X, at.Y);
  if (!wheel) {
    c.Env.ShowHint(QStringLiteral("PodpowiedzBrakKola"));
    return;
  }
  {
    THistoryStep step(s);
    TPlacedElement& rim = s.Elements[index];
    rim.Corners = QuadOnEllipse(rim.Corners, *wheel);
  }
  s.ActiveElement = index;
  // Fitted: the next press adjusts with the tools, it does not fit again.
  s.PointerAction = ActionNone;
}

void PressPaint(TPointerContext& c) {
  TEditSession& s = c.Session;
  // Ctrl takes up the colour and finish of the paint under the pointer instead.
  if (c.Event.Ctrl) {
    const TDabCentre at = PointerDabCentre(s.View, s.View.PanelMouseX, s.View.PanelMouseY);
    TakePaintColorAt(s, at.X, at.Y);
    s.View.MouseHeld = false;
    return;
  }
  BeginPress(c);
  BeginPaintStroke(s.PaintStroke, s.ShadingModel, s.PaintColor.Color, s.PaintFinish,
                   {*s.PaintLayer, *s.PhotoLayer, *s.PaintAreaLayer, s.Polygon.PaintLimitedToArea},
                   *s.SelectionLayer, s.View.PhotoWidth, s.View.PhotoHeight, s.SourcePaint);
  c.Tools.StartStroke(s, false);
}

void PressErase(TPointerContext& c) {
  BeginPress(c);
  c.Tools.StartStroke(c.Session, true);
}

void MoveNothing(TPointerContext&) {}

void MovePan(TPointerContext& c) {
  if (c.Session.View.MouseHeld) PanDrag(c.Session.View, c.Delta.x, c.Delta.y);
}

void MoveZoom(TPointerContext& c) {
  if (c.Session.View.MouseHeld) ZoomDrag(c.Session.View, c.Delta.y);
}

void MoveStroke(TPointerContext& c) {
  const TViewState& v = c.Session.View;
  if (!v.MouseHeld) return;
  c.Tools.StrokeMove(c.Session, c.Session.PointerAction == ActionErase, v.PanelMouseX + int(c.Delta.x),
                     v.PanelMouseY + int(c.Delta.y));
}

// Dragging up makes the layer more opaque; 400 panel pixels span the whole range.
float DraggedLayerOpacity(float opacity, float dy) { return std::clamp(opacity - dy / 400, 0.0f, 1.0f); }

void MovePaintOpacity(TPointerContext& c) {
  if (c.Session.View.MouseHeld) c.Session.PaintOpacity = DraggedLayerOpacity(c.Session.PaintOpacity, c.Delta.y);
}

void MoveTintOpacity(TPointerContext& c) {
  if (c.Session.View.MouseHeld) c.Session.TintOpacity = DraggedLayerOpacity(c.Session.TintOpacity, c.Delta.y);
}

// The polygon's rubber band follows the pointer whether a button is held or not.
void MovePolygon(TPointerContext& c) {
  TEditSession& s = c.Session;
  SetMovingPoint(s.Polygon, PointerCorner(s.View));
  if (TPolygonEdges* edges = c.Env.PolygonEdges()) edges->PointerMoved(s.Polygon, PointerCorner(s.View));
}

void ReleaseNothing(TPointerContext&) {}

void ReleasePolygon(TPointerContext& c) {
  TEditSession& s = c.Session;
  TPolygonState& polygon = s.Polygon;
  // A polygon dropped while the tool stayed on (by undo, redo or the music's file dialog) starts
  // afresh, on a cleared mask, at the next corner.
  if (polygon.PolygonIdle) StartPolygon(polygon, polygon.PolygonSubtract, s.PointerAction);
  // The corner goes where the button is released, not where the move before last left the
  // rubber band.
  if (s.PhotoLoaded()) {
    StorePointer(s.View, c.Event.X, c.Event.Y);
    SetMovingPoint(polygon, PointerCorner(s.View));
  }
  if (ReleaseAsksToClose(polygon, s.View.ViewScale) && c.Env.Ask(QStringLiteral("ZakonczycEdycjeZaznaczenia"))) {
    c.Tools.CloseEditedPolygon(s, c.Env, c.Event.Shift);
    polygon.PolygonCount = 0;
    return;
  }
  // Shift places a straight edge in the magnetic mode; the first corner hands the photo over to
  // the magnetic search if it has not seen it yet.
  TPolygonEdges* edges = c.Env.PolygonEdges();
  if (edges && s.PhotoLoaded() && polygon.PolygonCount == 0)
    edges->EnsurePhoto(*s.PhotoLayer, s.View.PhotoWidth, s.View.PhotoHeight);
  if (edges) edges->FixRunTo(polygon, polygon.PolygonPoints[std::max(polygon.PolygonCount + 1, 0)], c.Event.Shift);
  AddPolygonCorner(polygon);
  if (edges) edges->CornerAdded(polygon);
}

void DoubleClickPolygon(TPointerContext& c) {
  TEditSession& s = c.Session;
  if (!DoubleClickCloses(s.Polygon) || !s.PolygonTarget) return;
  c.Tools.CloseEditedPolygon(s, c.Env, c.Event.Shift);
}

// The element tools' parts. A press-only tool lets the button go at once.
bool DeleteGrabbed(TEditSession& s, TPlacedElement&) {
  s.View.MouseHeld = false;
  DeleteElement(s, s.ActiveElement);
  // The records moved: the next frame finds the element under the pointer anew, so a second
  // press before it cannot take the element that slid into this place.
  s.ActiveElement = -1;
  return false;
}

bool MirrorGrabbed(TEditSession& s, TPlacedElement& e) {
  s.View.MouseHeld = false;
  e.Corners = MirroredCorners(s.GrabCorners);
  return false;
}

bool ColourGrabbed(TEditSession& s, TPlacedElement& e) {
  s.View.MouseHeld = false;
  s.ColorTarget = &e.Color;
  return true;
}

bool SwitchGrabbedLight(TEditSession& s, TPlacedElement& e) {
  s.View.MouseHeld = false;
  e.PhotoLight = !e.PhotoLight;
  return false;
}

// Edge scrolling of the move tool: 5 pixels towards an edge that the pointer is within 10 pixels
// of; returns how far the view really went.
int EdgeStep(TScrollHolder& bar, int pointer, int viewSize) {
  const int before = bar.Position();
  if (pointer > viewSize - 10)
    bar.SetPosition(before + 5);
  else if (pointer < 10)
    bar.SetPosition(before - 5);
  return bar.Position() - before;
}

void MoveGrabbed(TEditSession& s, TPlacedElement& e, float dx, float dy, bool) {
  // The element follows the view as it scrolls, so it stays under the pointer.
  dx += float(EdgeStep(s.View.ScrollBarX, s.View.PanelMouseX, s.View.ViewWidth));
  dy += float(EdgeStep(s.View.ScrollBarY, s.View.PanelMouseY, s.View.ViewHeight));
  const float scale = s.View.ViewScale;
  for (TCorner& k : e.Corners.c) {
    k.x += dx / scale;
    k.y += dy / scale;
  }
}

void ScaleGrabbed(TEditSession&, TPlacedElement& e, float dx, float dy, bool shift) {
  if (shift)
    ScaleCorners(e.Corners, dx, dy);
  else
    ScaleCornersEvenly(e.Corners, dx, dy);
}

void RotateGrabbed(TEditSession& s, TPlacedElement& e, float, float, bool) {
  const TPointF c = CornersCentre(s.GrabCorners);
  const float a = PointerAngle(PointerOnScaledPhoto(s.View), c.x, c.y, s.View.ViewScale) - s.GrabAngle;
  e.Corners = RotatedCorners(s.GrabCorners, a);
}

void DragGrabbedCorner(TEditSession& s, TPlacedElement& e, float dx, float dy, bool) {
  if (s.ActiveCorner < 1 || s.ActiveCorner > 4) return;
  TCorner& k = e.Corners.c[s.ActiveCorner - 1];
  k.x += dx / s.View.ViewScale;
  k.y += dy / s.View.ViewScale;
}

void DragGrabbedOpacity(TEditSession&, TPlacedElement& e, float, float dy, bool) { e.Opacity = DraggedOpacity(e.Opacity, dy); }

// clang-format off
constexpr TPointerTool kTools[] = {
  // action              cursor press           move              release         element press       element drag  double click
  {ActionNone,           32,    PressGrabbing, MoveNothing,      ReleaseNothing, nullptr,            nullptr, nullptr},
  {ActionRotate,          1,    PressGrabbing, MoveNothing,      ReleaseNothing, nullptr,            RotateGrabbed, nullptr},
  {ActionScale,           2,    PressGrabbing, MoveNothing,      ReleaseNothing, nullptr,            ScaleGrabbed, nullptr},
  {ActionCorner,          3,    PressGrabbing, MoveNothing,      ReleaseNothing, nullptr,            DragGrabbedCorner, nullptr},
  {ActionDelete,          4,    PressGrabbing, MoveNothing,      ReleaseNothing, DeleteGrabbed,      nullptr, nullptr},
  {ActionMirror,          5,    PressGrabbing, MoveNothing,      ReleaseNothing, MirrorGrabbed,      nullptr, nullptr},
  {ActionLight,           6,    PressGrabbing, MoveNothing,      ReleaseNothing, SwitchGrabbedLight, nullptr, nullptr},
  {ActionOpacity,         7,    PressGrabbing, MoveNothing,      ReleaseNothing, nullptr,            DragGrabbedOpacity, nullptr},
  {ActionPan,             8,    PressGrabbing, MovePan,          ReleaseNothing, nullptr,            nullptr, nullptr},
  {ActionZoom,            9,    PressGrabbing, MoveZoom,         ReleaseNothing, nullptr,            nullptr, nullptr},
  {ActionPaint,          10,    PressPaint,    MoveStroke,       ReleaseNothing, nullptr,            nullptr, nullptr},
  {ActionErase,          11,    PressErase,    MoveStroke,       ReleaseNothing, nullptr,            nullptr, nullptr},
  {ActionPolygon,        13,    PressGrabbing, MovePolygon,      ReleasePolygon, nullptr,            nullptr, DoubleClickPolygon},
  {ActionTintOpacity,    21,    PressGrabbing, MoveTintOpacity,  ReleaseNothing, nullptr,            nullptr, nullptr},
  {ActionPaintOpacity,   22,    PressGrabbing, MovePaintOpacity, ReleaseNothing, nullptr,            nullptr, nullptr},
  {ActionMove,           30,    PressGrabbing, MoveNothing,      ReleaseNothing, nullptr,            MoveGrabbed, nullptr},
  {ActionColor,          31,    PressGrabbing, MoveNothing,      ReleaseNothing, ColourGrabbed,      nullptr, nullptr},
  {ActionFitRim,          3,    PressFitRim,   MoveNothing,      ReleaseNothing, nullptr,            nullptr, nullptr},
};
// clang-format on

// The row of each action value, so a lookup costs one index.
constexpr std::array<uint8_t, 256> kRowOf = [] {
  std::array<uint8_t, 256> rows{};  // 0: ActionNone's row
  for (uint8_t i = 0; i < std::size(kTools); ++i) rows[kTools[i].Action] = i;
  return rows;
}();

bool ValidElement(const TEditSession& s, int index) {
  return index >= 0 && index <= s.LastElementIndex && index < int(s.Elements.size());
}

}  // namespace

const TPointerTool& PointerTool(uint8_t action) { return kTools[kRowOf[action]]; }

int PointerCursor(uint8_t action, bool polygonSubtract) {
  const TPointerTool& tool = PointerTool(action);
  return tool.Cursor + (tool.Action == ActionPolygon && polygonSubtract);
}

bool ElementPress(TEditSession& session) {
  if (!ValidElement(session, session.ActiveElement)) return false;
  TPlacedElement& e = session.Elements[session.ActiveElement];
  session.GrabCorners = e.Corners;
  session.View.MouseHeld = true;
  const TPointF c = CornersCentre(session.GrabCorners);
  session.GrabAngle = PointerAngle(PointerOnScaledPhoto(session.View), c.x, c.y, session.View.ViewScale);
  const TElementPressHandler press = PointerTool(session.PointerAction).ElementPress;
  return press && press(session, e);
}

void ElementDrag(TEditSession& session, float dx, float dy, bool rightButtonHeld, bool shift) {
  if (rightButtonHeld || !ValidElement(session, session.ActiveElement)) return;
  if (const TElementDragHandler drag = PointerTool(session.PointerAction).ElementDrag)
    drag(session, session.Elements[session.ActiveElement], dx, dy, shift);
}

TDabCentre PointerDabCentre(const TViewState& view, int x, int y) {
  const TPhotoPixel p = PanelToDabCentre(view, x, y);
  return {p.X, p.Y};
}

void StampDab(TEditSession& s, bool erase, TDabCentre centre) {
  const TStampLayers layers{*s.PaintLayer, *s.PhotoLayer, *s.PaintAreaLayer, s.Polygon.PaintLimitedToArea};
  const TBrush& brush = s.CurrentBrush;
  const TStampOrigin o = DabOrigin(brush, centre);
  HistoryTouchRect(s, LayerPaint, o.Left, o.Top, o.Left + brush.Width, o.Top + brush.Height);
  if (!erase) {
    HistoryTouchRect(s, kLayerPaintRecord, o.Left, o.Top, o.Left + brush.Width, o.Top + brush.Height);
    RecordPaintDab(layers, *s.PaintRecordLayer, brush, o.Left, o.Top, SessionPaintRecordValue(s));
  }
  if (erase)
    EraseDab(layers, brush, o.Left, o.Top);
  else if (s.PaintStroke.Model == TShadingModel::Natural)
    PaintDabShaded(TDabPath::Fastest, layers, brush, o.Left, o.Top, *s.PaintStroke.Shaded);
  else
    PaintDab(layers, brush, o.Left, o.Top, s.PaintColor.Color);
}

void TPointerTools::OpenStep(TEditSession& session) {
  if (step_) return;
  HistoryBegin(session);
  step_ = true;
}

bool TPointerTools::TakeOpenStep() {
  const bool open = step_;
  step_ = false;
  return open;
}

void TPointerTools::StartStroke(TEditSession& s, bool erase) {
  const TDabCentre c = PointerDabCentre(s.View, s.View.PanelMouseX, s.View.PanelMouseY);
  trail_.Start(c, DabSpacing(BrushDiameter(s.CurrentBrush)));
  StampDab(s, erase, c);
}

void TPointerTools::StrokeMove(TEditSession& s, bool erase, int pointerX, int pointerY) {
  const TDabCentre acted = PointerDabCentre(s.View, s.View.PanelMouseX, s.View.PanelMouseY);
  // Should the tool be armed while the button is held, its stroke begins where this move acts.
  if (!trail_.Started()) trail_.Start(acted, DabSpacing(BrushDiameter(s.CurrentBrush)));
  dabs_.clear();
  trail_.Move(acted, PointerDabCentre(s.View, pointerX, pointerY), dabs_);
  for (TDabCentre c : dabs_) StampDab(s, erase, c);
}

void TPointerTools::CloseEditedPolygon(TEditSession& s, TEditorEnv& env, bool straightClosingEdge) {
  if (!s.PolygonTarget) return;
  THistoryStep step(s);
  const int layer = s.LayerIndexOf(s.PolygonTarget);
  HistoryTouchLayer(s, layer);
  // In the magnetic mode the closing edge follows the photo's edges to the first corner too,
  // unless Shift asks for a straight one.
  if (s.Polygon.PolygonCount > 1)
    if (TPolygonEdges* edges = env.PolygonEdges())
      edges->FixRunTo(s.Polygon, s.Polygon.PolygonPoints[1], straightClosingEdge);
  std::vector<int> alikeTiles;
  if (ClosePolygon(s.Polygon, *s.PolygonTarget, s.View.PhotoWidth, s.View.PhotoHeight, s.InMode(TMode::Paint),
                   &alikeTiles)) {
    HistoryNoteChangedAlike(s, layer, alikeTiles);
    s.PolygonTarget->UploadTiles(false);
  }
}

bool TPointerTools::MiddlePan(TEditSession& s, const TPointerEvent& e) {
  if (e.Button == TPointerButton::Middle) {
    if (e.Kind == TPointerEventKind::Release) {
      panning_ = false;
    } else {
      panning_ = true;
      panX_ = e.X;
      panY_ = e.Y;
    }
    return true;
  }
  if (e.Kind != TPointerEventKind::Move || !panning_) return false;
  // The picture follows the pointer; the armed tool stays armed and untouched.
  if (s.PhotoLoaded()) PanDrag(s.View, float(e.X - panX_), float(e.Y - panY_));
  panX_ = e.X;
  panY_ = e.Y;
  // Another button held drags its tool at the same time.
  return !e.LeftHeld && !e.RightHeld;
}

void TPointerTools::Press(TEditSession& s, TEditorEnv& env, const TPointerEvent& event) {
  if (MiddlePan(s, event)) return;
  // The right button switches the tool off, then presses as no tool.
  if (event.Button == TPointerButton::Right) {
    s.PointerAction = ActionNone;
    AbandonPolygon(s.Polygon);
    env.ReleaseButtons(false);
  }
  s.View.MouseHeld = true;
  // A pen or a touch may press where no move went before: the tools act at the press.
  StorePointer(s.View, event.X, event.Y);
  if (!s.PhotoLoaded()) return;
  TPointerContext c{s, env, *this, event, {}};
  PointerTool(s.PointerAction).Press(c);
}

void TPointerTools::Move(TEditSession& s, TEditorEnv& env, const TPointerEvent& event) {
  if (MiddlePan(s, event)) return;
  const TPointF d = PointerDelta(s.View, event.X, event.Y);
  if (s.PhotoLoaded()) {
    TPointerContext c{s, env, *this, event, d};
    PointerTool(s.PointerAction).Move(c);
    if (s.View.MouseHeld && s.ActiveElement != -1) ElementDrag(s, d.x, d.y, event.RightHeld, event.Shift);
  }
  StorePointer(s.View, event.X, event.Y);
}

void TPointerTools::Release(TEditSession& s, TEditorEnv& env, const TPointerEvent& event) {
  if (MiddlePan(s, event)) return;
  s.View.MouseHeld = false;
  trail_.Stop();
  // A press that opened a chooser ends its step when the chooser closes.
  if (step_ && !env.PickerOpen()) {
    step_ = false;
    HistoryCommit(s);
  }
  TPointerContext c{s, env, *this, event, {}};
  PointerTool(s.PointerAction).Release(c);
}

void TPointerTools::DoubleClick(TEditSession& s, TEditorEnv& env, const TPointerEvent& event) {
  if (MiddlePan(s, event)) return;
  TPointerContext c{s, env, *this, event, {}};
  if (const TPointerHandler doubleClick = PointerTool(s.PointerAction).DoubleClick) doubleClick(c);
}

void TPointerTools::Handle(TEditSession& s, TEditorEnv& env, const TPointerEvent& event) {
  switch (event.Kind) {
    case TPointerEventKind::Press: Press(s, env, event); break;
    case TPointerEventKind::Move: Move(s, env, event); break;
    case TPointerEventKind::Release: Release(s, env, event); break;
    case TPointerEventKind::DoubleClick: DoubleClick(s, env, event); break;
  }
}
