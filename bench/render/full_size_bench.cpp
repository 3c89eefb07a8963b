// The finished picture at a 4000x3000 photo's own size: the editor's save (the restyle laid over
// the photo band by band, paint over the body, tint, five elements drawn by GL region by region,
// the bands encoded into the JPEG file on a thread of their own), from the file's bytes and from
// the photo decoded ahead (as the editor keeps it), against decoding the same photo and encoding
// a picture of its size in one thread, and against two programs run in the same run when they
// are installed: libjpeg's `djpeg | cjpeg -quality 92 -sample 1x1` and libvips's recolouring
// `vips linear` (measuring only; nothing needs them). Also an 8000x6000 photo, with the process's
// peak memory, and how often a long save reports progress and how soon it ends on Cancel. Run
// under an X server.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <cmath>
#include <memory>

#include "TexturedPhoto.h"
#include "Capture.h"
#include "FinishedPicture.h"
#include "FullSizeSave.h"
#include "BenchPanel.h"
#include "GLFuncs.h"
#include "PictureFile.h"
#include "Photo.h"
#include "QuadCorners.h"
#include "QuadGeometry.h"

namespace {

// Builds a synthetic JPEG and a restyle for it, then times the path from the compressed bytes to
// the finished JPEG. Make fills the shared scene outside the timed loops and keeps it until
// another size is asked for. FinishAndEncode decodes the source at full size, has the layers and
// elements laid over it through two callbacks, and encodes the result. Layers and element corners
// are in the pixels of the prepared picture, and the map from LayerToSource carries them to the
// source's pixels. Textures need the panel's GL context, so main creates the panel before any
// benchmark runs.
struct TScene {
  TGLPanel* panel = nullptr;
  std::unique_ptr<TTiledLayer> photo, paint, tint;
  TPhotoSource source;
  std::vector<std::pair<uint32_t, QuadCorners>> elements;
  QSize made;
};

TScene* g_scene = nullptr;

// A photo of the size as a JPEG, restyled at the editing size: the body painted as the brush
// paints, a tinted window and five elements.
void Make(TScene& s, QSize size) {
  // A default QSize is invalid and equals no requested size, so the first call always builds.
  if (s.made == size) return;
  s.made = size;
  const QImage picture = textured_photo::Make(size.width(), size.height());
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG", 92);
  s.source = TPhotoSource{buffer.data(), false, size};
  QImage prepared;
  PreparePhotoBytes(s.source.Bytes, false, prepared);
  // From here on, sizes are those of the prepared picture, which need not be those of the JPEG.
  const int w = prepared.width(), h = prepared.height();
  for (auto* l : {&s.photo, &s.paint, &s.tint}) *l = std::make_unique<TTiledLayer>();
  s.photo->LoadFromBitmap(prepared);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // An ellipse centred at 50% of the width and 60% of the height, with radii of 38% and 22%; r
      // is 1 on its rim.
      const float dx = (x - 0.5f * w) / (0.38f * w), dy = (y - 0.6f * h) / (0.22f * h);
      const float r = std::sqrt(dx * dx + dy * dy);
      uint8_t* p = s.photo->Pixel(x, y);
      // Full coverage up to r = 0.975, then a linear fall to 0 at the rim. At r = 0.9875 the ramp
      // gives 0.5, so coverage is 127 and the photo's alpha 128; the two always add up to 255.
      const auto coverage = uint8_t(r < 1 ? std::min((1 - r) * 40.0f, 1.0f) * 255 : 0);
      p[3] = uint8_t(255 - coverage);
      uint8_t* paint = s.paint->Pixel(x, y);
      const int grey = (p[0] + p[1] + p[2]) / 3;
      // The shift keeps the photo's shading in the paint: a grey of 100 becomes 170, 60, 40.
      // Clamping stops dark or bright pixels from wrapping round in 8 bits.
      paint[0] = uint8_t(std::clamp(grey + 70, 0, 255));
      paint[1] = uint8_t(std::clamp(grey - 40, 0, 255));
      paint[2] = uint8_t(std::clamp(grey - 60, 0, 255));
      paint[3] = coverage;
      if (y > h / 3 && y < h / 2 && x > w / 3 && x < 2 * w / 3) s.tint->Pixel(x, y)[3] = 200;
    }
  s.photo->Width = w, s.photo->Height = h;
  MakeCurrentGL();
  QImage art(512, 512, QImage::Format_ARGB32);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const int d = (x - 256) * (x - 256) + (y - 256) * (y - 256);
      art.setPixel(x, y, d < 250 * 250 ? qRgba((x * 7) & 255, (y * 5) & 255, 200, 255) : 0);
    }
  // The texture names are held only in this list, so they are deleted before it is cleared;
  // otherwise each change of size would leak five textures.
  for (const auto& [tex, corners] : s.elements) {
    GLuint t = tex;
    glDeleteTextures(1, &t);
  }
  s.elements.clear();
  for (int i = 0; i < 5; ++i) {
    // For a width of 1000 the squares are 120 wide and start at 100, 260, 420, 580 and 740, so
    // they never overlap. Every second one sits 5% of the height further along y.
    const float x0 = w * (0.1f + 0.16f * i), y0 = h * (0.55f + 0.05f * (i % 2)), side = w * 0.12f;
    QuadCorners c{};
    c.c[0] = {x0, y0 + side, 0, 0};
    c.c[1] = {x0 + side, y0 + side, 1, 0};
    c.c[2] = {x0 + side, y0, 1, 1};
    c.c[3] = {x0, y0, 0, 1};
    s.elements.emplace_back(TextureFromGraphic(art, true), c);
  }
}

