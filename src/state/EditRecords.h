#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "QuadCorners.h"

struct TPictureTone;
struct TElementLight;

// One chosen colour with the colour chooser's memory of where its markers stood.
// The colour chooser's square and hue bar, and where its markers' reference point lies (this far
// right of and below their top-left corner): they bound the marker positions a colour holds.
inline constexpr int kColorSquareWidth = 241;
inline constexpr int kColorSquareHeight = 240;
inline constexpr int kHueBarWidth = 36;
inline constexpr int kHueBarHeight = 242;
inline constexpr int kSquareMarkerOffset = 6;
inline constexpr int kHueMarkerOffset = 6;

struct ColorSettings {
  uint32_t Color = 0;  // red in the low byte, then green, blue; top byte 0
  uint8_t Hue[3] = {0, 0, 0};
  int32_t HueMarkerTop = 0;
  int32_t SquareMarkerLeft = 0;
  int32_t SquareMarkerTop = 0;
};
inline bool SameColor(const ColorSettings& a, const ColorSettings& b) {
  return a.Color == b.Color && a.Hue[0] == b.Hue[0] && a.Hue[1] == b.Hue[1] &&
         a.Hue[2] == b.Hue[2] && a.HueMarkerTop == b.HueMarkerTop &&
         a.SquareMarkerLeft == b.SquareMarkerLeft && a.SquareMarkerTop == b.SquareMarkerTop;
}

// Brush coverage bitmap, row-major, Width * Height bytes.
struct TBrush {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Data;
};

struct TPlacedElement {
  uint8_t Present = 0;
  uint32_t Texture = 0;
  uint32_t GrayTexture = 0;
  uint8_t Opacity = 255;
  int32_t Category = 0;  // 0 rims, 1 stickers, 2 headlight covers, 3 inscriptions
  ColorSettings Color;
  QuadCorners Corners;
  // What it shows, so a saved project can make its texture again: a catalog picture by group
  // folder and picture name, or an inscription by its text, font family and rendered mask.
  QString Group, Picture, Text, Font;
  QImage Mask;
  // The photo's light on the element (ElementLight): switched per element, on for new ones.
  bool PhotoLight = true;
  // The picture's own lightness (catalog pictures; none for inscriptions), and the light map last
  // measured for the element: shared, so the history's copies cost nothing.
  std::shared_ptr<const TPictureTone> Tone;
  std::shared_ptr<const TElementLight> Light;
};

// What a press or drag on the drawing panel does (PointerTools has each one's handlers and cursor).
enum TPointerAction : uint8_t {
  ActionNone = 0,
  ActionRotate = 1,
  ActionScale = 2,
  ActionCorner = 3,
  ActionDelete = 4,
  ActionMirror = 5,
  ActionLight = 6,  // a press switches the photo's light on the element under the pointer
  ActionOpacity = 7,
  ActionPan = 8,
  ActionZoom = 9,
  ActionPaint = 10,
  ActionErase = 11,
  ActionPolygon = 12,
  ActionTintOpacity = 21,
  ActionPaintOpacity = 22,
  ActionMove = 30,
  ActionColor = 31,
  ActionFitRim = 32,  // a press fits the rim just chosen onto the wheel under the pointer
};
