// Opening a 12-megapixel HEIC photo to its editing size against a JPEG of the same picture, and a
// 4000x3000 JPEG with a Display P3 profile (converted to sRGB) against the same file without it;
// all in the same run, so the ratios hold on a busy machine. The conversion alone is measured on a
// picture of the prepared size, in pixels a second. The HEIC's full decoding, checked and held to
// its budget in a child process, is measured against libheif's own decoding in this process; both
// in wall time, which counts the child's.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>

#include <libheif/heif.h>

#include "../../tests/common/PhotoSamples.h"
#include "ColourProfile.h"
#include "HeifDecode.h"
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

void BM_DecodeHeic12MpWithLibheifHere(benchmark::State& state) {
  const QByteArray& bytes = Files().heic12;
  for (auto _ : state) {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    heif_context_read_from_memory_without_copy(context, bytes.constData(), size_t(bytes.size()),
                                               nullptr);
    heif_context_get_primary_image_handle(context, &handle);
    if (!handle || heif_decode_image(handle, &image, heif_colorspace_RGB,
                                     heif_chroma_interleaved_RGB, nullptr)
                           .code != heif_error_Ok)
      state.SkipWithError("refused");
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
  }
}
void BM_DecodeHeic12MpBounded(benchmark::State& state) {
  const QByteArray& bytes = Files().heic12;
  for (auto _ : state) {
    const TDecodedPhoto decoded =
        DecodeHeifPhoto(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    if (decoded.Error != TPhotoError::None) state.SkipWithError("refused");
    benchmark::DoNotOptimize(decoded.Picture.constBits());
  }
}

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
BENCHMARK(BM_OpenHeic12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeHeic12MpWithLibheifHere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeHeic12MpBounded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenJpeg4000x3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenJpeg4000x3000DisplayP3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
