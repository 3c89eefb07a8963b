#include "PaintMaterial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "NaturalPaint.h"
#include "TiledLayer.h"

namespace {

// The light on the body (the luminance a white diffuse surface would have there) for the median
// luminance of the photo around it, and the share of that light a gloss body mirrors at its
// median pixel.
constexpr double kLightPerSurround = 1.15;
constexpr double kReflectionPerLight = 0.2;
// The surroundings that judge the light: within this share of the body's size around it (the
// ground and what stands beside the car, not the far sky).
constexpr double kSurroundMargin = 0.1;
constexpr double kWhiteAlbedo = 0.8;
// Gloss lacquer takes the light it mirrors from what reaches the pigment; matte diffuses more of
// it and spreads what it mirrors into a broad sheen.
constexpr float kGlossDiffuse = 0.95f;
constexpr float kMatteDiffuse = 1.12f;
constexpr float kMatteSheen = 0.5f;
// Of the old paint's own hue left over above its light, the share that is its light
// underestimated; the rest is the paint's tint of what it mirrors. Neither stays in the reflection.
constexpr float kHueToLight = 0.7f;
// By source paint (black, dark, mid, silver, light): how much of the body's low-pass variation is
// the light's rather than the reflections'.
constexpr double kShadingPower[] = {0.9, 0.9, 0.9, 1.0, 1.0};

double DecodeSrgb(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double EncodeSrgb(double v) {
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

const std::array<float, 256>& LinearOfByte() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(DecodeSrgb(i / 255.0));
    return t;
  }();
  return table;
}

// Linear light back to a byte, indexed by the square root of the value so that the shadows,
// where a byte spans little light, are resolved as finely as the highlights.
constexpr int kEncodeSteps = 4096;
const std::array<uint8_t, kEncodeSteps + 1>& ByteOfRootLinear() {
  static const std::array<uint8_t, kEncodeSteps + 1> table = [] {
    std::array<uint8_t, kEncodeSteps + 1> t{};
    for (int i = 0; i <= kEncodeSteps; ++i) {
      const double root = static_cast<double>(i) / kEncodeSteps;
      t[i] = static_cast<uint8_t>(std::lround(EncodeSrgb(root * root) * 255.0));
    }
    return t;
  }();
  return table;
}
inline uint8_t ToByte(float linear) {
  const float root = std::sqrt(std::clamp(linear, 0.0f, 1.0f));
  return ByteOfRootLinear()[static_cast<int>(root * kEncodeSteps + 0.5f)];
}

inline float Luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// Box blur with the window cut at the edges (sums, not means: callers divide by the blurred
// weight), in place, rows then columns.
void BoxSum(std::vector<float>& v, int w, int h, int r) {
  std::vector<float> line(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    float* row = v.data() + static_cast<size_t>(y) * w;
    std::copy(row, row + w, line.begin());
    double run = 0;
    for (int i = 0; i < std::min(r, w); ++i) run += line[i];
    for (int i = 0; i < w; ++i) {
      if (i + r < w) run += line[i + r];
      if (i - r - 1 >= 0) run -= line[i - r - 1];
      row[i] = static_cast<float>(run);
    }
  }
  // Columns: a running sum per column, rows added and dropped whole, so memory is read in order.
  std::vector<float> in(v);
  std::vector<double> run(static_cast<size_t>(w), 0.0);
  for (int y = 0; y < std::min(r, h); ++y) {
    const float* row = in.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) run[x] += row[x];
  }
  for (int y = 0; y < h; ++y) {
    if (y + r < h) {
      const float* add = in.data() + static_cast<size_t>(y + r) * w;
      for (int x = 0; x < w; ++x) run[x] += add[x];
    }
    if (y - r - 1 >= 0) {
      const float* drop = in.data() + static_cast<size_t>(y - r - 1) * w;
      for (int x = 0; x < w; ++x) run[x] -= drop[x];
    }
    float* out = v.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) out[x] = static_cast<float>(run[x]);
  }
}

