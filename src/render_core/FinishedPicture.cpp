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

// The window of the paint's local line over grey: (2 kSlopeRadius + 1) pixels square.
constexpr int kSlopeRadius = 2;
// The variance (in grey levels squared) below which the prior slope of 1 takes over.
constexpr float kSlopePrior = 4.0f;
// The sums the line is fitted from, per pixel: weight, and weighted grey, grey squared, paint
// and grey times paint, the grey centred on mid-grey so the sums stay small and exact in floats.
enum { kSumW, kSumG, kSumGG, kSumP, kSumGP = kSumP + 3, kSums = kSumGP + 3 };

// Rows first ... last of the edit, each in.Width long, into out. The paint's local line over
// grey is fitted by least squares over the window, weighted by the paint's coverage. Where the
// grey hardly varies the slope leans towards 1 (the paint follows the photo's light), so fine
// grain the layer could not show still comes through at full size.
void EditRows(const TFinishLayers& in, int first, int last, TEditAt* out) {
  const int w = in.Width, r = kSlopeRadius;
  const int top = std::max(0, first - r), bottom = std::min(in.Height - 1, last + r);
  // Each row's sums along x over the window, then down the rows for each output row.
  std::vector<float> across(size_t(bottom - top + 1) * w * kSums);
  std::vector<uint8_t> painted(size_t(bottom - top + 1), 0);  // rows with any paint
  std::vector<float> raw(size_t(w) * kSums);
  for (int y = top; y <= bottom; ++y) {
    std::fill(raw.begin(), raw.end(), 0.0f);
    bool any = false;
    for (int x = 0; x < w; ++x) {
      const uint8_t* paint = in.Paint->Pixel(x, y);
      if (paint[3] == 0) continue;
      any = true;
      float* v = &raw[size_t(x) * kSums];
      const float weight = paint[3] * (1.0f / 255.0f);
      const float g = Grey(in.Photo->Pixel(x, y)) - 128.0f;
      v[kSumW] = weight;
      v[kSumG] = weight * g;
      v[kSumGG] = weight * g * g;
      for (int c = 0; c < 3; ++c) {
        v[kSumP + c] = weight * paint[c];
        v[kSumGP + c] = weight * g * paint[c];
      }
    }
    float* row = &across[size_t(y - top) * w * kSums];
    if (!any) continue;  // already zero
    painted[size_t(y - top)] = 1;
    float sum[kSums] = {};
    for (int x = 0; x < std::min(r, w); ++x)
      for (int k = 0; k < kSums; ++k) sum[k] += raw[size_t(x) * kSums + k];
    for (int x = 0; x < w; ++x) {
      if (x + r < w)
        for (int k = 0; k < kSums; ++k) sum[k] += raw[size_t(x + r) * kSums + k];
      if (x - r - 1 >= 0)
        for (int k = 0; k < kSums; ++k) sum[k] -= raw[size_t(x - r - 1) * kSums + k];
      std::memcpy(row + size_t(x) * kSums, sum, sizeof sum);
    }
  }
  const float paintOpacity = OpacityAlpha(in.PaintOpacity) * (1.0f / 255.0f);
  const float tintOpacity = OpacityAlpha(in.TintOpacity) * (1.0f / 255.0f);
  std::vector<float> window(size_t(w) * kSums);
  for (int j = first; j <= last; ++j) {
    std::fill(window.begin(), window.end(), 0.0f);
    for (int y = std::max(top, j - r); y <= std::min(bottom, j + r); ++y) {
      if (!painted[size_t(y - top)]) continue;
      const float* row = &across[size_t(y - top) * w * kSums];
      for (size_t i = 0; i < window.size(); ++i) window[i] += row[i];
    }
    TEditAt* edit = out + size_t(j - first) * w;
    for (int x = 0; x < w; ++x) {
      TEditAt& e = edit[x];
      const uint8_t* photo = in.Photo->Pixel(x, j);
      const uint8_t* paint = in.Paint->Pixel(x, j);
      const uint8_t* tint = in.Tint->Pixel(x, j);
      e.PaintAlpha = paint[3] * (1.0f / 255.0f) * paintOpacity;
      if (e.PaintAlpha > 0) {
        const float* s = &window[size_t(x) * kSums];
        const float g = Grey(photo);
        const float mg = s[kSumG] / s[kSumW];
        const float var = std::max(s[kSumGG] / s[kSumW] - mg * mg, 0.0f);
        for (int c = 0; c < 3; ++c) {
          const float cov = s[kSumGP + c] / s[kSumW] - mg * (s[kSumP + c] / s[kSumW]);
          const float slope = std::clamp((cov + kSlopePrior) / (var + kSlopePrior), 0.0f, 3.0f);
          e.PaintSlope[c] = e.PaintAlpha * slope;
          e.PaintBase[c] = e.PaintAlpha * (paint[c] - slope * g);
        }
      } else {
        for (int c = 0; c < 3; ++c) e.PaintSlope[c] = e.PaintBase[c] = 0;
      }
      e.BodyOutside = photo[3] * (1.0f / 255.0f);
      e.TintAlpha = tint[3] * (1.0f / 255.0f) * tintOpacity;
      for (int c = 0; c < 3; ++c) e.Tint[c] = e.TintAlpha * tint[c];
    }
  }
}

