/*
 * Works out where vertices go for placed pictures and for handles, using plain arithmetic on the
 * values passed in. For pictures, corners in photo pixels become view positions by scaling and
 * then offsetting, and the visibility test builds on the same bounding box. Handles are computed
 * directly around their centre.
 */
#include "QuadGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TCornerBounds CornersBounds(const QuadCorners& q, float scale, float offsetX, float offsetY) {
  float minX = q.c[0].x, maxX = q.c[0].x, minY = q.c[0].y, maxY = q.c[0].y;
  for (const TCorner& c : q.c) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  // The extremes are taken before scaling, so left stays left of right only while scale is not
  // negative.
  return {minX * scale + offsetX, minY * scale + offsetY, maxX * scale + offsetX,
          maxY * scale + offsetY};
}

bool CornersVisible(const QuadCorners& q, float scale, float offsetX, float offsetY, int viewWidth,
                    int viewHeight) {
  const TCornerBounds b = CornersBounds(q, scale, offsetX, offsetY);
  // Only the box is tested, so a turned quad whose empty box corner overlaps the view still counts
  // as visible.
  return b.Left <= viewWidth && b.Top <= viewHeight && b.Right >= 0 && b.Bottom >= 0;
}

namespace {

TCorner Mid(const TCorner& a, const TCorner& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.s + b.s) / 2, (a.t + b.t) / 2};
}

}  // namespace

std::array<TScreenVertex, 18> CornerTriangles(const QuadCorners& q, float scale, float offsetX,
                                              float offsetY) {
  const TCorner& c0 = q.c[0];
  const TCorner& c1 = q.c[1];
  const TCorner& c2 = q.c[2];
  const TCorner& c3 = q.c[3];
  const TCorner m01 = Mid(c0, c1), m12 = Mid(c1, c2), m23 = Mid(c2, c3), m03 = Mid(c0, c3);
  const TCorner centre{(c0.x + c1.x + c2.x + c3.x) * 0.25f, (c0.y + c1.y + c2.y + c3.y) * 0.25f,
                       (c0.s + c1.s + c2.s + c3.s) * 0.25f, (c0.t + c1.t + c2.t + c3.t) * 0.25f};
  // The first twelve entries are separate triangles; the last six are a fan that repeats M01 to
  // close. Both parts use the same midpoints, so they meet along shared edges.
  const TCorner order[18] = {c0, m01, m03, c1,     m01, m12, c3,  m03, m23,
                             c2, m12, m23, centre, m01, m03, m23, m12, m01};
  std::array<TScreenVertex, 18> out;
  for (int i = 0; i < 18; ++i)
    out[i] = {order[i].x * scale + offsetX, order[i].y * scale + offsetY, order[i].s, order[i].t};
  return out;
}

std::array<TScreenVertex, 4> RotatedRectCorners(float centreX, float centreY, float width,
                                                float height, float angle) {
  constexpr double kDeg = std::numbers::pi / 180;
  const double offsets[4] = {-45 * kDeg, -135 * kDeg, 135 * kDeg, 45 * kDeg};
  std::array<TScreenVertex, 4> out;
  for (int i = 0; i < 4; ++i) {
    const double phi = angle + offsets[i];
    // The angle is in radians. The root of two cancels the cosine of 45 degrees: at angle 0 and
    // width 10 the first corner lies 5 right of the centre and half the height above it, with y
    // pointing down.
    out[i].x = static_cast<float>(centreX + (width / 2.0) * std::numbers::sqrt2 * std::cos(phi));
    out[i].y = static_cast<float>(centreY + (height / 2.0) * std::numbers::sqrt2 * std::sin(phi));
  }
  return out;
}