// A smooth low-pass of value over the body: the weighted mean under two box windows, and the
// pixel's own value where the body's weight is too thin to say. Wide windows are summed on a
// grid of cells a quarter of the radius across and read back bilinearly: the result is as smooth
// and the cost a small part.
std::vector<float> BodyLowPass(const std::vector<float>& value, const std::vector<float>& weight,
                               int w, int h, int radius) {
  const int cell = std::max(1, radius / 4);
  const int r = std::max(1, radius / cell);
  const int cw = (w + cell - 1) / cell, ch = (h + cell - 1) / cell;
  std::vector<float> num(static_cast<size_t>(cw) * ch, 0.0f), den(num.size(), 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const size_t c = static_cast<size_t>(y / cell) * cw + x / cell;
      num[c] += value[i] * weight[i];
      den[c] += weight[i];
    }
  for (int k = 0; k < 2; ++k) {
    BoxSum(num, cw, ch, r);
    BoxSum(den, cw, ch, r);
  }
  const float window = static_cast<float>((2 * r + 1) * (2 * r + 1));
  const float thin = 0.02f * static_cast<float>(cell * cell) * window * window;
  std::vector<float> out(value.size());
  if (cell == 1) {
    for (size_t i = 0; i < value.size(); ++i) out[i] = den[i] > thin ? num[i] / den[i] : value[i];
    return out;
  }
  for (int y = 0; y < h; ++y) {
    const float fy = std::clamp((y + 0.5f) / cell - 0.5f, 0.0f, static_cast<float>(ch - 1));
    const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, ch - 1);
    const float ty = fy - y0;
    for (int x = 0; x < w; ++x) {
      const float fx = std::clamp((x + 0.5f) / cell - 0.5f, 0.0f, static_cast<float>(cw - 1));
      const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, cw - 1);
      const float tx = fx - x0;
      const auto at = [&](const std::vector<float>& g) {
        const float top = g[static_cast<size_t>(y0) * cw + x0] * (1 - tx) +
                          g[static_cast<size_t>(y0) * cw + x1] * tx;
        const float bottom = g[static_cast<size_t>(y1) * cw + x0] * (1 - tx) +
                             g[static_cast<size_t>(y1) * cw + x1] * tx;
        return top * (1 - ty) + bottom * ty;
      };
      const size_t i = static_cast<size_t>(y) * w + x;
      const float d = at(den);
      out[i] = d > thin ? at(num) / d : value[i];
    }
  }
  return out;
}

// A stable value in [0, 1) for a photo position: the metallic flake.
inline float PositionHash(int x, int y) {
  uint32_t v = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  v *= 0x297A2D39u;
  v ^= v >> 15;
  return static_cast<float>(v >> 8) * (1.0f / 16777216.0f);
}

// The median of values 0 ... 1 of linear light by weight, from a histogram over the square
// root of the value (as fine in the shadows as ToByte).
class TMedian {
 public:
  void Add(float value, float weight) {
    const float root = std::sqrt(std::clamp(value, 0.0f, 1.0f));
    Bins[static_cast<int>(root * kEncodeSteps + 0.5f)] += weight;
    Total += weight;
  }
  bool Empty() const { return Total <= 0; }
  double Value() const {
    double run = 0;
    for (int i = 0; i <= kEncodeSteps; ++i) {
      run += Bins[i];
      if (run >= 0.5 * Total) {
        const double root = static_cast<double>(i) / kEncodeSteps;
        return root * root;
      }
    }
    return 1;
  }

 private:
  std::vector<double> Bins = std::vector<double>(kEncodeSteps + 1, 0.0);
  double Total = 0;
};

struct TBody {
  int W = 0, H = 0;
  std::vector<float> Weight;  // the mask's alpha, 0 ... 1, or 1 everywhere for no mask
  bool Any = false;
};

