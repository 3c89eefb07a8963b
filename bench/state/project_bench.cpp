// Saving and opening a project of a 2048x1536 photo with full paint and tint layers, selection,
// paint area and 20 elements (two of them inscriptions with their masks), against writing and
// reading the same five layers and the finished picture as plain PNG files with QImageWriter and
// QImageReader at their default settings.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "Elements.h"
#include "Photo.h"
#include "ProjectFile.h"
#include "EditSession.h"

namespace {

constexpr int kW = 2048, kH = 1536;

// Lives on main's stack for the whole run: the temporary folder and the files in it are deleted
// only when it goes. The names follow the order in which Setup lists the layers.
struct Work {
  QTemporaryDir dir;
  QString project;
  QImage merged;
  std::array<QString, kLayerCount> names = {"photo", "selection", "tint", "paint area", "paint"};
  TEditSession session;
};

// Benchmark functions receive nothing but their State, so they reach the shared data through here.
// main sets it before any of them runs.
Work* g_work = nullptr;

// Normalised ellipse test around (1024, 844.8) with half axes of about 860 and 461 pixels, the
// edge itself left out. At y = 845, x = 1024 is inside, while x = 100 gives dx of about -1.07 and
// is outside.
bool InBody(int x, int y) {
  const double dx = (x - kW / 2.0) / (kW * 0.42), dy = (y - kH * 0.55) / (kH * 0.3);
  return dx * dx + dy * dy < 1.0;
}

// Allocates the layers first, because loading the photo dereferences all five.
void Setup(Work& w) {
  TEditSession& session = w.session;
  for (auto* layer : {&session.PhotoLayer, &session.SelectionLayer, &session.TintLayer, &session.PaintAreaLayer, &session.PaintLayer})
    *layer = std::make_unique<TTiledLayer>();
  QImage decoded;
  DecodePhotoFile(CARSTYLER_SAMPLE_PHOTO, decoded);
  // Scaling with Qt's default mode ignores proportions, so the result is exactly kW x kH whatever
  // the sample's shape, as the pixel loops below assume.
  const QImage photo = decoded.scaled(kW, kH).convertToFormat(QImage::Format_RGB888);
  session.TintColor.Color = 0x201810;
  LoadPhotoIntoLayers(photo, *session.PhotoLayer, *session.SelectionLayer, *session.TintLayer, *session.PaintAreaLayer,
                      *session.PaintLayer, session.TintColor.Color);
  FitPhoto(session.View, kW, kH);
  // The body painted over and marked, the windows tinted: every layer carries real content.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = session.PhotoLayer->Pixel(x, y);
      const bool body = InBody(x, y);
      uint8_t* paint = session.PaintLayer->Pixel(x, y);
      // Colour is written outside the body too, under zero alpha. The largest red is 255 / 2 + 100
      // = 227, so nothing wraps.
      paint[0] = uint8_t(p[0] / 2 + 100), paint[1] = uint8_t(p[1] / 3), paint[2] = uint8_t(p[2] / 3);
      paint[3] = body ? 255 : 0;
      session.PaintAreaLayer->Pixel(x, y)[3] = body ? 255 : 0;
      session.SelectionLayer->Pixel(x, y)[3] = body ? 255 : 0;
      // The inverse of the paint's alpha: the photo is transparent exactly where paint is opaque.
      session.PhotoLayer->Pixel(x, y)[3] = body ? 0 : 255;
      // The ellipse starts just below row 384 and tint stops at row 511, so only that band is
      // tinted. Its alpha cycles from 180 to 243 with x instead of being flat.
      session.TintLayer->Pixel(x, y)[3] = y < kH / 3 && body ? uint8_t(180 + (x % 64)) : 0;
    }
  QImage mask(512, 512, QImage::Format_RGB888);
  mask.fill(Qt::black);
  // Checks of 40 x 60 pixels inside a black border: (50, 100) gives 1 + 1, even, and stays black;
  // (80, 100) gives 2 + 1 and turns white.
  for (int y = 100; y < 400; ++y)
    for (int x = 50; x < 460; ++x)
      if ((x / 40 + y / 60) % 2) mask.setPixel(x, y, qRgb(255, 255, 255));
  for (int i = 0; i < 20; ++i) {
    TPlacedElement& e = AppendElement(session);
    e.Present = 1;
    // i % 3 never yields 3, so elements 0 and 1 are the only inscriptions and carry the mask.
    e.Category = i < 2 ? 3 : i % 3;
    e.Corners = {{{float(i), 10, 0, 1}, {float(i) + 300, 10, 1, 1}, {float(i) + 300, 200, 1, 0},
                  {float(i), 200, 0, 0}}};
    if (e.Category == 3) {
      e.Text = QStringLiteral("Napis %1").arg(i);
      e.Font = QStringLiteral("DejaVu Sans");
      e.Mask = mask;
    } else {
      e.Group = QStringLiteral("felgi");
      e.Picture = QStringLiteral("felga%1").arg(i);
    }
  }
  w.merged = photo;
  w.project = w.dir.filePath(QStringLiteral("car.ora"));
}

