/*
 * Does the arithmetic of a zoomable, scrollable photo panel: scale, scroll ranges, centring, and
 * conversion between panel and photo coordinates. FitPhoto starts a photo off, and the zoom
 * functions change ViewScale and then recompute the ranges. Scroll movements go through the two
 * holders, which clamp the position and report changes through OnChange into ScrollX and ScrollY,
 * the values the conversions read. Nothing here calls UpdateCentre, so callers run it after a
 * change of scale or range and before converting points.
 */
#include "View.h"

#include <algorithm>
#include <cmath>

void TScrollHolder::SetMax(int max) {
  max_ = std::max(max, 0);
  // The position is never negative, so only the upper bound can move it; OnChange fires if it
  // does.
  Move(std::min(position_, max_));
}

void TScrollHolder::SetPosition(int value) {
  Move(std::clamp(value, 0, max_));
}

void TScrollHolder::Move(int value) {
  if (value == position_) return;
  position_ = value;
  if (OnChange) OnChange(position_);
}

TViewState::TViewState() {
  Wire();
}

TViewState::TViewState(const TViewState& other) {
  *this = other;
}

TViewState& TViewState::operator=(const TViewState& other) {
  if (this == &other) return *this;
  ViewScale = other.ViewScale;
  FitScale = other.FitScale;
  PhotoWidth = other.PhotoWidth;
  PhotoHeight = other.PhotoHeight;
  ViewWidth = other.ViewWidth;
  ViewHeight = other.ViewHeight;
  ScrollX = other.ScrollX;
  ScrollY = other.ScrollY;
  ScrollRangeX = other.ScrollRangeX;
  ScrollRangeY = other.ScrollRangeY;
  CentreX = other.CentreX;
  CentreY = other.CentreY;
  PanelMouseX = other.PanelMouseX;
  PanelMouseY = other.PanelMouseY;
  ZoomStep = other.ZoomStep;
  MouseHeld = other.MouseHeld;
  ScrollBarX = other.ScrollBarX;
  ScrollBarY = other.ScrollBarY;
  // The holders copied above brought callbacks that capture the other state's address. Without
  // this rewiring, scrolling the copy would write into the original's ScrollX and ScrollY.
  Wire();
  return *this;
}

void TViewState::Wire() {
  ScrollBarX.OnChange = [this](int p) { ScrollX = p; };
  ScrollBarY.OnChange = [this](int p) { ScrollY = p; };
}

namespace {

// The part of the scaled photo that overhangs the panel, in whole pixels: 2000 at scale 0.5 on an
// 847 panel gives 1000 - 847 = 153. A photo that fits gives 0.
int RangeFor(int photoSize, float scale, int panelSize) {
  const int r = static_cast<int>(std::trunc(static_cast<double>(photoSize) * scale)) - panelSize;
  return std::max(r, 0);
}

void RescaleAxis(TScrollHolder& bar, int& range, int photoSize, float scale, int panelSize) {
  const int r = RangeFor(photoSize, scale, panelSize);
  // Read before SetMax replaces it, since the division below needs the previous range.
  const int oldMax = bar.Max();
  bar.SetMax(r);
  range = r;
  // With no previous range the position is 0 and there is nothing to divide by.
  if (oldMax == 0) {
    bar.SetPosition(0);
  } else {
    bar.SetPosition(static_cast<int>(std::trunc(static_cast<double>(bar.Position()) / oldMax * r)));
  }
}

}  // namespace

void RescaleScrolling(TViewState& v) {
  RescaleAxis(v.ScrollBarX, v.ScrollRangeX, v.PhotoWidth, v.ViewScale, TViewState::kPanelWidth);
  RescaleAxis(v.ScrollBarY, v.ScrollRangeY, v.PhotoHeight, v.ViewScale, TViewState::kPanelHeight);
}

void ZoomIn(TViewState& v) {
  if (v.ViewScale >= kMaxViewScale) return;
  v.ViewScale = static_cast<float>(v.ViewScale + 0.02 * v.ZoomStep);
  RescaleScrolling(v);
}

