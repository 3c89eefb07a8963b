#pragma once

#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "View.h"
#include "dbuff.h"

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

// Draws the layer over the photo's area in the current transform, white with the given alpha.
// When blended, tiles that hold only alpha 0 are skipped (they would change nothing), and so is
// a pass with alpha 0. Tiles whose flag in hidden (column-major) is set are skipped too.
void DrawLayer(const TBuffor_Rysowania& layer, uint8_t alpha, const TViewState& view, bool blended,
               const bool* hidden = nullptr);

// What the frame draws from. Layers and view must be set; the hooks may be empty.
struct TFrameInputs {
  TBuffor_Rysowania* PhotoLayer = nullptr;
  TBuffor_Rysowania* SelectionLayer = nullptr;
  TBuffor_Rysowania* TintLayer = nullptr;
  TBuffor_Rysowania* PaintAreaLayer = nullptr;
  TBuffor_Rysowania* PaintLayer = nullptr;  // its dirty tiles are uploaded by the frame
  uint32_t BackgroundTextures[4] = {};
  TViewState* View = nullptr;  // the frame recomputes CentreX and CentreY
  std::string CurrentTool;
  float TintOpacity = 0.7f;
  float PaintOpacity = 1.0f;
  int64_t TimeMs = 0;  // drives the pulses
  bool CaptureRunning = false;
  // Polygon line: entries 1 ... PolygonCount + 1 of PolygonPoints, in photo pixels.
  const QPoint* PolygonPoints = nullptr;
  int PolygonCount = 0;
  bool PolygonIdle = true;
  // False when no sticker or inscription is placed: photo tiles that nothing was drawn over then
  // need no second pass.
  bool ElementsBetweenPasses = true;
  std::function<void(int category)> DrawElements;  // called with 1, 3, then 0, 2
  std::function<void()> DrawMarks;                 // after blending is switched off
};

// Draws one frame into the view, whose context must be current (MakeCurrentGL). Ends with
// PresentFrame, or with a flush only while a capture runs.
void ComposeFrame(const TFrameInputs& in);

// The frame's pure rules.
uint8_t OpacityAlpha(float opacity);                           // rounded, halves to even
int PulseAlpha(int base, int64_t timeMs);                      // base + round(15 sin(t / 250))
int PolygonGrey(int64_t timeMs);                               // trunc |255 sin(t / 250)|
int NextFrameInterval(int elapsedMs);                          // elapsed + 30, at least 50
int PanelCursor(uint8_t pointerAction, bool polygonSubtract);  // 0 -> 32, 12 -> 13 + subtract
