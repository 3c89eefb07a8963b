// Opening a 12-megapixel HEIC photo to its editing size against a JPEG of the same picture, and a
// 4000x3000 JPEG with a Display P3 profile (converted to sRGB) against the same file without it;
// all in the same run, so the ratios hold on a busy machine. The conversion alone is measured on a
// picture of the prepared size, in pixels a second.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>

#include "../../tests/common/PhotoSamples.h"
#include "ColourProfile.h"
#include "Photo.h"

namespace {

// Smooth shading with fine detail, like a photo: neither codec gets it for free.
QImage PhotoLike(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y) {
    uchar* line = img.scanLine(y);
    for (int x = 0; x < w; ++x) {
      line[3 * x] = uchar((x / 16) & 255);
      line[3 * x + 1] = uchar((y / 12) & 255);
      line[3 * x + 2] = uchar(((x ^ y) & 63) + 96);
    }
  }
  return img;
}

QByteArray Jpeg(const QImage& picture, const QByteArray& icc = {}) {
  QImage tagged = picture;
  if (!icc.isEmpty()) tagged.setColorSpace(QColorSpace::fromIccProfile(icc));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.write(tagged);
  return bytes;
}

struct TFiles {
  TFiles() {
    const QImage twelve = PhotoLike(4032, 3024);
    jpeg12 = Jpeg(twelve);
    heic12 = photo_samples::Heif(twelve, false, 1, {}, 80);
    const QImage camera = PhotoLike(4000, 3000);
    const QByteArray p3 = photo_samples::DisplayP3Profile();
    jpegPlain = Jpeg(camera);
    jpegP3 = Jpeg(camera, p3);
  }
  QByteArray jpeg12, heic12, jpegPlain, jpegP3;
};

const TFiles& Files() {
  static const TFiles files;
  return files;
}

void Prepare(benchmark::State& state, const QByteArray& bytes) {
  for (auto _ : state) {
    QImage bitmap;
    if (!PreparePhotoBytes(bytes, false, bitmap).Ok()) state.SkipWithError("refused");
    benchmark::DoNotOptimize(bitmap.constBits());
  }
}

void BM_OpenJpeg12Mp(benchmark::State& state) { Prepare(state, Files().jpeg12); }
void BM_OpenHeic12Mp(benchmark::State& state) { Prepare(state, Files().heic12); }
void BM_OpenJpeg4000x3000(benchmark::State& state) { Prepare(state, Files().jpegPlain); }
void BM_OpenJpeg4000x3000DisplayP3(benchmark::State& state) { Prepare(state, Files().jpegP3); }

// The conversion alone, on a prepared picture of the 4000x3000 photo's editing size.
void BM_ConvertDisplayP3ToSrgb2000x1500(benchmark::State& state) {
  const QImage prepared = PhotoLike(2000, 1500);
  const QByteArray p3 = photo_samples::DisplayP3Profile();
  for (auto _ : state) {
    state.PauseTiming();
    QImage picture = prepared.copy();
    state.ResumeTiming();
    ConvertToSrgb(picture, p3);
    benchmark::DoNotOptimize(picture.constBits());
  }
  state.SetItemsProcessed(state.iterations() * prepared.width() * prepared.height());
}

BENCHMARK(BM_ConvertDisplayP3ToSrgb2000x1500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJpeg12Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHeic12Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJpeg4000x3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenJpeg4000x3000DisplayP3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