TBody ReadBody(const TTiledLayer& mask, int w, int h) {
  TBody body{w, h, std::vector<float>(static_cast<size_t>(w) * h), false};
  for (int y = 0; y < h; ++y) {
    const uint8_t* m = mask.Pixel(0, y);
    for (int x = 0; x < w; ++x) {
      body.Weight[static_cast<size_t>(y) * w + x] = m[4 * x + 3] * (1.0f / 255.0f);
      body.Any = body.Any || m[4 * x + 3] != 0;
    }
  }
  if (!body.Any) std::fill(body.Weight.begin(), body.Weight.end(), 1.0f);
  return body;
}

TMaterialSource MeasureFrom(const TTiledLayer& photo, const TBody& body,
                            const std::vector<float>& luminance) {
  const auto& lin = LinearOfByte();
  const int w = body.W, h = body.H;
  TMedian ch[3], lum, around, aroundChannel[3];
  // The surroundings are what lies near the body: its bounding box widened by a margin.
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (body.Weight[static_cast<size_t>(y) * w + x] >= 0.5f) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  const int marginX = static_cast<int>(kSurroundMargin * (right - left + 1));
  const int marginY = static_cast<int>(kSurroundMargin * (bottom - top + 1));
  left -= marginX;
  right += marginX;
  top -= marginY;
  bottom += marginY;
  double area = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = photo.Pixel(0, y);
    for (int x = 0; x < w; ++x, p += 4) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const float wt = body.Weight[i];
      if (wt < 0.5f) {
        if (x < left || x > right || y < top || y > bottom) continue;
        around.Add(luminance[i], 1.0f);
        for (int c = 0; c < 3; ++c) aroundChannel[c].Add(lin[p[c]], 1.0f);
        continue;
      }
      area += 1;
      for (int c = 0; c < 3; ++c) ch[c].Add(lin[p[c]], wt);
      lum.Add(luminance[i], wt);
    }
  }
  TMaterialSource s;
  if (lum.Empty()) return s;
  double median[3];
  for (int c = 0; c < 3; ++c) median[c] = ch[c].Value();
  const double medianLum = lum.Value();
  // The light is judged by the surroundings (the exposure), which a black body cannot show;
  // with nothing around the body it is the body's own median as on a mid paint.
  const double aroundLum = around.Empty() ? 2.5 * medianLum : around.Value();
  // A light body shows the light itself: taken as white paint, it sets a floor to the light.
  s.Light = std::max({1e-3, kLightPerSurround * aroundLum,
                      medianLum / (kWhiteAlbedo + kReflectionPerLight)});
  // Part of every pixel of gloss paint is mirrored sky and surroundings.
  // The light's colour, from the surroundings it falls on (sky light is bluer than the sun's).
  if (!around.Empty() && aroundLum > 1e-4) {
    for (int c = 0; c < 3; ++c)
      s.LightColour[c] = std::clamp(aroundChannel[c].Value() / aroundLum, 0.5, 2.0);
  }
  const double floor = kReflectionPerLight * s.Light;
  for (int c = 0; c < 3; ++c)
    s.Albedo[c] =
        std::clamp((median[c] - floor * s.LightColour[c]) / (s.Light * s.LightColour[c]), 0.004, 0.95);
  const double albedoLum = 0.2126 * s.Albedo[0] + 0.7152 * s.Albedo[1] + 0.0722 * s.Albedo[2];
  const double chroma = std::max({s.Albedo[0], s.Albedo[1], s.Albedo[2]}) -
                        std::min({s.Albedo[0], s.Albedo[1], s.Albedo[2]});
    if (albedoLum < 0.04) {
    s.Class = TSourcePaint::Black;
  } else if (albedoLum < 0.12) {
    s.Class = TSourcePaint::Dark;
  } else if (albedoLum < 0.4 || chroma > 0.15) {
    s.Class = TSourcePaint::Mid;
  } else if (albedoLum < 0.7) {
    s.Class = TSourcePaint::Silver;
  } else {
    s.Class = TSourcePaint::Light;
  }
  s.ShadingPower = kShadingPower[static_cast<int>(s.Class)];
  s.Radius = std::clamp(static_cast<int>(std::lround(std::sqrt(area) / 28)), 2, 64);
  return s;
}