QTemporaryDir& Folder() {
  static QTemporaryDir folder;
  return folder;
}

// The editor's save of the picture into out.jpg, the photo given decoded at its own size.
bool SaveFinished(TScene& s, const QImage& full) {
  const TLayerToSource map = LayerToSource(s.source);
  TFinishLayers layers{s.photo.get(), s.paint.get(), s.tint.get(), s.photo->Width,
                       s.photo->Height, 1.0f, 0.7f, true};
  const QSize size = full.size();
  // Rims and covers: every element's box within the band, drawn as the frame draws them.
  const auto draw = [&](QImage& band, int top, int rows, TElementGroup group) {
    if (group != TElementGroup::RimsAndCovers) return true;
    for (const auto& [texture, corners] : s.elements) {
      const TCornerBounds b = CornersBounds(corners, float(map.Step), map.OffsetX, map.OffsetY);
      const QRect region = QRectF(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom)).toAlignedRect() &
                           QRect(0, top, size.width(), rows);
      if (region.isEmpty()) continue;
      const bool drawn = DrawOverPicture(band, region.translated(0, -top), [&, t = texture, c = corners] {
        DrawTexturedCorners(t, c, float(map.Step), map.OffsetX - region.left(),
                            map.OffsetY - region.top(), region.width(), region.height(), 255,
                            255, 255, 255);
      });
      if (!drawn) return false;
    }
    return true;
  };
  const auto covers = [&](int top, int rows, TElementGroup group) {
    if (group != TElementGroup::RimsAndCovers) return false;
    for (const auto& [texture, corners] : s.elements) {
      const TCornerBounds b = CornersBounds(corners, float(map.Step), map.OffsetX, map.OffsetY);
      if (b.Bottom >= top && b.Top < top + rows) return true;
    }
    return false;
  };
  return SaveAtSourceSize(full, layers, map, draw, covers, Folder().filePath("out.jpg"),
                          TPictureFormat::Jpeg, {})
             .Result == TFullSizeSaveResult::Done;
}

