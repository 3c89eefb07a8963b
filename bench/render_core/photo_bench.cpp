// Preparing a 4096x3072 JPEG photo against decoding the same file alone, in the same run; and
// PNG and BMP photos prepared row by row against Qt's reader followed by the shrink.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <memory>

#include <jpeglib.h>
#include <png.h>

#include <QFile>
#include <algorithm>
#include <vector>

#include "Photo.h"
#include "View.h"
#include "TiledLayer.h"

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
      l = std::make_unique<TTiledLayer>();
      l->Create(nullptr);
    }
  }
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<TTiledLayer> layers[5];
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
void BM_OpenPhotoWithoutGpu(benchmark::State& state) {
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
BENCHMARK(BM_OpenPhotoWithoutGpu)->Unit(benchmark::kMillisecond);

// PNG files in memory: 10000x10000 black pixels (under 300 KB, 300 MB once decoded; beyond what
// Qt's reader allocates under its default limit, so only the row-by-row path reads it) and a
// 4000x3000 picture with gradients and noise, as a photo saved as PNG.
QByteArray PngBytes(int w, int h, bool photoLike) {
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, size_t n) {
        static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(d),
                                                            qsizetype(n));
      },
      [](png_structp) {});
  if (!photoLike) png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, 0, 0, 0);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(w) * 3);
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    if (photoLike) {
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 28) - 8;
        row[3 * size_t(x)] = png_byte(std::clamp(x * 255 / w + noise, 0, 255));
        row[3 * size_t(x) + 1] = png_byte(std::clamp(y * 255 / h + noise, 0, 255));
        row[3 * size_t(x) + 2] = png_byte(std::clamp(((x + y) / 23) % 256 + noise, 0, 255));
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

const QByteArray& ZeroPng() {
  static const QByteArray bytes = PngBytes(10000, 10000, false);
  return bytes;
}

const QByteArray& PhotoPng() {
  static const QByteArray bytes = PngBytes(4000, 3000, true);
  return bytes;
}

// The same 4000x3000 picture as a 24-bit BMP (36 MB).
const QByteArray& PhotoBmp() {
  static const QByteArray bytes = [] {
    QImage img(4000, 3000, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < img.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 28) - 8;
        line[x] = qRgb(std::clamp(x * 255 / 4000 + noise, 0, 255),
                       std::clamp(y * 255 / 3000 + noise, 0, 255), ((x + y) / 23) % 256);
      }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    return out;
  }();
  return bytes;
}

template <const QByteArray& (*Bytes)(), bool kRowByRow>
void BM_PrepareInMemory(benchmark::State& state) {
  const QByteArray& bytes = Bytes();
  state.counters["file_kb"] = double(bytes.size()) / 1024;
  for (auto _ : state) {
    QImage bitmap;
    const TPhotoStatus status = kRowByRow ? PreparePhotoBytes(bytes, true, bitmap)
                                          : PreparePhotoBytesWithQt(bytes, true, bitmap);
    if (!status.Ok()) state.SkipWithError("not prepared");
    benchmark::DoNotOptimize(bitmap.constBits());
  }
}
BENCHMARK(BM_PrepareInMemory<ZeroPng, true>)->Name("BM_PreparePngZeros/RowByRow")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareInMemory<PhotoPng, true>)->Name("BM_PreparePngPhoto/RowByRow")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareInMemory<PhotoPng, false>)->Name("BM_PreparePngPhoto/Qt")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareInMemory<PhotoBmp, true>)->Name("BM_PrepareBmpPhoto/RowByRow")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareInMemory<PhotoBmp, false>)->Name("BM_PrepareBmpPhoto/Qt")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