std::vector<float> PhotoLuminance(const TTiledLayer& photo, int w, int h) {
  const auto& lin = LinearOfByte();
  std::vector<float> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = photo.Pixel(0, y);
    for (int x = 0; x < w; ++x, p += 4)
      out[static_cast<size_t>(y) * w + x] = Luminance(lin[p[0]], lin[p[1]], lin[p[2]]);
  }
  return out;
}

// Runs rows(begin, end) over rows 0 ... h in bands on that many threads (this one included);
// bands of fewer than 64 rows are not worth a thread.
template <typename TRows>
void RunInBands(int h, int bands, const TRows& rows) {
  bands = std::clamp(bands, 1, std::max(1, h / 64));
  std::vector<std::thread> workers;
  for (int b = 1; b < bands; ++b)
    workers.emplace_back(rows, static_cast<int>(static_cast<int64_t>(h) * b / bands),
                         static_cast<int>(static_cast<int64_t>(h) * (b + 1) / bands));
  rows(0, static_cast<int>(static_cast<int64_t>(h) / bands));
  for (std::thread& worker : workers) worker.join();
}

// The photo taken apart in the source's light: per pixel the light on the paint and the
// mirrored part, everything a new colour and finish are rebuilt from.
std::unique_ptr<TMaterialAnalysis> Decompose(const TTiledLayer& photo, std::vector<float> weight,
                                             int w, int h, const TMaterialSource& source,
                                             std::vector<float> luminance, std::vector<float> low) {
  auto analysis = std::make_unique<TMaterialAnalysis>();
  analysis->W = w;
  analysis->H = h;
  analysis->Source = source;
  const auto& lin = LinearOfByte();
  float lightColour[3];
  for (int c = 0; c < 3; ++c) lightColour[c] = static_cast<float>(source.LightColour[c]);
  const float albedo[3] = {static_cast<float>(source.Albedo[0]) * lightColour[0],
                           static_cast<float>(source.Albedo[1]) * lightColour[1],
                           static_cast<float>(source.Albedo[2]) * lightColour[2]};
  const float albedoLum = std::max(1e-4f, Luminance(albedo[0], albedo[1], albedo[2]));
  const float light = static_cast<float>(source.Light);
  const float medianLow = static_cast<float>(std::max(1e-4, source.MedianLowPass));
  const float power = static_cast<float>(source.ShadingPower);
  const float keepColoured = 1.0f - std::clamp(albedoLum / 0.3f, 0.0f, 1.0f);
  // A clear lacquer mirrors the surroundings, not the pigment: what is left over in a saturated
  // old paint's own hue is mostly its light underestimated (a face turned to the sun, shading
  // finer than the low-pass) and goes back to the light on the paint, never into the reflection
  // (a red car's leftovers would stay red on a black one). The hue is the old paint's colour less
  // its grey part; black, grey, silver and white paints have too little of it to tell.
  const float greyOfAlbedo =
      std::min({albedo[0] / lightColour[0], albedo[1] / lightColour[1], albedo[2] / lightColour[2]});
  float hueOfAlbedo[3];
  float hueNorm = 0;
  for (int c = 0; c < 3; ++c) {
    hueOfAlbedo[c] = albedo[c] - greyOfAlbedo * lightColour[c];
    hueNorm += hueOfAlbedo[c] * hueOfAlbedo[c];
  }
  const double paintMax = std::max({source.Albedo[0], source.Albedo[1], source.Albedo[2]});
  const double paintChroma =
      paintMax - std::min({source.Albedo[0], source.Albedo[1], source.Albedo[2]});
  const bool hasHue = paintChroma > 0.05 && paintChroma > 0.5 * paintMax && hueNorm > 0;
  const float perHueNorm = hasHue ? 1.0f / hueNorm : 0.0f;

  const size_t n = static_cast<size_t>(w) * h;
  std::vector<float>& lightAt = analysis->LightAt;
  lightAt.resize(n);
  for (auto& m : analysis->Mirrored) m.resize(n);
  RunInBands(h, kMaterialShadeBands, [&](int rowBegin, int rowEnd) {
    for (int y = rowBegin; y < rowEnd; ++y) {
      const uint8_t* p = photo.Pixel(0, y);
      for (int x = 0; x < w; ++x, p += 4) {
        const size_t i = static_cast<size_t>(y) * w + x;
        const float ratio = std::max(low[i], 1e-5f) / medianLow;
        float d = light * (power == 1.0f ? ratio : std::pow(ratio, power));
        // Darker than the old paint in that light: a shadow, and all of the pixel is the paint's.
        d = std::min(d, luminance[i] / albedoLum);
        lightAt[i] = d;
        float r[3];
        for (int c = 0; c < 3; ++c) r[c] = std::max(0.0f, lin[p[c]] - albedo[c] * d);
        // On a light paint what is left over is partly light of another colour (warm sun beside
        // blue sky) rather than a reflection: keep the part common to all channels, and of the
        // coloured rest the less the lighter the paint (none on silver and white).
        float common =
            std::min({r[0] / lightColour[0], r[1] / lightColour[1], r[2] / lightColour[2]});
        if (hasHue) {
          float along = 0;
          for (int c = 0; c < 3; ++c) along += (r[c] - common * lightColour[c]) * hueOfAlbedo[c];
          const float extra = std::max(0.0f, along * perHueNorm);
          lightAt[i] = d + kHueToLight * extra;
          for (int c = 0; c < 3; ++c) r[c] = std::max(0.0f, r[c] - albedo[c] * extra);
          common = std::min({r[0] / lightColour[0], r[1] / lightColour[1], r[2] / lightColour[2]});
        }
        for (int c = 0; c < 3; ++c) {
          const float neutral = common * lightColour[c];
          analysis->Mirrored[c][i] = neutral + keepColoured * (r[c] - neutral);
        }
      }
    }
  });
  analysis->Weight = std::move(weight);
  analysis->Luminance = std::move(luminance);
  analysis->Low = std::move(low);
  return analysis;
}

}  // namespace

