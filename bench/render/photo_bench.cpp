// Preparing a 4096x3072 JPEG photo against decoding the same file alone, in the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <memory>

#include <jpeglib.h>

#include <QFile>
#include <vector>

#include "Photo.h"
#include "View.h"
#include "dbuff.h"

namespace {

// A camera-sized picture with smooth shading and fine detail, saved as an ordinary JPEG.
QString MakeJpeg(const QTemporaryDir& dir) {
  QImage img(4096, 3072, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      line[x] = qRgb((x / 16) & 255, (y / 12) & 255, ((x ^ y) & 63) + 96);
  }
  const QString path = dir.filePath("photo.jpg");
  img.save(path, "JPEG", 90);
  return path;
}

struct Fixture {
  Fixture() : path(MakeJpeg(dir)) {
    for (auto& l : layers) {
      l = std::make_unique<TBuffor_Rysowania>();
      l->Create(nullptr);
    }
  }
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<TBuffor_Rysowania> layers[5];
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_DecodeOnly(benchmark::State& state) {
  auto& f = Shared();
  for (auto _ : state) {
    QImageReader reader(f.path);
    QImage img = reader.read();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

// The decoding library alone, every scanline of the full-size picture into one row buffer: the
// least any decoder of the whole file can cost.
void BM_DecodeOnlyLibjpeg(benchmark::State& state) {
  auto& f = Shared();
  QFile file(f.path);
  file.open(QIODevice::ReadOnly);
  const QByteArray data = file.readAll();
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(size_t(info.output_width) * 3);
    JSAMPROW rows[1] = {row.data()};
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(row.data());
  }
}
BENCHMARK(BM_DecodeOnlyLibjpeg)->Unit(benchmark::kMillisecond);

void BM_DecodeShrinkMirror(benchmark::State& state) {
  auto& f = Shared();
  for (auto _ : state) {
    QImage bitmap;
    PreparePhoto(f.path, true, bitmap);
    benchmark::DoNotOptimize(bitmap.constBits());
  }
}
BENCHMARK(BM_DecodeShrinkMirror)->Unit(benchmark::kMillisecond);

// The same photo marked as turned a quarter clockwise (an Exif segment after the JFIF one): the
// reduced decode, then the turn.
void BM_DecodeShrinkMirrorTurned(benchmark::State& state) {
  auto& f = Shared();
  QFile file(f.path);
  file.open(QIODevice::ReadOnly);
  QByteArray data = file.readAll();
  const int jfifEnd = 4 + (uchar(data[4]) << 8 | uchar(data[5]));
  const QByteArray exif("\xFF\xE1\x00\x22" "Exif\0\0" "II*\0\x08\0\0\0"
                        "\x01\0" "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0" "\0\0\0\0",
                        36);
  data.insert(jfifEnd, exif);
  const QString turned = f.dir.filePath("turned.jpg");
  QFile out(turned);
  out.open(QIODevice::WriteOnly);
  out.write(data);
  out.close();
  for (auto _ : state) {
    QImage bitmap;
    PreparePhoto(turned, true, bitmap);
    if (bitmap.width() != 1536) state.SkipWithError("not turned");
    benchmark::DoNotOptimize(bitmap.constBits());
  }
}
BENCHMARK(BM_DecodeShrinkMirrorTurned)->Unit(benchmark::kMillisecond);

// Everything the photo opening does but the GPU uploads: decode, shrink, mirror, the five
// layers reset and loaded, and the fit.
void BM_OpenFotoWithoutGpu(benchmark::State& state) {
  auto& f = Shared();
  TViewState view;
  for (auto _ : state) {
    QImage bitmap;
    PreparePhoto(f.path, true, bitmap);
    LoadPhotoIntoLayers(bitmap, *f.layers[0], *f.layers[1], *f.layers[2], *f.layers[3],
                        *f.layers[4], 0);
    FitPhoto(view, bitmap.width(), bitmap.height());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenFotoWithoutGpu)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
