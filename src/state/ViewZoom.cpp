/*
 * Rescales the view, then scrolls so that the photo point under (x, y) returns there.
 */
#include "ViewZoom.h"

#include <algorithm>
#include <cmath>

void ZoomAround(TViewState& v, float factor, float x, float y) {
  // Written as a negation so that a NaN factor is refused too.
  if (v.PhotoWidth <= 0 || v.PhotoHeight <= 0 || !(factor > 0)) return;
  UpdateCentre(v);
  // Must be taken at the old scale, before ViewScale changes.
  const TPointF held = PanelToPhoto(v, x, y);
  const float upper = std::max(kMaxViewScale, v.ViewScale);
  const float lower = std::min(std::max(v.FitScale, kMinViewScale), v.ViewScale);
  v.ViewScale = std::clamp(v.ViewScale * factor, lower, upper);
  RescaleScrolling(v);
  UpdateCentre(v);
  const TPointF scroll = ScrollShowing(v, held, x, y);
  v.ScrollBarX.SetPosition(int(std::lround(scroll.x)));
  v.ScrollBarY.SetPosition(int(std::lround(scroll.y)));
}