TMaterialSource MeasureMaterialSource(const TTiledLayer& photo, const TTiledLayer& mask,
                                      int width, int height) {
  width = std::clamp(width, 0, TTiledLayer::Side);
  height = std::clamp(height, 0, TTiledLayer::Side);
  const TBody body = ReadBody(mask, width, height);
  const std::vector<float> luminance = PhotoLuminance(photo, width, height);
  TMaterialSource s = MeasureFrom(photo, body, luminance);
  const std::vector<float> low = BodyLowPass(luminance, body.Weight, width, height, s.Radius);
  TMedian lowOnBody;
  for (size_t i = 0; i < low.size(); ++i)
    if (body.Weight[i] >= 0.5f) lowOnBody.Add(low[i], 1.0f);
  if (!lowOnBody.Empty()) s.MedianLowPass = std::max(1e-4, lowOnBody.Value());
  return s;
}

namespace {
// FNV-style mixing of 64-bit words; the word mix is strong enough that a changed pixel changes
// the result.
void MixInto(uint64_t& hash, uint64_t v) {
  hash ^= v + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  hash *= 0x100000001B3ull;
}
}  // namespace

uint64_t MaterialBodyFingerprint(const TTiledLayer& photo, const TTiledLayer& mask, int width,
                                 int height) {
  const int w = std::clamp(width, 0, TTiledLayer::Side);
  const int h = std::clamp(height, 0, TTiledLayer::Side);
  // Each row's photo then its mask's alpha.
  uint64_t hash = 0xCBF29CE484222325ull;
  MixInto(hash, static_cast<uint64_t>(w) << 32 | static_cast<uint32_t>(h));
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = photo.Pixel(0, y);
    const uint8_t* m = mask.Pixel(0, y);
    uint64_t rowPhoto = 0, rowMask = 0;
    for (int x = 0; x < w; ++x) {
      uint32_t colour;
      std::memcpy(&colour, p + 4 * x, 4);
      rowPhoto = (rowPhoto ^ (colour & 0xFFFFFFu)) * 0x100000001B3ull;
      rowMask = (rowMask ^ m[4 * x + 3]) * 0x100000001B3ull;
    }
    MixInto(hash, rowPhoto);
    MixInto(hash, rowMask);
  }
  return hash;
}

