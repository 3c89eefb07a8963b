/*
 * Checks the colour chooser's arithmetic without a window: the square that fades from white to a
 * hue and down to black, the hue bar beside it, and the markers on both. A hue comes from a bar
 * row, the square is rendered from that hue, and the chosen colour is read back from the square at
 * the marker's position. Square markers are stored 6 less than the pixel they stand for, so
 * picking and choosing must use the same offset to agree.
 */
#include <gtest/gtest.h>

#include "ColorMath.h"

namespace {

// Red is in the lowest byte and the top byte stays zero, unlike Qt's qRgb, which has red above
// green and blue.
uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

QImage Square(const uint8_t hue[3]) {
  QImage square(kColorSquareWidth, kColorSquareHeight, QImage::Format_RGB888);
  RenderColors(hue, square);
  return square;
}

// Worked example for red at column 120, row 119: the row leaves 255 * (1 - 119 / 239) = 128, and
// half the columns leave half of that, 64, in green and blue.
TEST(RenderColors, SquarePixelsFromHue) {
  const uint8_t red[3] = {255, 0, 0};
  const uint8_t black[3] = {0, 0, 0};
  const uint8_t teal[3] = {0, 128, 128};
  struct Case {
    const uint8_t* hue;
    int column, row;
    uint32_t expected;
  } cases[] = {
      {red, 120, 119, Rgb(128, 64, 64)},
      {red, 60, 60, Rgb(191, 143, 143)},
      {red, 14, 14, Rgb(240, 226, 226)},
      {black, 14, 14, Rgb(226, 226, 226)},
      {red, 0, 0, Rgb(255, 255, 255)},
      {red, 240, 0, Rgb(255, 0, 0)},
      {teal, 240, 0, Rgb(0, 128, 128)},
      {red, 240, 239, 0},
      {red, 0, 239, 0},
  };
  for (const Case& c : cases) {
    const QImage square = Square(c.hue);
    EXPECT_EQ(SquareColorAt(square, c.column, c.row), c.expected) << c.column << "," << c.row;
    EXPECT_EQ(ColorSquarePixel(c.hue, c.column, c.row), c.expected);
  }
}

// The layer marker at (234, 233) stands for pixel (240, 239), in the black bottom row. The element
// marker at (-6, -6) stands for pixel (0, 0), which is white whatever the hue.
TEST(ColorChooser, DefaultsStandOnTheirColours) {
  const uint8_t black[3] = {0, 0, 0};
  const QImage grey = Square(black);
  const ColorSettings layer = MakeDefaultLayerColor();
  EXPECT_EQ(layer.SquareMarkerLeft, 234);
  EXPECT_EQ(layer.SquareMarkerTop, 233);
  EXPECT_EQ(layer.HueMarkerTop, 0);
  // OK without touching anything stores the same colour again.
  const ColorSettings again = ChosenColor(layer.Hue, layer.HueMarkerTop, layer.SquareMarkerLeft,
                                          layer.SquareMarkerTop, grey);
  EXPECT_EQ(again.Color, 0u);

  const ColorSettings element = MakeDefaultElementColor();
  EXPECT_EQ(element.Color, 0xFFFFFFu);
  EXPECT_EQ(element.SquareMarkerLeft, -6);
  EXPECT_EQ(element.SquareMarkerTop, -6);
  EXPECT_EQ(ChosenColor(element.Hue, 0, -6, -6, grey).Color, 0xFFFFFFu);
}

TEST(ColorChooser, PicksClampAndMapMarkersToPixels) {
  const TSquarePick beyond = PickSquare(400, -20);
  EXPECT_EQ(beyond.Column, 240);
  EXPECT_EQ(beyond.Row, 0);
  EXPECT_EQ(beyond.SquareMarkerLeft, 234);
  EXPECT_EQ(beyond.SquareMarkerTop, -6);

  const THuePick top = PickHue(-3);
  EXPECT_EQ(top.Row, 0);
  EXPECT_EQ(top.HueMarkerTop, -6);
  const THuePick blue = PickHue(80);
  EXPECT_EQ(blue.HueMarkerTop, 74);
  EXPECT_EQ(blue.Hue[2], 255);
  EXPECT_EQ(PickHue(999).Row, kHueBarHeight - 1);

  // OK writes the pixel under the marker's reference point, with the markers as they stand.
  const QImage square = Square(blue.Hue);
  // Column 120 and row 60 give markers 114 and 54; ChosenColor has to add the 6 back to reach the
  // same pixel.
  const TSquarePick p = PickSquare(120, 60);
  const ColorSettings chosen =
      ChosenColor(blue.Hue, blue.HueMarkerTop, p.SquareMarkerLeft, p.SquareMarkerTop, square);
  EXPECT_EQ(chosen.Color, ColorSquarePixel(blue.Hue, 120, 60));
  EXPECT_EQ(chosen.HueMarkerTop, 74);
  EXPECT_EQ(chosen.SquareMarkerLeft, 114);
  EXPECT_EQ(chosen.SquareMarkerTop, 54);
  EXPECT_EQ(chosen.Hue[2], 255);
}

// Neighbouring corners of the ramp are 40 rows apart with one channel changing between them, so
// row 20 has blue at half, 127.5 rounded to 128.
TEST(HueBar, RampThroughThePrimariesAndBack) {
  struct Case {
    int row;
    uint32_t expected;
  } cases[] = {{0, Rgb(255, 0, 0)},     {40, Rgb(255, 0, 255)}, {80, Rgb(0, 0, 255)},
               {120, Rgb(0, 255, 255)}, {160, Rgb(0, 255, 0)},  {200, Rgb(255, 255, 0)},
               {240, Rgb(255, 0, 0)},   {20, Rgb(255, 0, 128)}};
  for (const Case& c : cases) EXPECT_EQ(HueBarColor(c.row), c.expected) << c.row;
  const uint32_t last = HueBarColor(241);  // red again, to within a few units
  EXPECT_EQ(last & 0xFF, 255u);
  // The second shift keeps the top byte too, so a nonzero one would also break the limit.
  EXPECT_LE(((last >> 8) & 0xFF) + (last >> 16), 8u);
  const QImage bar = RenderHueBar();
  EXPECT_EQ(bar.size(), QSize(kHueBarWidth, kHueBarHeight));
  EXPECT_EQ(bar.pixel(2, 80), qRgb(0, 0, 255));
}

}  // namespace