void BM_DecodeAndEncode(benchmark::State& state) {
  Make(*g_scene, QSize(int(state.range(0)), int(state.range(1))));
  for (auto _ : state) {
    QImage decoded;
    DecodePhotoBytes(g_scene->source.Bytes, decoded);
    benchmark::DoNotOptimize(EncodePicture(decoded, TPictureFormat::Jpeg));
  }
}
BENCHMARK(BM_DecodeAndEncode)->Args({4000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime();

// The photo as a file, for the programs.
QString PhotoFile(TScene& s) {
  const QString path = Folder().filePath("in.jpg");
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(s.source.Bytes);
  return path;
}

void RunCommand(benchmark::State& state, const char* program, const QString& command) {
  Make(*g_scene, QSize(int(state.range(0)), int(state.range(1))));
  if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
    state.SkipWithError("not installed");
    return;
  }
  const QString in = PhotoFile(*g_scene);
  const QByteArray line = command.arg(in, Folder().filePath("program.jpg")).toLocal8Bit();
  for (auto _ : state)
    if (std::system(line.constData()) != 0) state.SkipWithError("the command failed");
}

// libjpeg's own programs: decode, and encode as the editor saves (quality 92, colour at full
// resolution); the two run at the same time through the pipe.
void BM_DjpegCjpeg(benchmark::State& state) {
  RunCommand(state, "cjpeg", "djpeg '%1' | cjpeg -quality 92 -sample 1x1 > '%2'");
}
BENCHMARK(BM_DjpegCjpeg)->Args({4000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime();

// libvips decoding, recolouring every pixel and encoding the same photo.
void BM_VipsLinear(benchmark::State& state) {
  RunCommand(state, "vips",
             "vips linear '%1' '%2[Q=92,no_subsample]' \"1.3 0.8 0.8\" \"0 0 0\" --uchar");
}
BENCHMARK(BM_VipsLinear)->Args({4000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime();

// The first save of a photo: decoded here, then finished and written.
void BM_SaveAtFullSize(benchmark::State& state) {
  Make(*g_scene, QSize(int(state.range(0)), int(state.range(1))));
  for (auto _ : state) {
    QImage full;
    if (!DecodePhotoSource(g_scene->source, full).Ok() || !SaveFinished(*g_scene, full))
      state.SkipWithError("the picture failed");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_SaveAtFullSize)->Args({4000, 3000})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->UseRealTime();

// The way saves went before the bands were streamed: the whole picture finished in place, then
// encoded in memory and written; the same pixels and bytes.
void BM_SaveFinishedWhole(benchmark::State& state) {
  Make(*g_scene, QSize(int(state.range(0)), int(state.range(1))));
  TScene& s = *g_scene;
  const TLayerToSource map = LayerToSource(s.source);
  TFinishLayers layers{s.photo.get(), s.paint.get(), s.tint.get(), s.photo->Width,
                       s.photo->Height, 1.0f, 0.7f, true};
  for (auto _ : state) {
    QImage full;
    if (!DecodePhotoSource(s.source, full).Ok() || !FinishAtSourceSize(full, layers, map, {}) ||
        SavePicture(full, Folder().filePath("whole.jpg"), TPictureFormat::Jpeg) != TSaveFailure::None)
      state.SkipWithError("the picture failed");
  }
}
BENCHMARK(BM_SaveFinishedWhole)->Args({4000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime();

// A save as the editor makes it: the photo decoded at its own size in the background since the
// finishing mode was entered, so the save finishes and writes.
void BM_SaveAtFullSizeDecodedAhead(benchmark::State& state) {
  Make(*g_scene, QSize(int(state.range(0)), int(state.range(1))));
  TFullSizePhoto ahead;
  ahead.Prepare(g_scene->source);
  if (!ahead.Wait(g_scene->source, std::chrono::seconds(60)) || !ahead.Status(g_scene->source).Ok()) {
    state.SkipWithError("the photo did not decode");
    return;
  }
  const QImage full = ahead.Picture(g_scene->source);
  for (auto _ : state)
    if (!SaveFinished(*g_scene, full)) state.SkipWithError("the picture failed");
}
BENCHMARK(BM_SaveAtFullSizeDecodedAhead)->Args({4000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime();

// The progress of a long save and its cancel: a PNG (the slowest format to encode) of the photo,
// its longest gap between two progress reports, and the time from a Cancel answered at 40% of the
// rows until the save has returned (its file gone).
void BM_ProgressAndCancel(benchmark::State& state) {
  Make(*g_scene, QSize(int(state.range(0)), int(state.range(1))));
  TScene& s = *g_scene;
  QImage full;
  if (!DecodePhotoSource(s.source, full).Ok()) {
    state.SkipWithError("the photo did not decode");
    return;
  }
  const TLayerToSource map = LayerToSource(s.source);
  const TFinishLayers layers{s.photo.get(), s.paint.get(), s.tint.get(), s.photo->Width,
                             s.photo->Height, 1.0f, 0.7f, true};
  double longestGap = 0, cancelReturn = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, cancelledAt = -1;
    const auto outcome = SaveAtSourceSize(
        full, layers, map, {}, {}, Folder().filePath("long.png"), TPictureFormat::Png,
        [&](double done) {
          const qint64 now = clock.nsecsElapsed();
          longestGap = std::max(longestGap, double(now - last) / 1e6);
          last = now;
          if (done < 0.4) return true;
          cancelledAt = now;
          return false;
        });
    if (outcome.Result != TFullSizeSaveResult::Cancelled) state.SkipWithError("not cancelled");
    cancelReturn = std::max(cancelReturn, double(clock.nsecsElapsed() - cancelledAt) / 1e6);
  }
  state.counters["longest_gap_ms"] = longestGap;
  state.counters["cancel_return_ms"] = cancelReturn;
}
BENCHMARK(BM_ProgressAndCancel)->Args({4000, 3000})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TScene scene;
  g_scene = &scene;
  scene.panel = ShowBenchPanel();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // GL resources are released while the panel still exists.
  ReleaseGL();
  delete scene.panel;
  return 0;
}
