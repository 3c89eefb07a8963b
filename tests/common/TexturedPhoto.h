#pragma once
// A photo-like picture made by code, for tests and benchmarks at real sizes: smooth light and
// shade, a car-like body with a highlight, and grain at every scale down to single pixels (value
// noise of several octaves), so that resampling faults show as lost or blocky detail rather than
// hiding in flat colour.

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace textured_photo {

// A lattice of random values, read with smooth interpolation.
class TValueNoise {
 public:
  explicit TValueNoise(uint32_t seed) : values_(kSize * kSize) {
    uint32_t s = seed * 2654435761u + 1;
    for (float& v : values_) {
      s ^= s << 13, s ^= s >> 17, s ^= s << 5;
      v = float(s & 0xFFFF) / 65535.0f - 0.5f;
    }
  }
  float At(float x, float y) const {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const auto v = [this](int i, int j) { return values_[size_t((j & kMask) * kSize + (i & kMask))]; };
    const float top = v(x0, y0) + sx * (v(x0 + 1, y0) - v(x0, y0));
    const float bottom = v(x0, y0 + 1) + sx * (v(x0 + 1, y0 + 1) - v(x0, y0 + 1));
    return top + sy * (bottom - top);
  }

 private:
  static constexpr int kSize = 256, kMask = kSize - 1;
  std::vector<float> values_;
};

// width x height, Format_RGB888. The body is an ellipse over the lower middle.
inline QImage Make(int width, int height, uint32_t seed = 7) {
  QImage picture(width, height, QImage::Format_RGB888);
  const TValueNoise noise(seed);
  const float cx = width * 0.5f, cy = height * 0.6f, rx = width * 0.38f, ry = height * 0.22f;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const float u = float(x) / width, v = float(y) / height;
      // Grain: octaves from a tenth of the picture down to about a pixel.
      float grain = 0, amplitude = 40, period = std::max(width, height) / 10.0f;
      while (period >= 1.0f) {
        grain += amplitude * noise.At(x / period, y / period);
        amplitude *= 0.6f;
        period *= 0.5f;
      }
      const float dx = (x - cx) / rx, dy = (y - cy) / ry;
      const float inBody = dx * dx + dy * dy;
      float r, g, b;
      if (inBody < 1) {
        // A rounded body: lit from above, a highlight band, shade towards the sill.
        const float shade = 150 - 70 * dy + 60 * std::exp(-40 * (dy + 0.4f) * (dy + 0.4f));
        r = shade * 1.05f, g = shade * 0.95f, b = shade * 0.9f;
        grain *= 0.5f;
      } else {
        r = 90 + 80 * v, g = 110 + 60 * v, b = 150 - 40 * v + 30 * u;
      }
      row[3 * x + 0] = uint8_t(std::clamp(r + grain, 0.0f, 255.0f));
      row[3 * x + 1] = uint8_t(std::clamp(g + grain, 0.0f, 255.0f));
      row[3 * x + 2] = uint8_t(std::clamp(b + grain * 0.8f, 0.0f, 255.0f));
    }
  }
  return picture;
}

}  // namespace textured_photo
