#include "FrameRules.h"

#include <algorithm>
#include <cmath>

TLayerQuads LayerQuads(int photoWidth, int photoHeight, float scale) {
  constexpr int kTile = TTiledLayer::TileSize;
  const int w = std::clamp(photoWidth, 0, kTile * 8);
  const int h = std::clamp(photoHeight, 0, kTile * 8);
  const float t = kTile * scale;
  const int nx = w / kTile, ny = h / kTile;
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

int PanelCursor(uint8_t pointerAction, bool polygonSubtract) {
  if (pointerAction == 0) return 32;
  if (pointerAction == 12) return 13 + (polygonSubtract ? 1 : 0);
  return pointerAction;
}
