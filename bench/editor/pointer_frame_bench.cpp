// Frames under the pointer: a 2048x1536 photo at the fit scale, the body marked, 20 elements in
// the photo's light (5 rims, 5 covers, 5 stickers, 5 inscriptions). Against the frame of the
// bare photo (BM_BarePhoto), in one run:
//   BM_StrokeFrame: a dab of paint lands on the paint layer before every frame, as a brush
//   stroke's moves do;
//   BM_DragFrame: one element moves by a few pixels before every frame, as a drag does.
// Arg 0 draws each frame whole, as frames were drawn before the cache; arg 1 as the editor draws
// them now, from the cache of the still part plus that part drawn anew where the move changed it.
// Run under an X server; each measurement ends with glFinish so the driver's deferred drawing is
// included.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchPanel.h"
#include "EditSession.h"
#include "ElementDraw.h"
#include "ElementLight.h"
#include "ElementLightDraw.h"
#include "Elements.h"
#include "Frame.h"
#include "GLFuncs.h"

namespace {

constexpr int kPhotoWidth = 2048, kPhotoHeight = 1536;

struct Scene {
  TGLPanel* panel = nullptr;
  TGLTileSink sink;
  std::unique_ptr<TTiledLayer> layers[5];
  TFrameInputs in;
  std::vector<TPlacedElement> elements;
  TElementLightGL light;
  TEditSession session;
  TFrameCache cache;
  uint64_t key = 1;
};

Scene* g_scene = nullptr;

QImage Picture(const char* relative) {
  return QImage(QStringLiteral(CARSTYLER_SOURCE_DIR "/") + QLatin1String(relative))
      .convertToFormat(QImage::Format_ARGB32);
}

// Element i of 20: kind i % 4, a turned quad of 190 to 400 photo pixels on a grid.
TPlacedElement Spread(int i, uint32_t texture) {
  TPlacedElement e;
  e.Present = 1;
  e.Category = i % 4;
  e.Texture = e.GrayTexture = texture;
  e.Opacity = 255;
  e.Color.Color = i % 3 == 0 ? 0xFFFFFFu : 0x3050E0u;
  const float cx = 260 + (i % 5) * 380.0f, cy = 240 + (i / 5) * 350.0f, r = 95 + (i * 11) % 110;
  const float a = i * 0.3f;
  const float st[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    const float phi = a + 0.785f + k * 1.5708f;
    e.Corners.c[k] = {cx + r * std::cos(phi), cy + r * std::sin(phi), st[k][0], st[k][1]};
  }
  return e;
}

void Setup(Scene& s) {
  TEditSession& session = s.session;
  s.panel = ShowBenchPanel();
  for (auto& l : s.layers) {
    l = std::make_unique<TTiledLayer>();
    l->Create(&s.sink);
  }
  const QImage photo = QImage(QStringLiteral(CARSTYLER_SOURCE_DIR "/assets/resources/DEMO_FOTO.jpg"))
                           .scaled(kPhotoWidth, kPhotoHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB888);
  QImage back(512, 512, QImage::Format_RGB888);
  back.fill(QColor(30, 30, 40));
  for (auto& t : s.in.BackgroundTextures) t = TextureFromGraphic(back, true);
  s.layers[0]->LoadFromBitmap(photo);
  const uint32_t marked = 0xFF000000u;
  for (int y = 480; y < 1220; ++y)
    for (int x = 190; x < 1860; ++x) std::memcpy(s.layers[1]->Pixel(x, y), &marked, 4);
  s.layers[0]->InvertAlphaFrom(*s.layers[1]);
  for (auto& l : s.layers) l->UploadTiles(false);
  FitPhoto(session.View, kPhotoWidth, kPhotoHeight);
  UpdateCentre(session.View);
  s.in.PhotoLayer = s.layers[0].get();
  s.in.SelectionLayer = s.layers[1].get();
  s.in.TintLayer = s.layers[2].get();
  s.in.PaintAreaLayer = s.layers[3].get();
  s.in.PaintLayer = s.layers[4].get();
  s.in.View = &session.View;
  s.in.TimeMs = 1000;
  s.in.BodyMarked = true;

  const uint32_t textures[4] = {
      TextureFromGraphic(Picture("runtime/data/felgi/big/felga01.png"), true),
      TextureFromGraphic(Picture("runtime/data/naklejki/big/naklejka01.png"), true),
      TextureFromGraphic(Picture("runtime/data/brewki/big/brewka01.png"), true),
      TextureFromGraphic(Picture("runtime/data/naklejki/gray/naklejka02.png"), true)};
  for (int i = 0; i < 20; ++i) {
    s.elements.push_back(Spread(i, textures[i % 4]));
    s.elements.back().Light = AnalyseElementLight(*s.layers[0], kPhotoWidth, kPhotoHeight, s.elements.back());
  }
}

TFrameInputs Inputs(Scene& s, bool elements) {
  TEditSession& session = s.session;
  session.Elements = elements ? s.elements : std::vector<TPlacedElement>();
  session.LastElementIndex = int(session.Elements.size()) - 1;
  session.ActiveElement = -1;
  session.ElementCategory = CategoryNone;
  TFrameInputs in = s.in;
  in.ElementsBetweenPasses = elements;
  in.DrawElements = [&session, light = &s.light](int category) { DrawElements(session, category, light); };
  in.DrawMarks = [&session, t = in.TimeMs] { DrawElementOverlay(session, session.ElementCategory, t); };
  return in;
}

void Finish() {
  MakeCurrentGL();
  glFinish();
}

// The photo alone, drawn whole: what the frames under the pointer are held against.
void BM_BarePhoto(benchmark::State& state) {
  auto& s = *g_scene;
  TFrameInputs in = Inputs(s, false);
  for (auto _ : state) {
    MakeCurrentGL();
    ComposeFrame(in);
    Finish();
  }
}
BENCHMARK(BM_BarePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame drawn whole, or from the cache with the still part drawn anew within damage.
void Frame(Scene& s, TFrameInputs& in, bool cached, const TPanelRect& damage) {
  if (cached) {
    in.Cache = &s.cache;
    in.DamageKnown = true;
    in.DamagedFromKey = s.key;
    in.StillKey = ++s.key;
    in.Damage = damage;
  }
  MakeCurrentGL();
  ComposeFrame(in);
  Finish();
}

void BM_StrokeFrame(benchmark::State& state) {
  auto& s = *g_scene;
  const bool cached = state.range(0) != 0;
  TFrameInputs in = Inputs(s, true);
  TTiledLayer& paint = *s.layers[4];
  MakeCurrentGL();
  ComposeFrame(in);  // the lit pictures are made when the elements change, not in the frame
  s.cache.Invalidate();
  if (cached) Frame(s, in, true, {});
  int step = 0;
  const uint32_t colour = 0xFF2040D0u;
  for (auto _ : state) {
    // A 40-pixel dab moving along the body, 12 pixels a move.
    const int x0 = 300 + (step * 12) % 1400, y0 = 700 + (step / 117) % 300;
    ++step;
    for (int y = y0; y < y0 + 40; ++y)
      for (int x = x0; x < x0 + 40; ++x) std::memcpy(paint.Pixel(x, y), &colour, 4);
    TPanelRect damage;
    for (int c = x0 / 256; c <= (x0 + 39) / 256; ++c)
      for (int r = y0 / 256; r <= (y0 + 39) / 256; ++r) {
        paint.MarkTileDirty(c, r);
        damage.Unite(TileOnPanel(s.session.View, c, r));
      }
    Frame(s, in, cached, damage);
  }
  paint.Fill(0);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) paint.MarkTileDirty(c, r);
  paint.UploadTiles(true);
}
BENCHMARK(BM_StrokeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DragFrame(benchmark::State& state) {
  auto& s = *g_scene;
  const bool cached = state.range(0) != 0;
  TFrameInputs in = Inputs(s, true);
  s.session.PointerAction = ActionMove;
  MakeCurrentGL();
  ComposeFrame(in);
  s.cache.Invalidate();
  if (cached) Frame(s, in, true, {});
  TPlacedElement& dragged = s.session.Elements[7];
  int step = 0;
  for (auto _ : state) {
    // Back and forth over 120 moves of 3 pixels; the element keeps its light while dragged.
    const float d = (step++ / 120) % 2 ? -3.0f : 3.0f;
    TPanelRect damage = CornersOnPanel(s.session.View, dragged.Corners);
    for (TCorner& c : dragged.Corners.c) c.x += d;
    damage.Unite(CornersOnPanel(s.session.View, dragged.Corners));
    Frame(s, in, cached, damage);
  }
  s.session.PointerAction = ActionNone;
}
BENCHMARK(BM_DragFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Scene scene;
  g_scene = &scene;
  Setup(scene);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  MakeCurrentGL();
  scene.cache.Release();
  ReleaseGL();
  delete scene.panel;
  return 0;
}