uint64_t MaterialFingerprint(uint64_t bodyFingerprint, uint32_t color, TPaintFinish finish) {
  uint64_t hash = bodyFingerprint;
  MixInto(hash, static_cast<uint64_t>(color) << 8 | static_cast<uint8_t>(finish));
  return hash;
}

uint64_t MaterialFingerprint(const TTiledLayer& photo, const TTiledLayer& mask, int width,
                             int height, uint32_t color, TPaintFinish finish) {
  return MaterialFingerprint(MaterialBodyFingerprint(photo, mask, width, height), color, finish);
}

std::unique_ptr<TMaterialAnalysis> AnalyseMaterial(const TTiledLayer& photo,
                                                   const TTiledLayer& mask, int width, int height) {
  return AnalyseMaterial(photo, mask, width, height, TSourcePaintChoice::Automatic);
}

std::unique_ptr<TMaterialAnalysis> AnalyseMaterial(const TTiledLayer& photo,
                                                   const TTiledLayer& mask, int width, int height,
                                                   TSourcePaintChoice choice) {
  width = std::clamp(width, 0, TTiledLayer::Side);
  height = std::clamp(height, 0, TTiledLayer::Side);
  TBody body = ReadBody(mask, width, height);
  std::vector<float> luminance = PhotoLuminance(photo, width, height);
  TMaterialSource s = MeasureFrom(photo, body, luminance);
  if (choice != TSourcePaintChoice::Automatic) {
    s.Class = TSourcePaint(int(choice) - 1);
    s.ShadingPower = kShadingPower[static_cast<int>(s.Class)];
  }
  std::vector<float> low = BodyLowPass(luminance, body.Weight, width, height, s.Radius);
  TMedian lowOnBody;
  for (size_t i = 0; i < low.size(); ++i)
    if (body.Weight[i] >= 0.5f) lowOnBody.Add(low[i], 1.0f);
  if (!lowOnBody.Empty()) s.MedianLowPass = std::max(1e-4, lowOnBody.Value());
  return Decompose(photo, std::move(body.Weight), width, height, s, std::move(luminance),
                   std::move(low));
}

std::unique_ptr<TMaterialAnalysis> AnalyseMaterial(const TTiledLayer& photo,
                                                   const TTiledLayer& mask, int width, int height,
                                                   const TMaterialSource& source) {
  width = std::clamp(width, 0, TTiledLayer::Side);
  height = std::clamp(height, 0, TTiledLayer::Side);
  TBody body = ReadBody(mask, width, height);
  std::vector<float> luminance = PhotoLuminance(photo, width, height);
  std::vector<float> low = BodyLowPass(luminance, body.Weight, width, height, source.Radius);
  return Decompose(photo, std::move(body.Weight), width, height, source, std::move(luminance),
                   std::move(low));
}

void ShadeMaterial(const TTiledLayer& photo, const TTiledLayer& mask, int width, int height,
                   uint32_t color, TPaintFinish finish, TTiledLayer& shaded) {
  ShadeMaterial(*AnalyseMaterial(photo, mask, width, height), color, finish, shaded);
}

