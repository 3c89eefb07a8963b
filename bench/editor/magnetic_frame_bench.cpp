// The editor's frame while a magnetic polygon is being marked on a 2048x1536 photo (the start-up
// car enlarged): eleven runs fixed round the body by the magnetic tool itself, and the live path
// of the twelfth from the last corner to the pointer. Against the same frame without a polygon, in
// one run. Run under an X server; each measurement ends with glFinish so the driver's deferred
// drawing is included.
//
// Arg of BM_PointerMove: 0 the frame alone, no polygon (the baseline); 1 a pointer move while
// marking, all of the interface thread's work: the moving point, posting the target to the
// background search, the frame's line (corners, newest live path, pointer) and the frame.
// BM_PolygonLineOnly: the same line alone over a cleared view, against the cleared view.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchPanel.h"
#include "EditSession.h"
#include "Frame.h"
#include "GLFuncs.h"
#include "MagneticPolygon.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1536;

struct Scene {
  TGLPanel* panel = nullptr;
  TGLTileSink sink;
  std::unique_ptr<TTiledLayer> layers[5];
  TFrameInputs in;
  TEditSession session;
  TMagneticPolygon magnetic;
  std::vector<TPolygonPoint> corners;  // twelve clicks on the body's outline
};

Scene* g_scene = nullptr;

// Twelve points at even spacing on the start-up car's body outline (from its body mask), scaled
// up to the bench photo: neighbours lie some 400 pixels apart.
std::vector<TPolygonPoint> OutlineClicks() {
  const QImage mask = QImage(QStringLiteral(CARSTYLER_SOURCE_DIR "/tests/fixtures/bodymask/demo.png"))
                          .convertToFormat(QImage::Format_Grayscale8);
  cv::Mat m(mask.height(), mask.width(), CV_8UC1);
  for (int y = 0; y < mask.height(); ++y) std::memcpy(m.ptr(y), mask.constScanLine(y), size_t(mask.width()));
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(m, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  const auto& outline = *std::max_element(contours.begin(), contours.end(),
                                          [](const auto& a, const auto& b) { return a.size() < b.size(); });
  std::vector<TPolygonPoint> out;
  for (size_t k = 0; k < 12; ++k) {
    const cv::Point p = outline[k * outline.size() / 12];
    out.push_back({p.x * kWidth / mask.width(), p.y * kHeight / mask.height()});
  }
  return out;
}

// Waits (at most ten seconds) until the background search has the path to target.
bool WaitForLivePath(Scene& s, TPolygonPoint target) {
  QElapsedTimer waited;
  waited.start();
  while (!s.magnetic.LivePathReady(s.session.Polygon, target)) {
    if (waited.elapsed() > 10000) return false;
    QThread::msleep(1);
  }
  return true;
}

void Setup(Scene& s) {
  TEditSession& session = s.session;
  s.panel = ShowBenchPanel();
  for (auto& l : s.layers) {
    l = std::make_unique<TTiledLayer>();
    l->Create(&s.sink);
  }
  const QImage photo = QImage(QStringLiteral(CARSTYLER_SOURCE_DIR "/assets/resources/DEMO_FOTO.jpg"))
                           .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB888);
  QImage back(512, 512, QImage::Format_RGB888);
  back.fill(QColor(30, 30, 40));
  for (auto& t : s.in.BackgroundTextures) t = TextureFromGraphic(back, true);
  s.layers[0]->LoadFromBitmap(photo);
  for (auto& l : s.layers) l->UploadTiles(false);
  FitPhoto(session.View, kWidth, kHeight);
  s.in.PhotoLayer = s.layers[0].get();
  s.in.SelectionLayer = s.layers[1].get();
  s.in.TintLayer = s.layers[2].get();
  s.in.PaintAreaLayer = s.layers[3].get();
  s.in.PaintLayer = s.layers[4].get();
  s.in.View = &session.View;
  s.in.TimeMs = 1000;
  s.in.ShowSelection = true;

  // Eleven clicks round the body with the magnetic tool, as the editor makes them, and the
  // pointer at the twelfth.
  s.corners = OutlineClicks();
  s.magnetic.SetOn(true);
  s.magnetic.PhotoChanged(*s.layers[0], kWidth, kHeight);
  TPolygonState& polygon = session.Polygon;
  StartPolygon(polygon, false, session.PointerAction);
  for (size_t k = 0; k < s.corners.size(); ++k) {
    SetMovingPoint(polygon, s.corners[k]);
    s.magnetic.PointerMoved(polygon, s.corners[k]);
    if (k > 0 && !WaitForLivePath(s, s.corners[k])) std::fprintf(stderr, "no live path\n");
    if (k + 1 == s.corners.size()) break;
    s.magnetic.FixRunTo(polygon, s.corners[k], false);
    AddPolygonCorner(polygon);
    s.magnetic.CornerAdded(polygon);
  }
}

void BM_PointerMove(benchmark::State& state) {
  Scene& s = *g_scene;
  const bool marking = state.range(0) == 1;
  const TPolygonPoint pointer = s.corners.back();
  QVarLengthArray<QPoint, 64> line;
  int step = 0;
  for (auto _ : state) {
    TFrameInputs in = s.in;
    if (marking) {
      // The pointer wanders a few pixels round the twelfth click.
      const TPolygonPoint target{pointer.x + step % 9 - 4, pointer.y + step % 7 - 3};
      SetMovingPoint(s.session.Polygon, target);
      s.magnetic.PointerMoved(s.session.Polygon, target);
      s.magnetic.FrameLine(s.session.Polygon, line);
      in.PolygonPoints = line.data();
      in.PolygonCount = int(line.size()) - 2;
      in.PolygonIdle = false;
      ++step;
    }
    MakeCurrentGL();
    ComposeFrame(in);
    MakeCurrentGL();
    glFinish();
  }
  if (marking) {
    state.counters["corners"] = s.session.Polygon.PolygonCount;
    state.counters["line_points"] = double(line.size()) - 1;
  }
}
BENCHMARK(BM_PointerMove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The polygon's line alone over a cleared view (arg 1) against the cleared view (arg 0): what the
// line of the corners and the live path costs the driver.
void BM_PolygonLineOnly(benchmark::State& state) {
  Scene& s = *g_scene;
  QVarLengthArray<QPoint, 64> line;
  s.magnetic.FrameLine(s.session.Polygon, line);
  TFrameInputs in = s.in;
  in.PolygonPoints = line.data();
  in.PolygonCount = int(line.size()) - 2;
  in.PolygonIdle = state.range(0) == 0;
  UpdateCentre(s.session.View);
  const TPointF origin = PhotoOriginOnPanel(s.session.View);
  for (auto _ : state) {
    MakeCurrentGL();
    ClearFrame();
    glPushMatrix();
    glTranslatef(origin.x, origin.y, 0);
    DrawPolygonLine(in);
    glPopMatrix();
    glFinish();
  }
  state.counters["line_points"] = double(line.size()) - 1;
}
BENCHMARK(BM_PolygonLineOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  auto scene = std::make_unique<Scene>();
  g_scene = scene.get();
  Setup(*scene);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReleaseGL();
  delete scene->panel;
  return 0;
}
