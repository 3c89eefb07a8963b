// The one-click rim fit on a 2048x1536 photo (the start-up car enlarged, clicked on its front
// wheel), against a baseline in the same run: one grey conversion of the whole photo.

#include <benchmark/benchmark.h>

#include <QImage>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "TiledLayer.h"
#include "WheelFit.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1536;

std::unique_ptr<TTiledLayer> EnlargedSamplePhoto() {
  auto layer = std::make_unique<TTiledLayer>();
  const QImage photo = QImage(QStringLiteral(CARSTYLER_SAMPLE_PHOTO))
                           .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < photo.height(); ++y) {
    const uchar* row = photo.constScanLine(y);
    std::copy(row, row + size_t(photo.width()) * 4, layer->Pixel(0, y));
  }
  return layer;
}

void BM_WheelFitFrontWheel(benchmark::State& state) {
  const auto layer = EnlargedSamplePhoto();
  // The front wheel's hub of the 1280x960 photo, at (819, 611), enlarged 1.6 times.
  for (auto _ : state) {
    auto found = FindWheelEllipse(*layer, kWidth, kHeight, 1310, 978);
    if (!found) state.SkipWithError("no wheel found");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_WheelFitFrontWheel)->Unit(benchmark::kMillisecond);

void BM_BaselineGreyOfThePhoto(benchmark::State& state) {
  const auto layer = EnlargedSamplePhoto();
  const cv::Mat all(TTiledLayer::Side, TTiledLayer::Side, CV_8UC4, layer->Pixels, TTiledLayer::Stride);
  cv::Mat grey;
  for (auto _ : state) {
    cv::cvtColor(all(cv::Rect(0, 0, kWidth, kHeight)), grey, cv::COLOR_RGBA2GRAY);
    benchmark::DoNotOptimize(grey.data);
  }
}
BENCHMARK(BM_BaselineGreyOfThePhoto)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