// Runs work(first, count) over [0, count) split between the processor's cores.
template <typename TWork>
void InParallel(int count, const TWork& work) {
  const int workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  const int per = (count + workers - 1) / workers;
  std::vector<std::thread> threads;
  for (int k = 1; k < workers && k * per < count; ++k)
    threads.emplace_back([&work, k, per, count] { work(k * per, std::min(per, count - k * per)); });
  work(0, std::min(per, count));
  for (std::thread& t : threads) t.join();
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

// The stages between the element groups: flags, run in this order over a pixel.
enum TStages : unsigned { kPaint = 1, kSecondPass = 2, kTint = 4 };

// A pixel the edit leaves as the photo: no paint, outside the body, no tint.
bool PlainPhoto(const TEditAt& e) {
  return e.PaintAlpha <= 0 && e.BodyOutside >= 1 && e.TintAlpha <= 0;
}

class TFinisher {
 public:
  TFinisher(const QImage& photo, const TFinishLayers& in, const TLayerToSource& map)
      : photo_(photo), in_(in), map_(map) {
    columns_.resize(size_t(photo.width()));
    for (int x = 0; x < photo.width(); ++x)
      columns_[size_t(x)] = Between(x, map.Step, map.OffsetX, in.Width);
  }

  // Starts a band in band (its row 0 is picture row top): the photo's rows, and the edit at the
  // layer rows the band reads, with the span of each row that is more than the plain photo. The
  // photo itself stays as it is for the second pass.
  void StartBand(QImage& band, int top, int rows) {
    const size_t rowBytes = size_t(photo_.width()) * 3;
    band_ = &band;
    for (int r = 0; r < rows; ++r)
      std::memcpy(band.scanLine(r), photo_.constScanLine(top + r), rowBytes);
    top_ = top;
    editFirst_ = Between(top, map_.Step, map_.OffsetY, in_.Height).First;
    const int editLast = Between(top + rows - 1, map_.Step, map_.OffsetY, in_.Height).Second;
    const int editRows = editLast - editFirst_ + 1;
    edit_.resize(size_t(editRows) * in_.Width);
    spans_.assign(size_t(editRows), {in_.Width, -1});
    InParallel(editRows, [this](int from, int count) {
      EditRows(in_, editFirst_ + from, editFirst_ + from + count - 1,
               edit_.data() + size_t(from) * in_.Width);
      for (int j = from; j < from + count; ++j) {
        const TEditAt* row = &edit_[size_t(j) * in_.Width];
        int lo = 0, hi = in_.Width - 1;
        while (lo <= hi && PlainPhoto(row[lo])) ++lo;
        while (hi >= lo && PlainPhoto(row[hi])) --hi;
        spans_[size_t(j)] = {lo, hi};
      }
    });
  }

  // everywhere: elements were drawn over the band, so pixels of the plain photo are passed too
  // (the second pass hides what lies outside the body).
  void Run(unsigned stages, int top, int rows, bool everywhere) {
    InParallel(rows, [=, this](int from, int count) {
      RunRows(stages, top + from, count, everywhere);
    });
  }

 private:
  void RunRows(unsigned stages, int top, int rows, bool everywhere) {
    const int width = photo_.width();
    std::vector<TEditAt> row(size_t(in_.Width));
    for (int y = top; y < top + rows; ++y) {
      const TBetween v = Between(y, map_.Step, map_.OffsetY, in_.Height);
      const auto [loA, hiA] = spans_[size_t(v.First - editFirst_)];
      const auto [loB, hiB] = spans_[size_t(v.Second - editFirst_)];
      // The layer columns that matter, and the picture columns between them.
      int lo = std::max(std::min(loA, loB) - 1, 0), hi = std::min(std::max(hiA, hiB) + 1, in_.Width - 1);
      if (everywhere) lo = 0, hi = in_.Width - 1;
      if (lo > hi) continue;
      const TEditAt* a = &edit_[size_t(v.First - editFirst_) * in_.Width];
      const TEditAt* b = &edit_[size_t(v.Second - editFirst_) * in_.Width];
      // One more on each side: the picture columns between lo and hi read their neighbours.
      for (int x = std::max(lo - 1, 0); x <= std::min(hi + 1, in_.Width - 1); ++x) {
        const float* fa = &a[x].PaintAlpha;
        const float* fb = &b[x].PaintAlpha;
        float* out = &row[size_t(x)].PaintAlpha;
        for (int k = 0; k < kEditValues; ++k) out[k] = fa[k] + v.Weight * (fb[k] - fa[k]);
      }
      const int left = everywhere || lo == 0 ? 0 : std::max(int(std::floor(map_.Step * (lo + 0.5f) + map_.OffsetX)), 0);
      const int right = everywhere || hi == in_.Width - 1
                            ? width - 1
                            : std::min(int(std::ceil(map_.Step * (hi + 0.5f) + map_.OffsetX)), width - 1);
      uint8_t* line = band_->scanLine(y - top_);
      const uint8_t* photo = photo_.constScanLine(y);
      for (int x = left; x <= right; ++x) {
        const TBetween& h = columns_[size_t(x)];
        const TEditAt& l = row[size_t(h.First)];
        const TEditAt& r = row[size_t(h.Second)];
        const float t = h.Weight;
        const auto at = [t](float first, float second) { return first + t * (second - first); };
        uint8_t* p = line + 3 * x;
        const uint8_t* source = photo + 3 * x;
        if (stages & kPaint) {
          const float alpha = at(l.PaintAlpha, r.PaintAlpha);
          if (alpha > 0) {
            const float g = Grey(source);
            for (int c = 0; c < 3; ++c)
              p[c] = ToByte(source[c] * (1 - alpha) + at(l.PaintSlope[c], r.PaintSlope[c]) * g +
                            at(l.PaintBase[c], r.PaintBase[c]));
          }
        }
        if (stages & kSecondPass) {
          const float outside = at(l.BodyOutside, r.BodyOutside);
          if (outside > 0)
            for (int c = 0; c < 3; ++c) p[c] = ToByte(p[c] + outside * (source[c] - p[c]));
        }
        if (stages & kTint) {
          const float alpha = at(l.TintAlpha, r.TintAlpha);
          if (alpha > 0)
            for (int c = 0; c < 3; ++c) p[c] = ToByte(p[c] * (1 - alpha) + at(l.Tint[c], r.Tint[c]));
        }
      }
    }
  }

  const QImage& photo_;
  QImage* band_ = nullptr;
  const TFinishLayers& in_;
  TLayerToSource map_;
  std::vector<TEditAt> edit_;
  std::vector<TBetween> columns_;
  std::vector<std::pair<int, int>> spans_;  // per edit row: first and last column not plain
  int top_ = 0;
  int editFirst_ = 0;
};

}  // namespace

