#include "ViewZoom.h"

#include <algorithm>
#include <cmath>

void ZoomAround(TViewState& v, float factor, float x, float y) {
  if (v.PhotoWidth <= 0 || v.PhotoHeight <= 0 || !(factor > 0)) return;
  UpdateCentre(v);
  const float px = (x - v.CentreX + v.ScrollX) / v.ViewScale;
  const float py = (y - v.CentreY + v.ScrollY) / v.ViewScale;
  const float upper = std::max(3.0f, v.ViewScale);
  const float lower = std::min(std::max(v.FitScale, 0.21f), v.ViewScale);
  v.ViewScale = std::clamp(v.ViewScale * factor, lower, upper);
  RescaleScrolling(v);
  UpdateCentre(v);
  v.ScrollBarX.SetPosition(int(std::lround(px * v.ViewScale + v.CentreX - x)));
  v.ScrollBarY.SetPosition(int(std::lround(py * v.ViewScale + v.CentreY - y)));
}
