/*
 * Converts between colours and marker positions on a hue bar and a colour square. Packed colours
 * hold red in the low byte, then green and blue. HueBarColor and ColorSquarePixel are the two
 * formulas behind everything: the render functions paint images with them, and ColorSettingsOf
 * searches through them to find markers for a given colour. In the other direction PickHue and
 * PickSquare clamp a pointer position into a marker, and ChosenColor reads the colour under it
 * from the square, which must already be rendered for the chosen hue. Markers are stored as their
 * top-left corner, the picked pixel minus a fixed offset.
 */
#include "ColorMath.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

uint8_t UnitToByte(double value) {
  return static_cast<uint8_t>(std::nearbyint(std::clamp(value, 0.0, 1.0) * 255.0));  // ties to even
}

uint32_t Pack(uint8_t r, uint8_t g, uint8_t b) {
  return r | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// Position along an axis of n pixels as a fraction 0 ... 1, held in single precision.
float Fraction(int i, int n) {
  // Dividing by n - 1 makes the last pixel exactly 1, so the square's edges reach pure white, hue
  // and black. A single pixel counts as position 0.
  return n > 1 ? static_cast<float>(static_cast<double>(i) / (n - 1)) : 0.0f;
}

}  // namespace

// The marker points at the bottom right pixel, where the square is black whatever the hue,
// matching Color.
ColorSettings MakeDefaultLayerColor(int squareWidth, int squareHeight) {
  ColorSettings s;
  s.Color = 0;
  s.SquareMarkerLeft = squareWidth - 1 - kSquareMarkerOffset;
  s.SquareMarkerTop = squareHeight - 1 - kSquareMarkerOffset;
  return s;
}

// The marker points at pixel (0, 0), the square's white corner.
ColorSettings MakeDefaultElementColor() {
  ColorSettings s;
  s.Color = 0xFFFFFF;
  s.SquareMarkerLeft = -kSquareMarkerOffset;
  s.SquareMarkerTop = -kSquareMarkerOffset;
  return s;
}

uint32_t ColorSquarePixel(const uint8_t hue[3], int column, int row, int width, int height) {
  const double v = Fraction(row, height);
  const double x = Fraction(column, width);
  uint8_t out[3];
  for (int k = 0; k < 3; ++k) {
    // Whiteness fades from left to right and brightness from top to bottom. For pure red, the
    // middle of a 101 by 101 square gives red 0.5, stored as 128, and green 0.25, stored as 64.
    const float value = static_cast<float>((1.0 - v) * ((1.0 - x) + x * hue[k] / 255.0));
    out[k] = UnitToByte(value);
  }
  return Pack(out[0], out[1], out[2]);
}

// Converts the caller's image in place when needed, because the loop writes three bytes a pixel in
// red, green, blue order.
void RenderColors(const uint8_t hue[3], QImage& square) {
  if (square.format() != QImage::Format_RGB888) {
    square = square.convertToFormat(QImage::Format_RGB888);
  }
  const int w = square.width();
  const int h = square.height();
  for (int r = 0; r < h; ++r) {
    uchar* line = square.scanLine(r);
    for (int c = 0; c < w; ++c) {
      const uint32_t p = ColorSquarePixel(hue, c, r, w, h);
      line[c * 3 + 0] = static_cast<uchar>(p & 0xFF);
      line[c * 3 + 1] = static_cast<uchar>((p >> 8) & 0xFF);
      line[c * 3 + 2] = static_cast<uchar>((p >> 16) & 0xFF);
    }
  }
}

// Each row steps 1.5 degrees backwards round the colour wheel, so 240 rows make a full turn: row 0
// is red, 40 magenta, 80 blue and 160 green.
uint32_t HueBarColor(int row) {
  double h = std::fmod(360.0 - 1.5 * row, 360.0);
  // fmod keeps the sign, so rows past 240 come out negative: row 250 gives -15, which becomes 345.
  if (h < 0) h += 360.0;
  const double sector = h / 60.0;
  const int i = std::min(static_cast<int>(sector), 5);
  const double f = sector - i;
  double rgb[3];
  // In each sector one channel is full, one is zero and the third ramps, rising with f in even
  // sectors and falling in odd ones.
  switch (i) {
    case 0:
      rgb[0] = 1, rgb[1] = f, rgb[2] = 0;
      break;
    case 1:
      rgb[0] = 1 - f, rgb[1] = 1, rgb[2] = 0;
      break;
    case 2:
      rgb[0] = 0, rgb[1] = 1, rgb[2] = f;
      break;
    case 3:
      rgb[0] = 0, rgb[1] = 1 - f, rgb[2] = 1;
      break;
    case 4:
      rgb[0] = f, rgb[1] = 0, rgb[2] = 1;
      break;
    default:
      rgb[0] = 1, rgb[1] = 0, rgb[2] = 1 - f;
      break;
  }
  return Pack(UnitToByte(rgb[0]), UnitToByte(rgb[1]), UnitToByte(rgb[2]));
}

