// The finished picture: the capture of a restyled photo (full paint and tint layers) against one
// frame of the same photo drawn at 1:1 into a framebuffer of the photo's size, for the 1280x960
// sample and for it enlarged to 2048x1536; and saving the 2048x1536 picture as JPEG against
// encoding it with QImageWriter alone. Run under an X server; GL measurements end with glFinish.
#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "Capture.h"
#include "Frame.h"
#include "BenchPanel.h"
#include "GLFuncs.h"
#include "PictureFile.h"
#include "Photo.h"

namespace {

struct Scene {
  TGLPanel* panel = nullptr;
  TGLTileSink sink;
  std::unique_ptr<TTiledLayer> layers[5];
  TViewState view;
  TFrameInputs in;
  QImage sample;
  QSize loaded;
  QImage picture;  // the last capture
};

Scene* g_scene = nullptr;

void Setup(Scene& s) {
  s.panel = ShowBenchPanel();
  for (auto& l : s.layers) {
    l = std::make_unique<TTiledLayer>();
    l->Create(&s.sink);
  }
  QImage back(512, 512, QImage::Format_RGB888);
  back.fill(QColor(30, 30, 40));
  for (auto& t : s.in.BackgroundTextures) t = TextureFromGraphic(back, true);
  DecodePhotoFile(CARSTYLER_SAMPLE_PHOTO, s.sample);
  s.in.PhotoLayer = s.layers[0].get();
  s.in.SelectionLayer = s.layers[1].get();
  s.in.TintLayer = s.layers[2].get();
  s.in.PaintAreaLayer = s.layers[3].get();
  s.in.PaintLayer = s.layers[4].get();
  s.in.View = &s.view;
}

// The photo at the given size, its body marked in the middle, paint over all of it and a tint
// of partial coverage everywhere, so no tile of any pass is skipped.
void Load(Scene& s, int w, int h) {
  if (s.loaded == QSize(w, h)) return;
  s.loaded = QSize(w, h);
  MakeCurrentGL();
  const QImage photo = s.sample.isNull()
                           ? QImage(w, h, QImage::Format_RGB888)
                           : s.sample.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB888);
  s.layers[0]->LoadFromBitmap(photo);
  s.layers[1]->Fill(0);
  for (int y = h / 4; y < 3 * h / 4; ++y)
    for (int x = w / 6; x < 5 * w / 6; ++x) s.layers[1]->Pixel(x, y)[3] = 255;
  s.layers[0]->InvertAlphaFrom(*s.layers[1]);
  s.layers[4]->Fill(0xC02040D0u);
  s.layers[2]->Fill(0x60101010u);
  for (auto& l : s.layers) l->UploadTiles(false);
  FitPhoto(s.view, w, h);
}

// Baseline: one frame at scale 1 into a framebuffer of the photo's size, made beforehand.
void BM_FrameAtOneToOne(benchmark::State& state) {
  auto& s = *g_scene;
  const int w = int(state.range(0)), h = int(state.range(1));
  Load(s, w, h);
  MakeCurrentGL();
  GLint panelFbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &panelFbo);
  QOpenGLFramebufferObject fbo(w, h);
  fbo.bind();
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, w, 0, h);
  glMatrixMode(GL_MODELVIEW);
  const TViewState kept = s.view;
  s.view.ViewScale = 1;
  s.view.ScrollRangeX = s.view.ScrollRangeY = 1;
  s.view.ScrollX = s.view.ScrollY = 0;
  s.view.ViewWidth = w;
  s.view.ViewHeight = h;
  TFrameInputs in = s.in;
  in.CaptureRunning = true;
  for (auto _ : state) {
    ComposeFrame(in);
    glFinish();
  }
  s.view = kept;
  QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER,
                                                                   GLuint(panelFbo));
  glViewport(0, 0, TViewState::kPanelWidth, TViewState::kPanelHeight);
  SetProjection(TViewState::kPanelWidth, TViewState::kPanelHeight);
}
BENCHMARK(BM_FrameAtOneToOne)
    ->Args({1280, 960})
    ->Args({2048, 1536})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole capture: framebuffer, frame and read-back into the 24-bit picture.
void BM_Capture(benchmark::State& state) {
  auto& s = *g_scene;
  Load(s, int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    s.picture = CaptureComposition(s.in);
    benchmark::DoNotOptimize(s.picture.constBits());
  }
}
BENCHMARK(BM_Capture)
    ->Args({1280, 960})
    ->Args({2048, 1536})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

QImage PictureOf2048() {
  auto& s = *g_scene;
  Load(s, 2048, 1536);
  return CaptureComposition(s.in);
}

// Baseline: Qt's JPEG writer into memory, at the same quality (its default colour halving).
void BM_QImageWriterJpeg(benchmark::State& state) {
  const QImage picture = PictureOf2048();
  for (auto _ : state) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    writer.write(picture);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_QImageWriterJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save's encoding alone: JPEG without colour halving, into memory.
void BM_EncodeJpeg444(benchmark::State& state) {
  const QImage picture = PictureOf2048();
  for (auto _ : state) {
    const QByteArray bytes = EncodePicture(picture, TPictureFormat::Jpeg);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EncodeJpeg444)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save: JPEG without colour halving, through a temporary file renamed over the target.
void BM_SavePictureJpeg(benchmark::State& state) {
  const QImage picture = PictureOf2048();
  QTemporaryDir dir;
  const QString path = dir.filePath("car.jpg");
  for (auto _ : state) {
    if (SavePicture(picture, path, TPictureFormat::Jpeg) != TSaveFailure::None)
      state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SavePictureJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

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
