// The magnetic polygon on a 2048x1536 photo (the start-up car enlarged): preparing the cost map,
// the path after a click (a fresh search from the new corner to the next corner along the body),
// and the interface thread's share of a pointer move (post the target, collect the newest path
// and turn it into the frame's point list). Baselines in the same run: OpenCV's own intelligent
// scissors on the same picture (its feature extraction, and its map from one corner), and a copy
// of the photo's pixels.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPoint>
#include <QVector>
#include <algorithm>
#include <cstring>
#include <thread>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/segmentation.hpp>

#include "MagneticPath.h"
#include "MagneticWorker.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1536;

const QImage& Photo() {
  static const QImage photo =
      QImage(QStringLiteral(CARSTYLER_SOURCE_DIR "/assets/resources/DEMO_FOTO.jpg"))
          .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGB32);
  return photo;
}

const std::shared_ptr<const TEdgeCostMap>& Map() {
  static const auto map = std::make_shared<const TEdgeCostMap>(PrepareEdgeCostMap(Photo()));
  return map;
}

// Twelve corners at even spacing on the start-up car's body outline (from its body mask), scaled
// up to the bench photo: neighbours lie some 400 pixels apart, as twelve clicks round a body do.
const std::vector<TPolygonPoint>& Corners() {
  static const std::vector<TPolygonPoint> corners = [] {
    const QImage mask =
        QImage(QStringLiteral(CARSTYLER_SOURCE_DIR "/tests/fixtures/bodymask/demo.png"))
            .convertToFormat(QImage::Format_Grayscale8);
    cv::Mat m(mask.height(), mask.width(), CV_8UC1);
    for (int y = 0; y < mask.height(); ++y) std::memcpy(m.ptr(y), mask.constScanLine(y), size_t(mask.width()));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(m, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    const auto& outline = *std::max_element(
        contours.begin(), contours.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    std::vector<TPolygonPoint> out;
    for (size_t k = 0; k < 12; ++k) {
      const cv::Point p = outline[k * outline.size() / 12];
      out.push_back({p.x * kWidth / mask.width(), p.y * kHeight / mask.height()});
    }
    return out;
  }();
  return corners;
}

cv::Mat PhotoMat() {
  const QImage rgb = Photo().convertToFormat(QImage::Format_RGB888);
  return cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                 size_t(rgb.bytesPerLine()))
      .clone();
}

void BM_Baseline_CopyPhoto(benchmark::State& state) {
  const QImage& photo = Photo();
  std::vector<uchar> copy(size_t(photo.sizeInBytes()));
  for (auto _ : state) {
    std::memcpy(copy.data(), photo.constBits(), copy.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Baseline_CopyPhoto)->Unit(benchmark::kMillisecond);

void BM_PrepareCostMap(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PrepareEdgeCostMap(Photo()));
}
BENCHMARK(BM_PrepareCostMap)->Unit(benchmark::kMillisecond);

void BM_Baseline_OpenCVScissorsFeatures(benchmark::State& state) {
  const cv::Mat image = PhotoMat();
  for (auto _ : state) {
    cv::segmentation::IntelligentScissorsMB tool;
    tool.setEdgeFeatureCannyParameters(24, 72).setGradientMagnitudeMaxLimit(160);
    tool.applyImage(image);
  }
}
BENCHMARK(BM_Baseline_OpenCVScissorsFeatures)->Unit(benchmark::kMillisecond)->Iterations(2);

// After a click: the search from the new corner to the next corner, keeping off the polygon's
// edges so far (the corners before it), as the tool does.
void BM_PathAfterClick(benchmark::State& state) {
  const auto& map = Map();
  const auto& corners = Corners();
  size_t k = 0;
  for (auto _ : state) {
    const std::vector<TPolygonPoint> before(corners.begin(), corners.begin() + long(k) + 1);
    TEdgeSearch search(map, corners[k], before);
    benchmark::DoNotOptimize(search.PathTo(corners[(k + 1) % corners.size()]));
    k = (k + 1) % corners.size();
  }
}
BENCHMARK(BM_PathAfterClick)->Unit(benchmark::kMillisecond);

void BM_Baseline_OpenCVScissorsMapFromCorner(benchmark::State& state) {
  cv::segmentation::IntelligentScissorsMB tool;
  tool.setEdgeFeatureCannyParameters(24, 72).setGradientMagnitudeMaxLimit(160);
  tool.applyImage(PhotoMat());
  size_t k = 0;
  for (auto _ : state) {
    tool.buildMap(cv::Point(Corners()[k].x, Corners()[k].y));
    k = (k + 1) % Corners().size();
  }
}
BENCHMARK(BM_Baseline_OpenCVScissorsMapFromCorner)->Unit(benchmark::kMillisecond)->Iterations(2);

// The worker's part of a pointer move once the search has grown past the pointer: the path to a
// point a little further on.
void BM_PathToNextPointerPosition(benchmark::State& state) {
  const auto& corners = Corners();
  TEdgeSearch search(Map(), corners[0]);
  search.PathTo(corners[1]);
  const TPolygonPoint a = corners[1];
  int step = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(search.PathTo({a.x + step % 9 - 4, a.y + step % 7 - 3}));
    ++step;
  }
}
BENCHMARK(BM_PathToNextPointerPosition)->Unit(benchmark::kMillisecond);

// The interface thread's part of a pointer move: post the target, collect the newest path, make
// the frame's point list of the corners so far and the live path.
void BM_PointerMoveOnInterfaceThread(benchmark::State& state) {
  TMagneticWorker worker;
  worker.SetPicture(Photo());
  const auto& corners = Corners();
  worker.StartAt(corners[0]);
  worker.Aim(corners[1]);
  TMagneticResult result;
  while (!(worker.Latest(result) && result.Target == corners[1])) std::this_thread::yield();
  QVector<QPoint> line;
  int step = 0;
  for (auto _ : state) {
    worker.Aim({corners[1].x + step % 9 - 4, corners[1].y + step % 7 - 3});
    if (worker.Latest(result)) {
      line.resize(qsizetype(result.Path.size()) + 40);
      for (size_t i = 0; i < result.Path.size(); ++i)
        line[qsizetype(40 + i)] = QPoint(result.Path[i].x, result.Path[i].y);
    }
    benchmark::DoNotOptimize(line.data());
    ++step;
  }
}
BENCHMARK(BM_PointerMoveOnInterfaceThread)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
