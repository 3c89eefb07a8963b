#include "FinishedPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "FrameRules.h"
#include "TiledLayer.h"

TLayerToSource LayerToSource(const TPhotoSource& source) {
  TLayerToSource map;
  map.Step = source.Step();
  const QSize prepared = source.PreparedSize();
  // Unmirrored, prepared pixel i is source pixel i * Step: its centre i + 0.5 lands on
  // Step * i + 0.5. Mirrored, it is source pixel (W' - 1 - i) * Step counted from the other edge.
  const float half = 0.5f * float(map.Step - 1);
  map.OffsetX = source.Mirrored
                    ? float(source.Size.width() - prepared.width() * map.Step) + half
                    : -half;
  map.OffsetY = -half;
  return map;
}

namespace {

// What the edit does at one layer pixel, in the form that is brought up to the source's size.
// Paint: out = photo * (1 - PaintAlpha) + PaintSlope * grey + PaintBase, the layer's colour as a
// line over the photo's grey, weighted by coverage. Then the photo's second pass at BodyOutside,
// then tint (premultiplied).
struct TEditAt {
  float PaintAlpha;
  float PaintSlope[3];
  float PaintBase[3];
  float BodyOutside;
  float TintAlpha;
  float Tint[3];
};
constexpr int kEditValues = int(sizeof(TEditAt) / sizeof(float));

float Grey(const uint8_t* p) { return float(p[0] + p[1] + p[2]) * (1.0f / 3.0f); }

// Sums over the (2r+1)^2 window around each pixel, in place, plane by plane.
void BoxSum(std::vector<float>& plane, int width, int height, int radius) {
  std::vector<double> line(size_t(std::max(width, height)));
  for (int y = 0; y < height; ++y) {
    float* row = plane.data() + size_t(y) * width;
    double sum = 0;
    for (int x = 0; x < std::min(radius, width); ++x) sum += row[x];
    for (int x = 0; x < width; ++x) {
      if (x + radius < width) sum += row[x + radius];
      if (x - radius - 1 >= 0) sum -= row[x - radius - 1];
      line[size_t(x)] = sum;
    }
    for (int x = 0; x < width; ++x) row[x] = float(line[size_t(x)]);
  }
  for (int x = 0; x < width; ++x) {
    double sum = 0;
    for (int y = 0; y < std::min(radius, height); ++y) sum += plane[size_t(y) * width + x];
    for (int y = 0; y < height; ++y) {
      if (y + radius < height) sum += plane[size_t(y + radius) * width + x];
      if (y - radius - 1 >= 0) sum -= plane[size_t(y - radius - 1) * width + x];
      line[size_t(y)] = sum;
    }
    for (int y = 0; y < height; ++y) plane[size_t(y) * width + x] = float(line[size_t(y)]);
  }
}

// The local slope of each paint channel over the photo's grey, by least squares over a small
// window weighted by the paint's coverage. Where the grey hardly varies the slope leans towards
// 1 (the paint follows the photo's light), so fine grain the layer could not show still comes
// through at full size.
std::vector<std::array<float, 3>> PaintSlopes(const TFinishLayers& in) {
  const int w = in.Width, h = in.Height;
  const size_t n = size_t(w) * h;
  enum { W, G, GG, P0, P1, P2, GP0, GP1, GP2, kSums };
  std::array<std::vector<float>, kSums> s;
  for (auto& plane : s) plane.assign(n, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* paint = in.Paint->Pixel(x, y);
      if (paint[3] == 0) continue;
      const size_t i = size_t(y) * w + x;
      const float weight = paint[3] * (1.0f / 255.0f);
      // Centred on mid-grey, so the sums stay small and the variance exact in floats.
      const float g = Grey(in.Photo->Pixel(x, y)) - 128.0f;
      s[W][i] = weight;
      s[G][i] = weight * g;
      s[GG][i] = weight * g * g;
      for (int c = 0; c < 3; ++c) {
        s[P0 + c][i] = weight * paint[c];
        s[GP0 + c][i] = weight * g * paint[c];
      }
    }
  constexpr int kRadius = 2;
  for (auto& plane : s) BoxSum(plane, w, h, kRadius);
  // The variance (in grey levels squared) below which the prior slope takes over.
  constexpr float kPrior = 4.0f;
  std::vector<std::array<float, 3>> slopes(n, {1.0f, 1.0f, 1.0f});
  for (size_t i = 0; i < n; ++i) {
    const float weight = s[W][i];
    if (weight < 1e-3f) continue;
    const float mg = s[G][i] / weight;
    const float var = std::max(s[GG][i] / weight - mg * mg, 0.0f);
    for (int c = 0; c < 3; ++c) {
      const float cov = s[GP0 + c][i] / weight - mg * (s[P0 + c][i] / weight);
      slopes[i][size_t(c)] = std::clamp((cov + kPrior) / (var + kPrior), 0.0f, 3.0f);
    }
  }
  return slopes;
}

std::vector<TEditAt> EditAtLayerPixels(const TFinishLayers& in) {
  const int w = in.Width, h = in.Height;
  const std::vector<std::array<float, 3>> slopes = PaintSlopes(in);
  const float paintOpacity = OpacityAlpha(in.PaintOpacity) * (1.0f / 255.0f);
  const float tintOpacity = OpacityAlpha(in.TintOpacity) * (1.0f / 255.0f);
  std::vector<TEditAt> edit(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      TEditAt& e = edit[i];
      const uint8_t* photo = in.Photo->Pixel(x, y);
      const uint8_t* paint = in.Paint->Pixel(x, y);
      const uint8_t* tint = in.Tint->Pixel(x, y);
      const float g = Grey(photo);
      e.PaintAlpha = paint[3] * (1.0f / 255.0f) * paintOpacity;
      for (int c = 0; c < 3; ++c) {
        const float slope = slopes[i][size_t(c)];
        e.PaintSlope[c] = e.PaintAlpha * slope;
        e.PaintBase[c] = e.PaintAlpha * (paint[c] - slope * g);
      }
      e.BodyOutside = photo[3] * (1.0f / 255.0f);
      e.TintAlpha = tint[3] * (1.0f / 255.0f) * tintOpacity;
      for (int c = 0; c < 3; ++c) e.Tint[c] = e.TintAlpha * tint[c];
    }
  return edit;
}

// Where a source pixel's centre falls between layer pixel centres: the two neighbours and the
// weight of the second, clamped at the edges.
struct TBetween {
  int First = 0;
  int Second = 0;
  float Weight = 0;
};
TBetween Between(int sourcePixel, int step, float offset, int layerSize) {
  const float at = (float(sourcePixel) + 0.5f - offset) / float(step) - 0.5f;
  TBetween b;
  if (at <= 0) return b;
  if (at >= float(layerSize - 1)) {
    b.First = b.Second = layerSize - 1;
    return b;
  }
  b.First = int(at);
  b.Second = b.First + 1;
  b.Weight = at - float(b.First);
  return b;
}

uint8_t ToByte(float v) { return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// The stages between the element groups, over rows of the picture.
enum class TStage { Paint, SecondPass, Tint, SecondPassAndTint };

class TFinisher {
 public:
  TFinisher(QImage& picture, const TFinishLayers& in, const TLayerToSource& map)
      : picture_(picture), in_(in), map_(map), edit_(EditAtLayerPixels(in)) {
    columns_.resize(size_t(picture.width()));
    for (int x = 0; x < picture.width(); ++x)
      columns_[size_t(x)] = Between(x, map.Step, map.OffsetX, in.Width);
  }

  // The photo's own rows of the band, kept for the second pass.
  void KeepPhoto(int top, int rows) {
    const size_t rowBytes = size_t(picture_.width()) * 3;
    photo_.resize(rowBytes * size_t(rows));
    for (int r = 0; r < rows; ++r)
      std::memcpy(photo_.data() + rowBytes * size_t(r), picture_.constScanLine(top + r), rowBytes);
    top_ = top;
  }

  void Run(TStage stage, int top, int rows) {
    const int workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const int per = (rows + workers - 1) / workers;
    std::vector<std::thread> threads;
    for (int k = 1; k < workers && k * per < rows; ++k)
      threads.emplace_back([=, this] { RunRows(stage, top + k * per, std::min(per, rows - k * per)); });
    RunRows(stage, top, std::min(per, rows));
    for (std::thread& t : threads) t.join();
  }

 private:
  void RunRows(TStage stage, int top, int rows) {
    const int width = picture_.width();
    std::vector<TEditAt> row(size_t(in_.Width));
    for (int y = top; y < top + rows; ++y) {
      const TBetween v = Between(y, map_.Step, map_.OffsetY, in_.Height);
      const TEditAt* a = &edit_[size_t(v.First) * in_.Width];
      const TEditAt* b = &edit_[size_t(v.Second) * in_.Width];
      for (int x = 0; x < in_.Width; ++x) {
        const float* fa = &a[x].PaintAlpha;
        const float* fb = &b[x].PaintAlpha;
        float* out = &row[size_t(x)].PaintAlpha;
        for (int k = 0; k < kEditValues; ++k) out[k] = fa[k] + v.Weight * (fb[k] - fa[k]);
      }
      uint8_t* line = picture_.scanLine(y);
      const uint8_t* photo = photo_.data() + size_t(y - top_) * size_t(width) * 3;
      for (int x = 0; x < width; ++x) {
        const TBetween& h = columns_[size_t(x)];
        const TEditAt& l = row[size_t(h.First)];
        const TEditAt& r = row[size_t(h.Second)];
        const float t = h.Weight;
        const auto at = [t](float left, float right) { return left + t * (right - left); };
        uint8_t* p = line + 3 * x;
        const uint8_t* source = photo + 3 * x;
        switch (stage) {
          case TStage::Paint: {
            const float alpha = at(l.PaintAlpha, r.PaintAlpha);
            if (alpha <= 0) break;
            const float g = Grey(source);
            for (int c = 0; c < 3; ++c)
              p[c] = ToByte(source[c] * (1 - alpha) + at(l.PaintSlope[c], r.PaintSlope[c]) * g +
                            at(l.PaintBase[c], r.PaintBase[c]));
            break;
          }
          case TStage::SecondPass:
          case TStage::SecondPassAndTint: {
            const float outside = at(l.BodyOutside, r.BodyOutside);
            if (outside > 0)
              for (int c = 0; c < 3; ++c) p[c] = ToByte(p[c] + outside * (source[c] - p[c]));
            if (stage == TStage::SecondPass) break;
            [[fallthrough]];
          }
          case TStage::Tint: {
            const float alpha = at(l.TintAlpha, r.TintAlpha);
            if (alpha <= 0) break;
            for (int c = 0; c < 3; ++c)
              p[c] = ToByte(p[c] * (1 - alpha) + at(l.Tint[c], r.Tint[c]));
            break;
          }
        }
      }
    }
  }

  QImage& picture_;
  const TFinishLayers& in_;
  TLayerToSource map_;
  std::vector<TEditAt> edit_;
  std::vector<TBetween> columns_;
  std::vector<uint8_t> photo_;
  int top_ = 0;
};

}  // namespace

bool FinishAtSourceSize(QImage& picture, const TFinishLayers& in, const TLayerToSource& map,
                        const TDrawElementsOverRows& drawElements,
                        const TFinishProgress& progress) {
  if (picture.format() != QImage::Format_RGB888 || !in.Photo || !in.Paint || !in.Tint ||
      in.Width < 1 || in.Height < 1 || in.Width > TTiledLayer::Side ||
      in.Height > TTiledLayer::Side || map.Step < 1 ||
      picture.width() / map.Step != in.Width || picture.height() / map.Step != in.Height)
    return false;
  TFinisher finisher(picture, in, map);
  const auto draw = [&](int top, int rows, TElementGroup group) {
    return !drawElements || drawElements(picture, top, rows, group);
  };
  for (int top = 0; top < picture.height(); top += kFinishBandRows) {
    const int rows = std::min(kFinishBandRows, picture.height() - top);
    finisher.KeepPhoto(top, rows);
    finisher.Run(TStage::Paint, top, rows);
    if (in.StickersOnBody) {
      if (!draw(top, rows, TElementGroup::StickersAndInscriptions)) return false;
      finisher.Run(TStage::SecondPassAndTint, top, rows);
    } else {
      finisher.Run(TStage::SecondPass, top, rows);
      if (!draw(top, rows, TElementGroup::StickersAndInscriptions)) return false;
      finisher.Run(TStage::Tint, top, rows);
    }
    if (!draw(top, rows, TElementGroup::RimsAndCovers)) return false;
    if (progress && !progress(double(top + rows) / picture.height())) return false;
  }
  return true;
}
