// The finished picture at a 4000x3000 photo's own size: decoding it, laying a restyle over it
// (paint over the body, tint, five elements drawn by GL region by region) and encoding it as JPEG,
// against decoding the same photo and encoding a picture of its size, in the same run. Also the
// same for an 8000x6000 photo, with the process's peak memory. Run under an X server.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <cmath>
#include <memory>

#include "TexturedPhoto.h"
#include "Capture.h"
#include "FinishedPicture.h"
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

// Returns false if decoding, finishing or encoding fails; an empty result from EncodePicture
// counts as failure.
bool FinishAndEncode(TScene& s) {
  QImage full;
  if (!DecodePhotoSource(s.source, full).Ok()) return false;
  const TLayerToSource map = LayerToSource(s.source);
  TFinishLayers layers{s.photo.get(), s.paint.get(), s.tint.get(), s.photo->Width,
                       s.photo->Height, 1.0f, 0.7f, true};
  // Draws the elements that fall within the rows from top to top + rows. Groups without elements
  // return true, since having nothing to draw is not a failure.
  const auto draw = [&](QImage& picture, int top, int rows, TElementGroup group) {
    // Rims and covers: every element's box within the band, drawn as the frame draws them.
    if (group != TElementGroup::RimsAndCovers) return true;
    for (const auto& [texture, corners] : s.elements) {
      const TCornerBounds b = CornersBounds(corners, float(map.Step), map.OffsetX, map.OffsetY);
      // Rounded outwards to whole pixels, so partly covered edges stay inside, then cut to the
      // band. An element crossing two bands is drawn in part in each.
      const QRect region = QRectF(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom)).toAlignedRect() &
                           QRect(0, top, picture.width(), rows);
      if (region.isEmpty()) continue;
      // Drawing happens in the region's own coordinates, so its left and top are taken off the
      // offsets. The texture and corners are captured as copies because C++17 lambdas cannot
      // capture structured bindings directly.
      const bool drawn = DrawOverPicture(picture, region, [&, t = texture, c = corners] {
        DrawTexturedCorners(t, c, float(map.Step), map.OffsetX - region.left(),
                            map.OffsetY - region.top(), region.width(), region.height(), 255,
                            255, 255, 255);
      });
      if (!drawn) return false;
    }
    return true;
  };
  // Tells whether an element's box touches the band, using the same bounds as draw. It may say yes
  // too often but must not miss one: a box from 100 to 200 counts for a band starting at 200,
  // where draw then finds an empty region.
  const auto covers = [&](int top, int rows, TElementGroup group) {
    if (group != TElementGroup::RimsAndCovers) return false;
    for (const auto& [texture, corners] : s.elements) {
      const TCornerBounds b = CornersBounds(corners, float(map.Step), map.OffsetX, map.OffsetY);
      if (b.Bottom >= top && b.Top < top + rows) return true;
    }
    return false;
  };
  if (!FinishAtSourceSize(full, layers, map, draw, covers)) return false;
  return !EncodePicture(full, TPictureFormat::Jpeg).isEmpty();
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

void BM_SaveAtFullSize(benchmark::State& state) {
  Make(*g_scene, QSize(int(state.range(0)), int(state.range(1))));
  for (auto _ : state)
    if (!FinishAndEncode(*g_scene)) state.SkipWithError("the picture failed");
  // On Linux ru_maxrss is in kilobytes and is the peak of the whole process so far, including Make
  // and earlier benchmarks. It never falls, so the smaller size is registered first.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_SaveAtFullSize)->Args({4000, 3000})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->UseRealTime();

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