bool FinishBandsAtSourceSize(const QImage& photo, const TFinishLayers& in,
                             const TLayerToSource& map, const TDrawElementsOverRows& drawElements,
                             const TElementsCoverRows& elementsCover, const TBandFlow& flow) {
  if (photo.format() != QImage::Format_RGB888 || !in.Photo || !in.Paint || !in.Tint ||
      in.Width < 1 || in.Height < 1 || in.Width > TTiledLayer::Side ||
      in.Height > TTiledLayer::Side || map.Step < 1 ||
      photo.width() / map.Step != in.Width || photo.height() / map.Step != in.Height ||
      !flow.Next || !flow.Done)
    return false;
  TFinisher finisher(photo, in, map);
  const auto covers = [&](int top, int rows, TElementGroup group) {
    return !elementsCover || elementsCover(top, rows, group);
  };
  constexpr TElementGroup kStickers = TElementGroup::StickersAndInscriptions;
  for (int top = 0; top < photo.height(); top += kFinishBandRows) {
    const int rows = std::min(kFinishBandRows, photo.height() - top);
    QImage* band = flow.Next();
    if (!band) return false;
    if (band->format() != QImage::Format_RGB888 || band->width() != photo.width() ||
        band->height() < rows)
      return false;
    const auto draw = [&](TElementGroup group) {
      return !drawElements || drawElements(*band, top, rows, group);
    };
    finisher.StartBand(*band, top, rows);
    if (!covers(top, rows, kStickers)) {
      finisher.Run(kPaint | kSecondPass | kTint, top, rows, false);
    } else if (in.StickersOnBody) {
      finisher.Run(kPaint, top, rows, false);
      if (!draw(kStickers)) return false;
      finisher.Run(kSecondPass | kTint, top, rows, true);
    } else {
      finisher.Run(kPaint | kSecondPass, top, rows, false);
      if (!draw(kStickers)) return false;
      finisher.Run(kTint, top, rows, false);
    }
    if (covers(top, rows, TElementGroup::RimsAndCovers) && !draw(TElementGroup::RimsAndCovers))
      return false;
    if (!flow.Done(*band, top, rows)) return false;
  }
  return true;
}

bool FinishAtSourceSize(QImage& picture, const TFinishLayers& in, const TLayerToSource& map,
                        const TDrawElementsOverRows& drawElements,
                        const TElementsCoverRows& elementsCover,
                        const TFinishProgress& progress) {
  if (picture.format() != QImage::Format_RGB888) return false;
  // The photo's rows are read as they were while the finished ones are written over them.
  const QImage photo = picture;
  QImage band(picture.width(), std::min(kFinishBandRows, picture.height()), QImage::Format_RGB888);
  if (band.isNull()) return false;
  TBandFlow flow;
  flow.Next = [&band] { return &band; };
  flow.Done = [&](QImage& finished, int top, int rows) {
    const size_t rowBytes = size_t(picture.width()) * 3;
    for (int r = 0; r < rows; ++r)
      std::memcpy(picture.scanLine(top + r), finished.constScanLine(r), rowBytes);
    return !progress || progress(double(top + rows) / picture.height());
  };
  return FinishBandsAtSourceSize(photo, in, map, drawElements, elementsCover, flow);
}