void BM_SaveProject(benchmark::State& state) {
  TEditSession& session = g_work->session;
  for (auto _ : state) {
    // Capturing the session is inside the timed loop, so it counts as part of saving. Each pass
    // writes to the same path.
    const TUserError e = SaveProjectFile(g_work->project, CaptureProject(session), g_work->merged, g_work->names);
    if (!e.Key.isEmpty()) state.SkipWithError("save failed");
  }
  state.counters["MB"] = double(QFileInfo(g_work->project).size()) / 1e6;
}
// Real time, since the default CPU time of the calling thread leaves out disk waits and work on
// other threads.
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenProject(benchmark::State& state) {
  TEditSession& session = g_work->session;
  // Saved here, untimed, so that this benchmark also works when a filter runs it alone.
  SaveProjectFile(g_work->project, CaptureProject(session), g_work->merged, g_work->names);
  for (auto _ : state) {
    // A new project each pass, so nothing is reused between reads; its destruction is timed as
    // well.
    TProject p;
    const TUserError e = ReadProjectFile(g_work->project, p);
    if (!e.Key.isEmpty()) state.SkipWithError("open failed");
    ApplyProject(session, p);
  }
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->UseRealTime();

// Indexes below kLayerCount name the layers; kLayerCount itself names the finished picture.
QString PlainFile(int i) { return g_work->dir.filePath(QStringLiteral("plain%1.png").arg(i)); }

// The baseline: the same five layers and the finished picture through QImageWriter.
void BM_PlainPngWrite(benchmark::State& state) {
  TEditSession& session = g_work->session;
  // Captured once outside the loop, so only encoding and writing are timed here.
  const TProject p = CaptureProject(session);
  for (auto _ : state) {
    for (int i = 0; i < kLayerCount; ++i) QImageWriter(PlainFile(i), "png").write(p.Layers[size_t(i)]);
    QImageWriter(PlainFile(kLayerCount), "png").write(g_work->merged);
  }
  qint64 bytes = 0;
  for (int i = 0; i <= kLayerCount; ++i) bytes += QFileInfo(PlainFile(i)).size();
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_PlainPngWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainPngRead(benchmark::State& state) {
  TEditSession& session = g_work->session;
  const TProject p = CaptureProject(session);
  for (int i = 0; i < kLayerCount; ++i) QImageWriter(PlainFile(i), "png").write(p.Layers[size_t(i)]);
  for (auto _ : state)
    for (int i = 0; i < kLayerCount; ++i) benchmark::DoNotOptimize(QImageReader(PlainFile(i), "png").read());
}
BENCHMARK(BM_PlainPngRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading and checking alone, without making it the editing state.
void BM_DecodeOnly(benchmark::State& state) {
  TEditSession& session = g_work->session;
  // With the same file and reading call as BM_OpenProject, the difference between the two times is
  // roughly the cost of ApplyProject.
  SaveProjectFile(g_work->project, CaptureProject(session), g_work->merged, g_work->names);
  for (auto _ : state) {
    TProject p;
    ReadProjectFile(g_work->project, p);
  }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out in place of BENCHMARK_MAIN because the Qt application and the prepared work must
// exist before the benchmarks start and outlive them. Work is declared after the application and
// so is destroyed before it.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  Work work;
  g_work = &work;
  Setup(work);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
