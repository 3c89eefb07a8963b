#pragma once

// What a press, a move and a release on the drawing panel do with the armed tool: one table,
// indexed by the pointer action, gives each action its handlers (the brush and the eraser, the
// polygon, the view tools, the opacity drags and the element tools). The tools work on the
// editing session; what they need of the window (a question, the colour chooser, a hint) goes
// through TEditorEnv. The window turns its mouse, pen or touch events into TPointerEvent and
// forwards them here; tests drive the same events headless.

#include <cstdint>
#include <vector>

#include "Brush.h"
#include "EditRecords.h"
#include "Polygon.h"
#include "View.h"

class TEditSession;
class TEditorEnv;
class TTiledLayer;
struct TPlacedElement;

// The device-neutral pointer event: what happened, which button changed, what is held, and where
// on the panel (panel pixels; the tools' pointer is this point, the cursor's hotspot).
enum class TPointerEventKind : uint8_t { Press, Move, Release, DoubleClick };
enum class TPointerButton : uint8_t { None, Left, Right, Middle };
struct TPointerEvent {
  TPointerEventKind Kind = TPointerEventKind::Move;
  TPointerButton Button = TPointerButton::None;  // the button that changed (press, release)
  bool LeftHeld = false;                         // the buttons held during a move
  bool RightHeld = false;
  bool MiddleHeld = false;
  bool Shift = false;
  bool Ctrl = false;
  int X = 0;
  int Y = 0;
};

// The polygon's magnetic edges as the tools use them. Without them (a null TEditorEnv answer)
// every edge is straight.
class TPolygonEdges {
 public:
  virtual ~TPolygonEdges() = default;
  // The pointer is over target while the polygon tool is armed.
  virtual void PointerMoved(const TPolygonState& polygon, TPolygonPoint target) = 0;
  // A click at the moving point is about to add a corner (or close at the first one).
  virtual void FixRunTo(TPolygonState& polygon, TPolygonPoint target, bool straight) = 0;
  // A corner was added by a click.
  virtual void CornerAdded(const TPolygonState& polygon) = 0;
  // The first corner: the photo the edges are searched in.
  virtual void EnsurePhoto(const TTiledLayer& photo, int width, int height) = 0;
};

class TPointerTools;

// What a handler works with: the session, the window's services and the tools' own state, the
// event, and for a move the pointer's movement since the stored pointer.
struct TPointerContext {
  TEditSession& Session;
  TEditorEnv& Env;
  TPointerTools& Tools;
  const TPointerEvent& Event;
  TPointF Delta;
};

using TPointerHandler = void (*)(TPointerContext& context);
// The element tools' parts on the grabbed (active) element: a press returns true when the
// colour chooser is to be opened for the session's ColorTarget; a drag gets the pointer's
// movement in panel pixels and whether Shift is held (a free stretch instead of an even one).
using TElementPressHandler = bool (*)(TEditSession& session, TPlacedElement& grabbed);
using TElementDragHandler = void (*)(TEditSession& session, TPlacedElement& grabbed, float dx, float dy,
                                     bool shift);

struct TPointerTool {
  TPointerAction Action = ActionNone;
  int Cursor = 0;  // the panel's cursor number (the polygon's subtracting one is Cursor + 1)
  TPointerHandler Press = nullptr;
  TPointerHandler Move = nullptr;  // every move over the panel, held or not
  TPointerHandler Release = nullptr;
  TElementPressHandler ElementPress = nullptr;
  TElementDragHandler ElementDrag = nullptr;
  TPointerHandler DoubleClick = nullptr;
};

// The table's row of action; an action the table does not know gets the row of ActionNone.
const TPointerTool& PointerTool(uint8_t action);
// The cursor the panel shows for the armed action.
int PointerCursor(uint8_t action, bool polygonSubtract);

// The tools' state between events: the brush stroke's trail, one move's dabs, whether a press
// opened a step of the history that its release (or a chooser's close) ends, and the middle
// button's panning.
class TPointerTools {
 public:
  void Press(TEditSession& session, TEditorEnv& env, const TPointerEvent& event);
  void Move(TEditSession& session, TEditorEnv& env, const TPointerEvent& event);
  void Release(TEditSession& session, TEditorEnv& env, const TPointerEvent& event);
  void DoubleClick(TEditSession& session, TEditorEnv& env, const TPointerEvent& event);
  // One event of any kind.
  void Handle(TEditSession& session, TEditorEnv& env, const TPointerEvent& event);

  // A chooser opened by a press has closed: true when the press's step was still open (it is
  // then the caller's to commit).
  bool TakeOpenStep();
  bool StepOpen() const { return step_; }

  // Closes the polygon into its layer as one step of the history; the closing edge is straight
  // when asked, else it follows the photo's edges in the magnetic mode.
  void CloseEditedPolygon(TEditSession& session, TEditorEnv& env, bool straightClosingEdge);

  // The brush stroke: the press's dab under the stored pointer, then each move's dabs up to the
  // pointer it brings (panel position). Every dab goes through StampDab.
  void StartStroke(TEditSession& session, bool erase);
  void StrokeMove(TEditSession& session, bool erase, int pointerX, int pointerY);
  void StopStroke() { trail_.Stop(); }
  void OpenStep(TEditSession& session);

 private:
  // The middle button pans the picture whatever tool is armed, leaving the tool untouched.
  bool MiddlePan(TEditSession& session, const TPointerEvent& event);
  bool panning_ = false;
  int panX_ = 0, panY_ = 0;  // where the middle button's last event was
  TStrokeTrail trail_;
  std::vector<TDabCentre> dabs_;  // one move's dabs, kept to reuse its memory
  bool step_ = false;
};

// A press on the drawing panel with an element tool: grabs the active element and runs the
// press-only tools (delete, mirror, colour, the photo's light switch). True when the colour
// chooser is to be opened for ColorTarget, which then points at the element's colour.
bool ElementPress(TEditSession& session);
// A move with a button held: runs the drag tool of PointerAction on the active element.
// dx, dy: the pointer's movement in panel pixels. Nothing changes while the right button is held.
// The stretch keeps the element's proportions unless shift asks for a free one.
void ElementDrag(TEditSession& session, float dx, float dy, bool rightButtonHeld, bool shift = false);

// The dab centre under the panel position (x, y) in the session's view.
TDabCentre PointerDabCentre(const TViewState& view, int x, int y);
// One dab of the armed brush or the eraser at centre, with its history and paint record.
void StampDab(TEditSession& session, bool erase, TDabCentre centre);
