#pragma once

// The arithmetic of the colour chooser: the saturation/brightness square drawn from a hue, the
// hue bar, and how marker positions map to colours and back. No widgets.

#include <QImage>
#include <cstdint>

#include "EditRecords.h"

// Initial value of the DefaultLayerColor record: black, with the square marker on the square's
// bottom-right pixel.
ColorSettings MakeDefaultLayerColor(int squareWidth = kColorSquareWidth,
                                    int squareHeight = kColorSquareHeight);
// Initial value of the DefaultElementColor record: white, with the square marker on the square's
// top-left pixel.
ColorSettings MakeDefaultElementColor();

// One pixel of the square drawn from hue (bytes red, green, blue): white at the top left, the hue
// at the top right, black along the bottom. Red in the low byte.
uint32_t ColorSquarePixel(const uint8_t hue[3], int column, int row, int width = kColorSquareWidth,
                          int height = kColorSquareHeight);
// Redraws the whole square (any size; converted to 24-bit RGB if it is not) from hue.
void RenderColors(const uint8_t hue[3], QImage& square);

// The hue bar: full saturation and brightness, hue 360 - 1.5 * row degrees; red at row 0,
// magenta at 40, blue at 80, cyan at 120, green at 160, yellow at 200, red again at 240.
uint32_t HueBarColor(int row);
QImage RenderHueBar(int width = kHueBarWidth, int height = kHueBarHeight);

// Reads the square's pixel, clamping the position into the square first. Red in the low byte.
uint32_t SquareColorAt(const QImage& square, int column, int row);

// Picking a hue at bar row y: the row, clamped, and HueMarkerTop (marker top minus bar top).
struct THuePick {
  int Row = 0;
  int HueMarkerTop = 0;
  uint8_t Hue[3] = {0, 0, 0};
};
THuePick PickHue(int y, int barHeight = kHueBarHeight);

// Picking in the square at (x, y): the pixel, clamped, and the marker offsets from the square.
struct TSquarePick {
  int Column = 0;
  int Row = 0;
  int SquareMarkerLeft = 0;
  int SquareMarkerTop = 0;
};
TSquarePick PickSquare(int x, int y, int squareWidth = kColorSquareWidth,
                       int squareHeight = kColorSquareHeight);

// What OK writes: the markers as they stand and Color = the square's pixel under the square
// marker's reference point.
ColorSettings ChosenColor(const uint8_t hue[3], int hueMarkerTop, int squareMarkerLeft,
                          int squareMarkerTop, const QImage& square);

// The chooser's settings that show color: the hue row, and the square position, whose pixel
// comes closest to it; Color is color itself.
ColorSettings ColorSettingsOf(uint32_t color, int squareWidth = kColorSquareWidth,
                              int squareHeight = kColorSquareHeight, int barHeight = kHueBarHeight);
