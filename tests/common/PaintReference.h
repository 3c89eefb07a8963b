#pragma once

// Literal, unoptimised versions of the softening and the paint dab, written step by step from
// their definitions. The fast versions must match them bit for bit.

#include <algorithm>
#include <cstdint>

#include "Brush.h"
#include "Polygon.h"
#include "TiledLayer.h"

// Every pixel averaged with its eight neighbours four times in a row, in place.
inline void SoftenMaskLiteral(uint8_t* mask, int photoWidth, int photoHeight) {
  const auto at = [mask](int x, int y) -> uint8_t& {
    return mask[static_cast<size_t>(y) * kPolygonMaskStride + x];
  };
  for (int y = 1; y <= photoHeight - 2; ++y) {
    for (int x = 1; x <= photoWidth - 2; ++x) {
      for (int repeat = 0; repeat < 4; ++repeat) {
        int sum = 0;
        for (int j = -1; j <= 1; ++j) {
          for (int i = -1; i <= 1; ++i) sum += at(x + i, y + j);
        }
        at(x, y) = static_cast<uint8_t>(sum / 9);
      }
    }
  }
}

// Every one of the 2048 x 2048 pixels, one channel at a time.
inline void ApplyMaskLiteral(const uint8_t* mask, TTiledLayer& target, bool subtract,
                             bool alphaOnly) {
  for (int y = 0; y < 2048; ++y) {
    for (int x = 0; x < 2048; ++x) {
      const int m = mask[static_cast<size_t>(y) * kPolygonMaskStride + x];
      uint8_t* p = target.Pixel(x, y);
      for (int c = alphaOnly ? 3 : 0; c < 4; ++c) {
        p[c] = static_cast<uint8_t>(subtract ? std::max(0, p[c] - m) : std::min(255, p[c] + m));
      }
    }
  }
}

// The paint dab walking every brush pixel, the brush index advancing whether or not the pixel
// lies inside the layer.
inline void PaintDabReference(const TStampLayers& layers, const TBrush& brush, int left, int top,
                              uint32_t color) {
  const int rc = color & 0xFF, gc = (color >> 8) & 0xFF, bc = (color >> 16) & 0xFF;
  int index = 0;
  for (int j = 0; j < brush.Height; ++j) {
    for (int i = 0; i < brush.Width; ++i, ++index) {
      const int px = left + i, py = top + j;
      if (px < 0 || px > 2048 || py < 0 || py > 2048) continue;
      const uint8_t* photo = layers.Photo.Pixel(px, py);
      const int grey = (photo[0] + photo[1] + photo[2]) / 3;
      int b = brush.Data[index];
      if (layers.LimitedToArea) b = (layers.PaintArea.Pixel(px, py)[3] * b) / 256;
      const int shaded[3] = {std::clamp(grey + rc - 128, 0, 255),
                             std::clamp(grey + gc - 128, 0, 255),
                             std::clamp(grey + bc - 128, 0, 255)};
      uint8_t* paint = layers.Paint.Pixel(px, py);
      for (int c = 0; c < 3; ++c) {
        paint[c] = static_cast<uint8_t>(
            paint[3] == 0 ? shaded[c] : ((255 - b) * paint[c] + b * shaded[c]) / 255);
      }
      paint[3] = static_cast<uint8_t>(std::min(255, paint[3] + b));
    }
  }
  const int right = left + brush.Width - 1, bottom = top + brush.Height - 1;
  layers.Paint.MarkTileDirty(left / 256, top / 256);
  layers.Paint.MarkTileDirty(right / 256, top / 256);
  layers.Paint.MarkTileDirty(left / 256, bottom / 256);
  layers.Paint.MarkTileDirty(right / 256, bottom / 256);
}
