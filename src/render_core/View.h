#pragma once

#include <functional>

// One of the two hidden position holders that keep the scroll offsets inside their range.
class TScrollHolder {
 public:
  int Position() const { return position_; }
  int Max() const { return max_; }
  // Clamps the position into the new range (a negative maximum counts as 0).
  void SetMax(int max);
  // Clamps value into 0 ... Max().
  void SetPosition(int value);
  // Called with the new position whenever it really changes.
  std::function<void(int)> OnChange;

 private:
  void Move(int value);
  int position_ = 0;
  int max_ = 0;
};

// The zoom's limits: no larger than kMaxViewScale, no smaller than the fit or kMinViewScale.
inline constexpr float kMaxViewScale = 3.0f;
inline constexpr float kMinViewScale = 0.21f;

// The view of the photo on the drawing panel. A photo point (x, y) is shown at
// (x * ViewScale + CentreX - ScrollX, y * ViewScale + CentreY - ScrollY): PhotoToPanel and its
// inverse PanelToPhoto below are the one place that says so.
struct TViewState {
  static constexpr int kPanelWidth = 847;
  static constexpr int kPanelHeight = 601;

  TViewState();
  // The holders report into the state they belong to, so copies are rewired.
  TViewState(const TViewState& other);
  TViewState& operator=(const TViewState& other);

  float ViewScale = 1.0f;
  float FitScale = 1.0f;
  int PhotoWidth = 0;  // 0: no photo
  int PhotoHeight = 0;
  int ViewWidth = kPanelWidth;  // what the projection was set up with
  int ViewHeight = kPanelHeight;
  int ScrollX = 0;  // copies of the holders' positions
  int ScrollY = 0;
  int ScrollRangeX = 0;
  int ScrollRangeY = 0;
  float CentreX = 0;
  float CentreY = 0;
  int PanelMouseX = 0;  // the pointer the tools use: the cursor's hotspot on the panel
  int PanelMouseY = 0;
  float ZoomStep = 0;
  bool MouseHeld = false;
  TScrollHolder ScrollBarX;
  TScrollHolder ScrollBarY;

 private:
  void Wire();
};

struct TPointF {
  float x = 0, y = 0;
};

// Scroll ranges follow a new ViewScale; each position keeps its fraction of its range.
void RescaleScrolling(TViewState& v);
// Zoom steps of 0.02 * ZoomStep, bounded by kMaxViewScale and kMinViewScale (checked before the
// step) and FitScale.
void ZoomIn(TViewState& v);
void ZoomOut(TViewState& v);
// Vertical drag with the zoom tool: down enlarges, up shrinks.
void ZoomDrag(TViewState& v, float dy);
// Drag with the move tool: the picture follows the pointer.
void PanDrag(TViewState& v, float dx, float dy);
void ZoomOneToOne(TViewState& v);
// Scrolls by 10 pixels towards a panel edge that the pointer is within 25 pixels of.
void EdgeScroll(TViewState& v);
// Whether the pointer is in one of the bands EdgeScroll acts in.
bool PointerInEdgeBand(const TViewState& v);
// Shows the whole photo of the given size, never enlarged, and sets the ranges to match.
// Sizes below 1 are taken as 1, so the fit never divides by zero.
void FitPhoto(TViewState& v, int photoWidth, int photoHeight);
// Centres a photo that does not fill the view; a scrollable side starts at the edge.
void UpdateCentre(TViewState& v);
// A mouse move at panel position (x, y): the movement of the tools' pointer since the stored one,
// and storing the new pointer once the tools have used the old one.
TPointF PointerDelta(const TViewState& v, int x, int y);
void StorePointer(TViewState& v, int x, int y);

TPointF PhotoToPanel(const TViewState& v, float x, float y);
// Where the photo's origin is on the panel: the translation of the scaled photo.
TPointF PhotoOriginOnPanel(const TViewState& v);
// Panel point (x, y) in scaled photo pixels (photo pixels times ViewScale), and in photo pixels;
// unrounded.
TPointF PanelToScaledPhoto(const TViewState& v, float x, float y);
TPointF PanelToPhoto(const TViewState& v, float x, float y);

// The tools' three ways from a panel point to the photo. Each rounds as its tool needs, so they
// are kept apart and named here, beside the transform they invert.
struct TPhotoPixel {
  int X = 0;
  int Y = 0;
  friend bool operator==(TPhotoPixel, TPhotoPixel) = default;
};
// The element tools' pointer: the tools' pointer in scaled photo pixels, unrounded. The tools
// compare it with corners scaled the same way and turn elements by its angle, where rounding
// would make a slow drag jump and a press on a thin element miss.
TPointF PointerOnScaledPhoto(const TViewState& v);
// Where a polygon corner goes for panel (x, y): the photo pixel truncated towards zero and
// clamped to 0 ... PhotoWidth by 0 ... PhotoHeight. Corners index the marking mask, so they are
// whole pixels; the photo's own width and height are allowed so a closing edge can run along the
// photo's right and bottom border. Clamping in floating point first keeps a degenerate scale (0,
// NaN) from producing an out-of-range integer.
TPhotoPixel PanelToPolygonCorner(const TViewState& v, int x, int y);
// The centre of a brush dab for panel (x, y): the scaled position truncated to whole panel pixels,
// then divided by the scale and rounded to the nearest photo pixel (ties to even). The dab then
// sits on the photo pixel nearest the cursor's hotspot at every zoom, and at 1:1 exactly under
// it. See ScaledToDabCentre.
TPhotoPixel PanelToDabCentre(const TViewState& v, int x, int y);
// The second half of PanelToDabCentre, for positions already in whole scaled photo pixels: kept
// within +-1e6 (a degenerate scale gives 0), so a dab's corner never overflows.
TPhotoPixel ScaledToDabCentre(int scaledX, int scaledY, float viewScale);
// The scroll positions (unclamped, unrounded) that show photo point p at panel (x, y).
TPointF ScrollShowing(const TViewState& v, TPointF p, float x, float y);
