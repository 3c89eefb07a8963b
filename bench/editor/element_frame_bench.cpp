// The editor's frame of the sample photo (1280x960 at the fit scale, the body marked, paint and
// tint empty) with 20 catalog elements spread over it, against the same frame without elements,
// in one run; and the parts of the difference. Run under an X server; each measurement ends
// with glFinish so the driver's deferred drawing is included.
//
// Arg of BM_Frame: 0 no elements; 1 the 20 elements (5 rims, 5 covers, 5 stickers, 5
// inscriptions), so the photo's second pass covers every tile; 2 the same 20 drawn, but with the
// second pass limited to the tiles not fully opaque, which shows what the full pass costs;
// 3 the 20 elements with the corner tool's outlines and handles; 4 the 20 elements of 1 in the
// photo's light (their maps measured and their lit pictures made beforehand, as the editor does
// when they change).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ElementDraw.h"
#include "ElementLight.h"
#include "ElementLightDraw.h"
#include "Elements.h"
#include "Frame.h"
#include "BenchPanel.h"
#include "GLFuncs.h"
#include "EditSession.h"

namespace {

struct Scene {
  TGLPanel* panel = nullptr;
  TGLTileSink sink;
  std::unique_ptr<TTiledLayer> layers[5];
  TFrameInputs in;
  std::vector<TPlacedElement> elements;
  std::vector<TPlacedElement> litElements;  // the same with their light maps
  TElementLightGL light;
  TEditSession session;
};

Scene* g_scene = nullptr;

QImage Picture(const char* relative) {
  return QImage(QStringLiteral(CARSTYLER_SOURCE_DIR "/") + QLatin1String(relative))
      .convertToFormat(QImage::Format_ARGB32);
}

// Element i of 20: category i % 4, a quad of 120 to 260 photo pixels, turned and with one corner
// pulled out, on a grid over the photo.
TPlacedElement Spread(int i, uint32_t texture) {
  TPlacedElement e;
  e.Present = 1;
  e.Category = i % 4;
  e.Texture = e.GrayTexture = texture;
  e.Opacity = 255;
  e.Color.Color = i % 3 == 0 ? 0xFFFFFFu : 0x3050E0u;
  const float cx = 160 + (i % 5) * 240.0f, cy = 150 + (i / 5) * 220.0f, r = 60 + (i * 7) % 70;
  const float a = i * 0.3f;
  const float st[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    const float phi = a + 0.785f + k * 1.5708f;
    const float pull = k == 2 ? 1.25f : 1.0f;
    e.Corners.c[k] = {cx + pull * r * std::cos(phi), cy + pull * r * std::sin(phi), st[k][0],
                      st[k][1]};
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
  const QImage photo =
      QImage(QStringLiteral(CARSTYLER_SOURCE_DIR "/assets/resources/DEMO_FOTO.jpg"))
          .convertToFormat(QImage::Format_RGB888);
  QImage back(512, 512, QImage::Format_RGB888);
  back.fill(QColor(30, 30, 40));
  for (auto& t : s.in.BackgroundTextures) t = TextureFromGraphic(back, true);
  s.layers[0]->LoadFromBitmap(photo);
  // The body: the middle of the photo, so tiles at its edge are partly transparent.
  const uint32_t marked = 0xFF000000u;
  for (int y = 300; y < 760; ++y)
    for (int x = 120; x < 1160; ++x) std::memcpy(s.layers[1]->Pixel(x, y), &marked, 4);
  s.layers[0]->InvertAlphaFrom(*s.layers[1]);
  for (auto& l : s.layers) l->UploadTiles(false);
  FitPhoto(session.View, photo.width(), photo.height());
  s.in.PhotoLayer = s.layers[0].get();
  s.in.SelectionLayer = s.layers[1].get();
  s.in.TintLayer = s.layers[2].get();
  s.in.PaintAreaLayer = s.layers[3].get();
  s.in.PaintLayer = s.layers[4].get();
  s.in.View = &session.View;
  s.in.TimeMs = 1000;

  const uint32_t textures[4] = {
      TextureFromGraphic(Picture("runtime/data/felgi/big/felga01.png"), true),
      TextureFromGraphic(Picture("runtime/data/naklejki/big/naklejka01.png"), true),
      TextureFromGraphic(Picture("runtime/data/brewki/big/brewka01.png"), true),
      TextureFromGraphic(Picture("runtime/data/naklejki/gray/naklejka02.png"), true)};
  for (int i = 0; i < 20; ++i) s.elements.push_back(Spread(i, textures[i % 4]));
  s.litElements = s.elements;
  for (TPlacedElement& e : s.litElements)
    e.Light = AnalyseElementLight(*s.layers[0], photo.width(), photo.height(), e);
}

void BM_Frame(benchmark::State& state) {
  auto& s = *g_scene;
  TEditSession& session = s.session;
  const int mode = static_cast<int>(state.range(0));
  session.Elements = mode == 0 ? std::vector<TPlacedElement>() : mode == 4 ? s.litElements : s.elements;
  session.LastElementIndex = int(session.Elements.size()) - 1;
  session.ActiveElement = -1;
  session.PointerAction = mode == 3 ? ActionCorner : ActionNone;
  TFrameInputs in = s.in;
  in.ElementsBetweenPasses = mode == 1 || mode == 3 || mode == 4;
  TElementLightGL* light = mode == 4 ? &s.light : nullptr;
  in.DrawElements = [&session, light](int category) { DrawElements(session, category, light); };
  in.DrawMarks = [&session, t = in.TimeMs] {
    DrawElementOverlay(session, session.ElementCategory, t);
  };
  session.ElementCategory = 1;
  // The lit pictures are made when the elements change, as in the editor, not in the frame.
  if (light) {
    MakeCurrentGL();
    ComposeFrame(in);
  }
  for (auto _ : state) {
    MakeCurrentGL();
    ComposeFrame(in);
    MakeCurrentGL();
    glFinish();
  }
  session.Elements.clear();
  session.LastElementIndex = -1;
  session.PointerAction = ActionNone;
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Measuring one element's light map under it, as a move or a change of the element does: the
// 20 elements in turn.
void BM_LightAnalysis(benchmark::State& state) {
  auto& s = *g_scene;
  size_t i = 0;
  for (auto _ : state) {
    const TPlacedElement& e = s.elements[i++ % s.elements.size()];
    benchmark::DoNotOptimize(AnalyseElementLight(*s.layers[0], s.layers[0]->Width,
                                                 s.layers[0]->Height, e));
  }
}
BENCHMARK(BM_LightAnalysis)->Unit(benchmark::kMillisecond);

// Lighting one element's 512x512 picture with its map, once per change of the element: the 20
// elements in turn.
void BM_LightBake(benchmark::State& state) {
  auto& s = *g_scene;
  const QImage pictures[4] = {Picture("runtime/data/felgi/big/felga01.png"),
                              Picture("runtime/data/naklejki/big/naklejka01.png"),
                              Picture("runtime/data/brewki/big/brewka01.png"),
                              Picture("runtime/data/naklejki/gray/naklejka02.png")};
  std::vector<QImage> rgba;
  for (const QImage& p : pictures) rgba.push_back(p.convertToFormat(QImage::Format_RGBA8888));
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % s.litElements.size();
    const QImage& p = rgba[k % 4];
    benchmark::DoNotOptimize(
        LitElementPicture(*s.litElements[k].Light, p.constBits(), p.width(), p.height(), true));
  }
}
BENCHMARK(BM_LightBake)->Unit(benchmark::kMillisecond);

// The 20 elements alone over a cleared view: the cost of their own triangles and textures,
// plain (arg 0) and with their lit pictures (arg 1).
void BM_ElementsOnly(benchmark::State& state) {
  auto& s = *g_scene;
  TEditSession& session = s.session;
  session.Elements = state.range(0) ? s.litElements : s.elements;
  session.LastElementIndex = int(session.Elements.size()) - 1;
  UpdateCentre(session.View);
  TElementLightGL* light = state.range(0) ? &s.light : nullptr;
  for (int c = 0; c < 4 && light; ++c) DrawElements(session, c, light);
  for (auto _ : state) {
    MakeCurrentGL();
    ClearFrame();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int c = 0; c < 4; ++c) DrawElements(session, c, light);
    glDisable(GL_BLEND);
    glFinish();
  }
  session.Elements.clear();
  session.LastElementIndex = -1;
}
BENCHMARK(BM_ElementsOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same quads drawn straight, without (arg 0) and with (arg 1) the alpha test that keeps
// fully transparent texels out of blending: what that test saves under this driver.
void BM_ElementQuads(benchmark::State& state) {
  auto& s = *g_scene;
  TEditSession& session = s.session;
  UpdateCentre(session.View);
  const float dx = session.View.CentreX - session.View.ScrollX, dy = session.View.CentreY - session.View.ScrollY;
  for (auto _ : state) {
    MakeCurrentGL();
    ClearFrame();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (state.range(0)) {
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0.0f);
    }
    for (const TPlacedElement& e : s.elements)
      DrawTexturedCorners(e.Texture, e.Corners, session.View.ViewScale, dx, dy, session.View.ViewWidth,
                          session.View.ViewHeight, 255, 255, 255, 255);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glFinish();
  }
}
BENCHMARK(BM_ElementQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Scene scene;
  g_scene = &scene;
  Setup(scene);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReleaseGL();
  delete scene.panel;
  return 0;
}
