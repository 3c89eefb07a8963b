// One frame of the 1280x960 sample-sized photo in the painting mode at the fit scale, with the
// paint, tint and paint-area layers empty, and its parts alone. Run under an X server; each
// measurement ends with glFinish so the driver's deferred drawing is included.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <memory>

#include "Frame.h"
#include "BenchPanel.h"
#include "GLFuncs.h"

namespace {

struct Scene {
  TGLPanel* panel = nullptr;
  TGLTileSink sink;
  std::unique_ptr<TTiledLayer> layers[5];
  TViewState view;
  TFrameInputs in;
};

Scene* g_scene = nullptr;

void Setup(Scene& s) {
  s.panel = ShowBenchPanel();
  for (auto& l : s.layers) {
    l = std::make_unique<TTiledLayer>();
    l->Create(&s.sink);
  }
  QImage photo(1280, 960, QImage::Format_RGB888);
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 1280; ++x) photo.setPixel(x, y, qRgb(x & 255, y & 255, 128));
  QImage back(512, 512, QImage::Format_RGB888);
  back.fill(QColor(30, 30, 40));
  for (auto& t : s.in.BackgroundTextures) t = TextureFromGraphic(back, true);
  s.layers[0]->LoadFromBitmap(photo);
  s.layers[0]->InvertAlphaFrom(*s.layers[1]);
  for (auto& l : s.layers) l->UploadTiles(false);
  FitPhoto(s.view, 1280, 960);
  s.in.PhotoLayer = s.layers[0].get();
  s.in.SelectionLayer = s.layers[1].get();
  s.in.TintLayer = s.layers[2].get();
  s.in.PaintAreaLayer = s.layers[3].get();
  s.in.PaintLayer = s.layers[4].get();
  s.in.View = &s.view;
  s.in.ShowPaintArea = true;  // the painting mode
  s.in.TimeMs = 1000;
}

void Finish() {
  MakeCurrentGL();
  glFinish();
}

// Baseline: clearing the view and waiting for the driver.
void BM_ClearOnly(benchmark::State& state) {
  for (auto _ : state) {
    MakeCurrentGL();
    ClearFrame();
    glFinish();
  }
}
BENCHMARK(BM_ClearOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Background(benchmark::State& state) {
  for (auto _ : state) {
    MakeCurrentGL();
    ClearFrame();
    for (int i = 0; i < 4; ++i)
      DrawTexturedQuad(g_scene->in.BackgroundTextures[i], (i % 2) * 512.0f, (i / 2) * 512.0f, 512,
                       512, 1, 1, 255, 255, 255, 255);
    glFinish();
  }
}
BENCHMARK(BM_Background)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pass of the photo layer, opaque (arg 0) or blended (arg 1).
void BM_PhotoPass(benchmark::State& state) {
  const bool blended = state.range(0) != 0;
  auto& s = *g_scene;
  UpdateCentre(s.view);
  for (auto _ : state) {
    MakeCurrentGL();
    ClearFrame();
    glTranslatef(s.view.CentreX, s.view.CentreY, 0);
    if (blended) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    DrawLayer(*s.layers[0], 255, s.view, blended);
    glDisable(GL_BLEND);
    glFinish();
  }
}
BENCHMARK(BM_PhotoPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole frame. Arg 0: no sticker or inscription placed, so opaque photo tiles need one pass;
// arg 1: elements may lie between the photo passes; arg 2: as arg 1, and the empty layers' tiles
// drawn as if nothing were skipped.
void BM_PaintingFrame(benchmark::State& state) {
  auto& s = *g_scene;
  const int mode = static_cast<int>(state.range(0));
  s.in.ElementsBetweenPasses = mode != 0;
  for (int i = 2; i < 5; ++i)
    for (bool& t : s.layers[i]->Transparent) t = mode != 2;
  for (auto _ : state) {
    MakeCurrentGL();
    ComposeFrame(s.in);
    Finish();
  }
  for (int i = 2; i < 5; ++i)
    for (bool& t : s.layers[i]->Transparent) t = true;
}
BENCHMARK(BM_PaintingFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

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
