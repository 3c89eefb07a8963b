#pragma once

// What the frame decides without drawing: the quads that cover the photo, opacities, pulses,
// the frame interval and the panel's cursor. No OpenGL, so tests check them headless.

#include <array>
#include <cstdint>

#include "QuadCorners.h"
#include "TiledLayer.h"
#include "View.h"

// One textured quad of a layer pass, in photo pixels times the scale (before the view offset).
struct TLayerQuad {
  int Column = 0, Row = 0;  // the tile; its texture is Textures[Column * 8 + Row]
  float X = 0, Y = 0, Width = 0, Height = 0;
  float SMax = 1, TMax = 1;  // below 1 for the partial tiles at the photo's right and bottom
};

struct TLayerQuads {
  std::array<TLayerQuad, 64> Quads;
  int Count = 0;
};

// The quads that cover a photo of the given size: full tiles, the bottom partial row, the right
// partial column, the corner tile. Sizes are taken as 0 ... 2048, the tiles a layer has.
TLayerQuads LayerQuads(int photoWidth, int photoHeight, float scale);

// Panel pixels, origin top-left, Right and Bottom exclusive; empty when either side is not
// positive.
struct TPanelRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  void Unite(const TPanelRect& other);
};
// What a frame can change where tile (column, row) of a layer changed, or where a placed
// picture stood: the area it covers in the view with a pixel more on each side (for rounding
// and the outline's width), clipped to the view.
TPanelRect TileOnPanel(const TViewState& view, int column, int row);
TPanelRect CornersOnPanel(const TViewState& view, const QuadCorners& corners);

// The tint's and the paint's opacities while nobody has dragged them (a new photo, a new project).
inline constexpr float kDefaultTintOpacity = 0.7f;
inline constexpr float kDefaultPaintOpacity = 1.0f;

// The frame's pure rules.
uint8_t OpacityAlpha(float opacity);                           // rounded, halves to even
int PulseAlpha(int base, int64_t timeMs);                      // base + round(15 sin(t / 250))
int PolygonGrey(int64_t timeMs);                               // trunc |255 sin(t / 250)|
int NextFrameInterval(int elapsedMs);                          // elapsed + 30, at least 50
// What moves with time alone (the pulses, the polygon's line, the corner handles) is drawn at
// this interval at the shortest: slow enough to cost little, fast enough to look smooth. With the
// frame timer ticking at its least interval (50 ms) that is every other tick, 10 frames a second.
inline constexpr int kAnimationFrameMs = 80;
bool AnimationFrameDue(int64_t msSinceLastFrame);
