/*
 * Splits a photo into textured tile quads, works out opacities, pulses and timer intervals, and
 * turns areas of the photo into clipped panel rectangles. The functions keep no state, so each
 * result depends on the arguments alone. TileOnPanel and CornersOnPanel both go through
 * PhotoAreaOnPanel, and Unite can merge rectangles like theirs into one.
 */
#include "FrameRules.h"

#include <algorithm>
#include <cmath>

TLayerQuads LayerQuads(int photoWidth, int photoHeight, float scale) {
  constexpr int kTile = TTiledLayer::TileSize;
  // The clamp also keeps add within the 64 quads: a side of 2048 gives eight full tiles and no
  // partial one.
  const int w = std::clamp(photoWidth, 0, kTile * 8);
  const int h = std::clamp(photoHeight, 0, kTile * 8);
  const float t = kTile * scale;
  const int nx = w / kTile, ny = h / kTile;
  // With tiles of 256, a width of 600 leaves 88 pixels, so fx is 0.34375: both the drawn share of
  // the last tile and its SMax.
  const float fx = static_cast<float>(w % kTile) / kTile;
  const float fy = static_cast<float>(h % kTile) / kTile;
  TLayerQuads out;
  auto add = [&](int c, int r, float width, float height, float s, float tt) {
    out.Quads[out.Count++] = {c, r, c * t, r * t, width, height, s, tt};
  };
  for (int c = 0; c < nx; ++c)
    for (int r = 0; r < ny; ++r) add(c, r, t, t, 1, 1);
  if (fy > 0)
    for (int c = 0; c < nx; ++c) add(c, ny, t, t * fy, 1, fy);
  if (fx > 0)
    for (int r = 0; r < ny; ++r) add(nx, r, t * fx, t, fx, 1);
  if (fx > 0 && fy > 0) add(nx, ny, t * fx, t * fy, fx, fy);
  return out;
}

uint8_t OpacityAlpha(float opacity) {
  const float a = std::nearbyint(opacity * 255.0f);
  // Clamped before the cast, since converting a float outside the range of uint8_t is undefined.
  return static_cast<uint8_t>(std::clamp(a, 0.0f, 255.0f));
}

int PulseAlpha(int base, int64_t timeMs) {
  return base + static_cast<int>(std::nearbyint(15 * std::sin(timeMs / 250.0)));
}

int PolygonGrey(int64_t timeMs) {
  return static_cast<int>(std::trunc(std::fabs(255 * std::sin(timeMs / 250.0))));
}

int NextFrameInterval(int elapsedMs) {
  return std::max(elapsedMs + 30, 50);
}

bool AnimationFrameDue(int64_t msSinceLastFrame) {
  return msSinceLastFrame >= kAnimationFrameMs;
}

void TPanelRect::Unite(const TPanelRect& other) {
  // An empty rectangle's coordinates, such as the default zeros, would otherwise stretch the union
  // to the panel's origin.
  if (other.Empty()) return;
  if (Empty()) {
    *this = other;
    return;
  }
  Left = std::min(Left, other.Left);
  Top = std::min(Top, other.Top);
  Right = std::max(Right, other.Right);
  Bottom = std::max(Bottom, other.Bottom);
}

namespace {

// Photo pixels x0 ... x1, y0 ... y1 on the panel, a pixel wider on each side, clipped.
TPanelRect PhotoAreaOnPanel(const TViewState& view, float x0, float y0, float x1, float y1) {
  const TPointF a = PhotoToPanel(view, x0, y0), b = PhotoToPanel(view, x1, y1);
  TPanelRect r;
  r.Left = std::max(0, int(std::floor(std::min(a.x, b.x))) - 1);
  r.Top = std::max(0, int(std::floor(std::min(a.y, b.y))) - 1);
  // An area wholly outside the view ends with Right <= Left or Bottom <= Top, which Empty reports.
  r.Right = std::min(view.ViewWidth, int(std::ceil(std::max(a.x, b.x))) + 1);
  r.Bottom = std::min(view.ViewHeight, int(std::ceil(std::max(a.y, b.y))) + 1);
  return r;
}

}  // namespace

TPanelRect TileOnPanel(const TViewState& view, int column, int row) {
  constexpr float t = TTiledLayer::TileSize;
  return PhotoAreaOnPanel(view, column * t, row * t, (column + 1) * t, (row + 1) * t);
}

TPanelRect CornersOnPanel(const TViewState& view, const QuadCorners& corners) {
  float x0 = corners.c[0].x, x1 = x0, y0 = corners.c[0].y, y1 = y0;
  for (const TCorner& c : corners.c) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  return PhotoAreaOnPanel(view, x0, y0, x1, y1);
}