void ZoomOut(TViewState& v) {
  if (v.ViewScale <= kMinViewScale) return;
  v.ViewScale = static_cast<float>(v.ViewScale - 0.02 * v.ZoomStep);
  RescaleScrolling(v);
  // At the fit scale both ranges are already 0, as at the smaller scale just used, so they need no
  // second pass.
  if (v.ViewScale < v.FitScale) v.ViewScale = v.FitScale;
}

// A drag of 10 pixels sets ZoomStep to 2, a scale change of 0.04; a dy of 0 changes no scale.
void ZoomDrag(TViewState& v, float dy) {
  v.ZoomStep = std::fabs(dy) / 5;
  if (dy > 0) ZoomIn(v);
  if (dy < 0) ZoomOut(v);
}

// Subtracts because a larger scroll position moves the picture left or up: from 100, a dx of 30
// gives 70 and the photo moves 30 to the right.
void PanDrag(TViewState& v, float dx, float dy) {
  // nearbyint rounds halves to the even neighbour.
  v.ScrollBarY.SetPosition(static_cast<int>(std::nearbyint(v.ScrollBarY.Position() - dy)));
  v.ScrollBarX.SetPosition(static_cast<int>(std::nearbyint(v.ScrollBarX.Position() - dx)));
}

void ZoomOneToOne(TViewState& v) {
  v.ViewScale = 1.0f;
  RescaleScrolling(v);
}

namespace {
constexpr int kEdgeBand = 25;
}  // namespace

// Each axis is tested alone, so a pointer beside the panel still counts if its other coordinate
// lies in a band. Horizontally the bands are 0 to 25 and 822 to 847, ends included.
bool PointerInEdgeBand(const TViewState& v) {
  const int w = TViewState::kPanelWidth, h = TViewState::kPanelHeight;
  const int mx = v.PanelMouseX, my = v.PanelMouseY;
  const bool inX = mx >= 0 && mx <= w, inY = my >= 0 && my <= h;
  return (inX && (mx <= kEdgeBand || mx >= w - kEdgeBand)) || (inY && (my <= kEdgeBand || my >= h - kEdgeBand));
}

void EdgeScroll(TViewState& v) {
  constexpr int kBand = kEdgeBand, kStep = 10;
  const int w = TViewState::kPanelWidth, h = TViewState::kPanelHeight;
  const int mx = v.PanelMouseX, my = v.PanelMouseY;
  if (mx >= 0 && mx <= kBand) v.ScrollBarX.SetPosition(v.ScrollBarX.Position() - kStep);
  if (my >= 0 && my <= kBand) v.ScrollBarY.SetPosition(v.ScrollBarY.Position() - kStep);
  if (mx >= w - kBand && mx <= w) v.ScrollBarX.SetPosition(v.ScrollBarX.Position() + kStep);
  if (my >= h - kBand && my <= h) v.ScrollBarY.SetPosition(v.ScrollBarY.Position() + kStep);
}

void FitPhoto(TViewState& v, int photoWidth, int photoHeight) {
  v.PhotoWidth = std::max(photoWidth, 1);
  v.PhotoHeight = std::max(photoHeight, 1);
  double scale = static_cast<double>(TViewState::kPanelWidth) / v.PhotoWidth;
  const double byHeight = static_cast<double>(TViewState::kPanelHeight) / v.PhotoHeight;
  // The smaller ratio wins so both sides fit: 4000 x 3000 gives 0.212 by width and 0.200 by
  // height, so 0.200 is used.
  if (byHeight < scale) scale = byHeight;
  if (scale > 1.0) scale = 1.0;
  v.ViewScale = static_cast<float>(scale);
  v.FitScale = v.ViewScale;
  const int rx = RangeFor(v.PhotoWidth, v.ViewScale, TViewState::kPanelWidth);
  // The fitted range is 0, which also pulls the old scroll position back to 0.
  v.ScrollBarX.SetMax(rx);
  v.ScrollRangeX = rx;
  const int ry = RangeFor(v.PhotoHeight, v.ViewScale, TViewState::kPanelHeight);
  v.ScrollBarY.SetMax(ry);
  v.ScrollRangeY = ry;
}