// The step per row does not depend on height: a bar shorter than 240 rows lacks the last hues, and
// a taller one repeats the first.
QImage RenderHueBar(int width, int height) {
  QImage bar(width, height, QImage::Format_RGB888);
  for (int r = 0; r < height; ++r) {
    const uint32_t p = HueBarColor(r);
    uchar* line = bar.scanLine(r);
    for (int c = 0; c < width; ++c) {
      line[c * 3 + 0] = static_cast<uchar>(p & 0xFF);
      line[c * 3 + 1] = static_cast<uchar>((p >> 8) & 0xFF);
      line[c * 3 + 2] = static_cast<uchar>((p >> 16) & 0xFF);
    }
  }
  return bar;
}

// A null image reads as black; positions outside the square take the nearest edge pixel.
uint32_t SquareColorAt(const QImage& square, int column, int row) {
  if (square.isNull()) return 0;
  const int c = std::clamp(column, 0, square.width() - 1);
  const int r = std::clamp(row, 0, square.height() - 1);
  const QRgb p = square.pixel(c, r);
  return Pack(static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)),
              static_cast<uint8_t>(qBlue(p)));
}

// barHeight must be at least 1, or the clamp has no valid range.
THuePick PickHue(int y, int barHeight) {
  THuePick pick;
  pick.Row = std::clamp(y, 0, barHeight - 1);
  pick.HueMarkerTop = pick.Row - kHueMarkerOffset;
  const uint32_t p = HueBarColor(pick.Row);
  pick.Hue[0] = static_cast<uint8_t>(p & 0xFF);
  pick.Hue[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
  pick.Hue[2] = static_cast<uint8_t>((p >> 16) & 0xFF);
  return pick;
}

TSquarePick PickSquare(int x, int y, int squareWidth, int squareHeight) {
  TSquarePick pick;
  pick.Column = std::clamp(x, 0, squareWidth - 1);
  pick.Row = std::clamp(y, 0, squareHeight - 1);
  pick.SquareMarkerLeft = pick.Column - kSquareMarkerOffset;
  pick.SquareMarkerTop = pick.Row - kSquareMarkerOffset;
  return pick;
}

ColorSettings ChosenColor(const uint8_t hue[3], int hueMarkerTop, int squareMarkerLeft,
                          int squareMarkerTop, const QImage& square) {
  ColorSettings s;
  // Adding the offset back turns the marker's corner into the pixel it points at. If the square
  // was rendered for another hue, Color and Hue would disagree.
  s.Color = SquareColorAt(square, squareMarkerLeft + kSquareMarkerOffset,
                          squareMarkerTop + kSquareMarkerOffset);
  std::copy(hue, hue + 3, s.Hue);
  s.HueMarkerTop = hueMarkerTop;
  s.SquareMarkerLeft = squareMarkerLeft;
  s.SquareMarkerTop = squareMarkerTop;
  return s;
}

// The largest channel fixes the row and the ratio of smallest to largest the column; the hue is
// then found by trying every bar row. On a 256 by 256 square, (200, 100, 100) lands on row 55,
// column 128.
ColorSettings ColorSettingsOf(uint32_t color, int squareWidth, int squareHeight, int barHeight) {
  const int r = int(color & 0xFF), g = int((color >> 8) & 0xFF), b = int((color >> 16) & 0xFF);
  const int high = std::max({r, g, b}), low = std::min({r, g, b});
  // The square: brightness falls downwards, whiteness to the left.
  const int row = int(std::lround((1.0 - high / 255.0) * (squareHeight - 1)));
  // Black has no ratio and would divide by zero, so it takes the last column, as in
  // MakeDefaultLayerColor.
  const int column = high == 0 ? squareWidth - 1
                               : int(std::lround((1.0 - double(low) / high) * (squareWidth - 1)));
  int bestRow = 0, bestError = INT_MAX;
  uint8_t bestHue[3] = {255, 0, 0};
  for (int hueRow = 0; hueRow < barHeight; ++hueRow) {
    const uint32_t h = HueBarColor(hueRow);
    const uint8_t hue[3] = {uint8_t(h & 0xFF), uint8_t((h >> 8) & 0xFF), uint8_t((h >> 16) & 0xFF)};
    const uint32_t p = ColorSquarePixel(hue, column, row, squareWidth, squareHeight);
    const int error = std::abs(int(p & 0xFF) - r) + std::abs(int((p >> 8) & 0xFF) - g) +
                      std::abs(int((p >> 16) & 0xFF) - b);
    // The strict comparison keeps the topmost of equal rows. Greys sit in column 0, where the hue
    // has no effect, so every row ties and they get row 0, red.
    if (error < bestError) {
      bestError = error;
      bestRow = hueRow;
      std::copy(hue, hue + 3, bestHue);
    }
  }
  ColorSettings s;
  // Keeps the exact colour asked for, without its top byte, even when the pixel under the marker
  // is only close to it.
  s.Color = color & 0xFFFFFF;
  std::copy(bestHue, bestHue + 3, s.Hue);
  s.HueMarkerTop = bestRow - kHueMarkerOffset;
  s.SquareMarkerLeft = column - kSquareMarkerOffset;
  s.SquareMarkerTop = row - kSquareMarkerOffset;
  return s;
}