void ShadeMaterial(const TTiledLayer& photo, const TTiledLayer& mask, int width, int height,
                   const TMaterialSource& source, uint32_t color, TPaintFinish finish,
                   TTiledLayer& shaded) {
  ShadeMaterial(*AnalyseMaterial(photo, mask, width, height, source), color, finish, shaded);
}

void ShadeMaterial(TMaterialAnalysis& analysis, uint32_t color, TPaintFinish finish,
                   TTiledLayer& shaded, int bands) {
  const int w = analysis.W, h = analysis.H;
  if (w == 0 || h == 0) return;
  const TMaterialSource& source = analysis.Source;
  const auto& lin = LinearOfByte();

  // The paints as the light shows them: colour times the light's colour.
  float target[3], lightColour[3];
  for (int c = 0; c < 3; ++c) {
    lightColour[c] = static_cast<float>(source.LightColour[c]);
    target[c] = lin[(color >> (8 * c)) & 0xFF] * lightColour[c];
  }
  const float targetMax = std::max({target[0], target[1], target[2], 1e-4f});
  const float light = static_cast<float>(source.Light);

  // What the finish does with the mirrored part: gloss keeps it, satin and matte spread and
  // dim it, metallic and chrome colour it.
  if ((finish == TPaintFinish::Satin || finish == TPaintFinish::Matte) && analysis.Spread.empty()) {
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<float> mirroredLum(n);
    for (size_t i = 0; i < n; ++i)
      mirroredLum[i] =
          Luminance(analysis.Mirrored[0][i], analysis.Mirrored[1][i], analysis.Mirrored[2][i]);
    analysis.Spread = BodyLowPass(mirroredLum, analysis.Weight, w, h, std::max(2, source.Radius));
  }
  float tint[3], chromeTint[3];
  for (int c = 0; c < 3; ++c) {
    tint[c] = 0.35f + 0.65f * target[c] / targetMax;
    chromeTint[c] = 0.6f + 0.4f * target[c] / targetMax;
  }
  const TOkLab targetLab = ColorToOkLab(color);
  // Pearl: the colour turned by angle turn. The turned colour is a byte triple, constant over
  // long runs of the angle, so it is read from a grid of angles where the grid's two neighbours
  // agree and worked out only where they do not.
  const auto turnedColour = [&targetLab](float turn) {
    const double cs = std::cos(turn), sn = std::sin(turn);
    return OkLabToColor(
        {targetLab.L, targetLab.a * cs - targetLab.b * sn, targetLab.a * sn + targetLab.b * cs});
  };
  constexpr int kTurnSteps = 4096;
  constexpr float kTurnMax = 0.7f;
  constexpr float kStepsPerTurn = kTurnSteps / (2 * kTurnMax);
  std::vector<uint32_t> turnedOnGrid;
  if (finish == TPaintFinish::Pearl) {
    turnedOnGrid.resize(kTurnSteps + 1);
    for (int k = 0; k <= kTurnSteps; ++k)
      turnedOnGrid[k] = turnedColour(-kTurnMax + static_cast<float>(k) / kStepsPerTurn);
  }

  const auto shadeRows = [&](int rowBegin, int rowEnd) {
    // Each row on its own arrays, one finish per loop, so that the compiler can vectorise them.
    std::vector<float> v0(static_cast<size_t>(w)), v1(v0.size()), v2(v0.size()), flake(v0.size());
    float* const v[3] = {v0.data(), v1.data(), v2.data()};
    // Pearl turns the colour by the light: neighbours often share it, so the last turn is kept.
    float lastTurn = std::numeric_limits<float>::quiet_NaN();
    float turnedLinear[3] = {0, 0, 0};
    for (int y = rowBegin; y < rowEnd; ++y) {
      const size_t row = static_cast<size_t>(y) * w;
      const float* d = analysis.LightAt.data() + row;
      const float* r[3] = {analysis.Mirrored[0].data() + row, analysis.Mirrored[1].data() + row,
                           analysis.Mirrored[2].data() + row};
      const float* lum = analysis.Luminance.data() + row;
      const float* low = analysis.Low.data() + row;
      const float* spread = analysis.Spread.empty() ? nullptr : analysis.Spread.data() + row;
      switch (finish) {
        case TPaintFinish::Gloss:
          for (int c = 0; c < 3; ++c)
            for (int x = 0; x < w; ++x) v[c][x] = target[c] * d[x] * kGlossDiffuse + r[c][x];
          break;
        case TPaintFinish::Satin:
          // The pixel's fine detail above its low-pass, and the small part of it that is the
          // camera's grain rather than a reflection's edge: finishes that dim the reflections keep
          // it.
          for (int c = 0; c < 3; ++c)
            for (int x = 0; x < w; ++x) {
              const float fine = lum[x] - low[x];
              const float grainLimit = 0.004f + 0.02f * low[x];
              const float grain = std::clamp(fine, -grainLimit, grainLimit);
              v[c][x] =
                  target[c] * d[x] * 1.05f + 0.3f * r[c][x] + 0.25f * spread[x] + 0.7f * grain;
            }
          break;
        case TPaintFinish::Matte:
          for (int c = 0; c < 3; ++c)
            for (int x = 0; x < w; ++x) {
              const float fine = lum[x] - low[x];
              const float grainLimit = 0.004f + 0.02f * low[x];
              const float grain = std::clamp(fine, -grainLimit, grainLimit);
              v[c][x] = target[c] * d[x] * kMatteDiffuse + kMatteSheen * spread[x] + grain;
            }
          break;
        case TPaintFinish::Metallic:
          // Fine flake: each pixel's flakes catch the light a little more or less.
          for (int x = 0; x < w; ++x) flake[x] = 0.82f + 0.36f * PositionHash(x, y);
          // The reflections take the colour; their fine detail (and the camera's) stays.
          for (int c = 0; c < 3; ++c)
            for (int x = 0; x < w; ++x)
              v[c][x] = target[c] * d[x] * flake[x] + r[c][x] * tint[c] +
                        (1 - tint[c]) * (lum[x] - low[x]);
          break;
        case TPaintFinish::Pearl:
          for (int x = 0; x < w; ++x) {
            // The hue turns with the light: brighter faces lean one way, darker the other.
            const float turn =
                kTurnMax * std::clamp(std::log2(std::max(d[x], 1e-4f) / light), -1.0f, 1.0f);
            if (!(turn == lastTurn)) {
              const int k = std::clamp(static_cast<int>((turn + kTurnMax) * kStepsPerTurn), 0,
                                       kTurnSteps - 1);
              const uint32_t turned =
                  turnedOnGrid[k] == turnedOnGrid[k + 1] ? turnedOnGrid[k] : turnedColour(turn);
              for (int c = 0; c < 3; ++c)
                turnedLinear[c] = lin[(turned >> (8 * c)) & 0xFF] * lightColour[c];
              lastTurn = turn;
            }
            for (int c = 0; c < 3; ++c) v[c][x] = turnedLinear[c] * d[x] + r[c][x];
          }
          break;
        case TPaintFinish::Chrome:
          // A mirror: the reflections amplified, the colour only a tint over them.
          for (int x = 0; x < w; ++x) {
            const float mirror = Luminance(r[0][x], r[1][x], r[2][x]);
            for (int c = 0; c < 3; ++c)
              v[c][x] = chromeTint[c] * (0.15f * d[x] + 2.4f * mirror + 0.03f);
          }
          break;
      }
      uint8_t* out = shaded.Pixel(0, y);
      for (int x = 0; x < w; ++x, out += 4) {
        out[0] = ToByte(v[0][x]);
        out[1] = ToByte(v[1][x]);
        out[2] = ToByte(v[2][x]);
        out[3] = 0;
      }
    }
  };
  // Bands of rows on their own threads: each writes only its rows of shaded.
  RunInBands(h, bands, shadeRows);
}