// Relies on up-to-date scroll ranges. A 1000 pixel wide photo at 0.5 in an 847 view gets (847 -
// 500) / 2 = 173.5.
void UpdateCentre(TViewState& v) {
  v.CentreX = v.ScrollRangeX == 0 ? (v.ViewWidth - v.PhotoWidth * v.ViewScale) / 2 : 0.0f;
  v.CentreY = v.ScrollRangeY == 0 ? (v.ViewHeight - v.PhotoHeight * v.ViewScale) / 2 : 0.0f;
}

TPointF PointerDelta(const TViewState& v, int x, int y) {
  return {static_cast<float>(x - v.PanelMouseX), static_cast<float>(y - v.PanelMouseY)};
}

void StorePointer(TViewState& v, int x, int y) {
  v.PanelMouseX = x;
  v.PanelMouseY = y;
}

TPointF PhotoToPanel(const TViewState& v, float x, float y) {
  return {x * v.ViewScale + v.CentreX - v.ScrollX, y * v.ViewScale + v.CentreY - v.ScrollY};
}

TPointF PhotoOriginOnPanel(const TViewState& v) {
  return {v.CentreX - v.ScrollX, v.CentreY - v.ScrollY};
}

TPointF PanelToScaledPhoto(const TViewState& v, float x, float y) {
  return {x + v.ScrollX - v.CentreX, y + v.ScrollY - v.CentreY};
}

// ViewScale must not be 0 here.
TPointF PanelToPhoto(const TViewState& v, float x, float y) {
  const TPointF s = PanelToScaledPhoto(v, x, y);
  return {s.x / v.ViewScale, s.y / v.ViewScale};
}

TPointF PointerOnScaledPhoto(const TViewState& v) {
  return PanelToScaledPhoto(v, float(v.PanelMouseX), float(v.PanelMouseY));
}

TPhotoPixel PanelToPolygonCorner(const TViewState& v, int x, int y) {
  const auto toPhoto = [scale = v.ViewScale](double panel, int scroll, float centre, int limit) {
    const double p = std::trunc((panel + scroll - centre) / scale);
    // Written as a negation so that NaN, which fails every comparison, also gives 0. An infinite p
    // ends at the limit below.
    if (!(p > 0)) return 0;
    return p >= limit ? limit : static_cast<int>(p);
  };
  return {toPhoto(x, v.ScrollX, v.CentreX, v.PhotoWidth), toPhoto(y, v.ScrollY, v.CentreY, v.PhotoHeight)};
}

TPhotoPixel ScaledToDabCentre(int scaledX, int scaledY, float viewScale) {
  const auto centre = [viewScale](int s) {
    // At scale 2, position 5 gives 2.5 and becomes 2, while 7 gives 3.5 and becomes 4.
    const double c = std::nearbyint(s / static_cast<double>(viewScale));  // ties to even
    return std::isfinite(c) ? static_cast<int>(std::clamp(c, -1e6, 1e6)) : 0;
  };
  return {centre(scaledX), centre(scaledY)};
}

TPhotoPixel PanelToDabCentre(const TViewState& v, int x, int y) {
  return ScaledToDabCentre(int(std::trunc(x + v.ScrollX - v.CentreX)),
                           int(std::trunc(y + v.ScrollY - v.CentreY)), v.ViewScale);
}

// PhotoToPanel solved for the scroll: at scale 2 with no centring, photo x 100 shown at panel x 50
// needs scroll 150. ViewScale and the centre must already hold their new values.
TPointF ScrollShowing(const TViewState& v, TPointF p, float x, float y) {
  return {p.x * v.ViewScale + v.CentreX - x, p.y * v.ViewScale + v.CentreY - y};
}
