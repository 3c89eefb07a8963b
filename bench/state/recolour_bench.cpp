// Recolouring and filling a whole painted 2048 x 1536 body in each shading model, and one step
// of the colour chooser's live preview (putting the work back, then recolouring it), against
// copying the body's paint once, the least a whole-body pass can cost, in the same run; and a
// brush dab with and without keeping the paint record.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "Brush.h"
#include "PaintCommands.h"
#include "TiledLayer.h"

namespace {

constexpr int kW = 2048, kH = 1536;
constexpr uint32_t kColors[2] = {0x2020C0, 0x30A040};

struct BodyFixture {
  TTiledLayer photo, selection, area, paint, record, copy;
  BodyFixture() {
    std::mt19937 rng(5);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = photo.Pixel(x, y);
        const uint32_t r = rng();
        p[0] = uint8_t(60 + (x >> 4) + (r & 15));
        p[1] = uint8_t(50 + (y >> 4) + ((r >> 4) & 15));
        p[2] = uint8_t(40 + ((x + y) >> 5) + ((r >> 8) & 15));
        p[3] = 255;
        selection.Pixel(x, y)[3] = 255;
      }
    TPaintStroke stroke;
    const TStampLayers layers = Layers();
    BeginPaintStroke(stroke, TShadingModel::Shift, kColors[0], TPaintFinish::Gloss, layers, selection, kW, kH);
    FillBody(layers, record, selection, {stroke, kColors[0], PaintRecordValue(kColors[0], TPaintFinish::Gloss)}, kW, kH);
  }
  TStampLayers Layers() { return {paint, photo, area, false}; }
};

BodyFixture& Body() {
  static auto* body = new BodyFixture;
  return *body;
}

void BM_CopyBodyBaseline(benchmark::State& st) {
  BodyFixture& b = Body();
  for (auto _ : st) {
    for (int y = 0; y < kH; ++y) std::memcpy(b.copy.Pixel(0, y), b.paint.Pixel(0, y), size_t(kW) * 4);
    benchmark::DoNotOptimize(b.copy.Pixels);
  }
}
BENCHMARK(BM_CopyBodyBaseline)->Unit(benchmark::kMillisecond);

// Every painted pixel of one colour takes the other, back and forth: the stroke begun for the
// colour as a press would, then the pass.
template <TShadingModel Model>
void BM_RecolourBody(benchmark::State& st) {
  BodyFixture& b = Body();
  const TStampLayers layers = b.Layers();
  TPaintStroke stroke;
  int turn = 0;
  for (auto _ : st) {
    const uint32_t from = PaintRecordValue(kColors[turn], TPaintFinish::Gloss);
    turn ^= 1;
    BeginPaintStroke(stroke, Model, kColors[turn], TPaintFinish::Gloss, layers, b.selection, kW, kH);
    RecolourPaint(layers, b.record, StrokesOf(from, false),
                  {stroke, kColors[turn], PaintRecordValue(kColors[turn], TPaintFinish::Gloss)}, kW, kH);
    benchmark::DoNotOptimize(b.paint.Pixels);
  }
}
BENCHMARK(BM_RecolourBody<TShadingModel::Shift>)->Name("BM_RecolourBody/Shift")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecolourBody<TShadingModel::Natural>)->Name("BM_RecolourBody/Natural")->Unit(benchmark::kMillisecond);

// One live preview step of the colour chooser: the work as it opened put back, then recoloured.
template <TShadingModel Model>
void BM_PreviewStep(benchmark::State& st) {
  BodyFixture& b = Body();
  const TStampLayers layers = b.Layers();
  TPaintSnapshot snapshot;
  snapshot.Take(b.paint, b.record, kW, kH);
  TPaintStroke stroke;
  const uint32_t from = *reinterpret_cast<const uint32_t*>(b.record.Pixel(0, 0));
  int turn = 0;
  for (auto _ : st) {
    snapshot.Restore(b.paint, b.record);
    turn ^= 1;
    BeginPaintStroke(stroke, Model, kColors[turn], TPaintFinish::Gloss, layers, b.selection, kW, kH);
    RecolourPaint(layers, b.record, StrokesOf(from, true),
                  {stroke, kColors[turn], PaintRecordValue(kColors[turn], TPaintFinish::Gloss)}, kW, kH);
    benchmark::DoNotOptimize(b.paint.Pixels);
  }
  snapshot.Restore(b.paint, b.record);
}
BENCHMARK(BM_PreviewStep<TShadingModel::Shift>)->Name("BM_PreviewStep/Shift")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewStep<TShadingModel::Natural>)->Name("BM_PreviewStep/Natural")->Unit(benchmark::kMillisecond);

template <TShadingModel Model>
void BM_FillBody(benchmark::State& st) {
  BodyFixture& b = Body();
  const TStampLayers layers = b.Layers();
  TPaintStroke stroke;
  for (auto _ : st) {
    BeginPaintStroke(stroke, Model, kColors[0], TPaintFinish::Gloss, layers, b.selection, kW, kH);
    FillBody(layers, b.record, b.selection, {stroke, kColors[0], PaintRecordValue(kColors[0], TPaintFinish::Gloss)}, kW, kH);
    benchmark::DoNotOptimize(b.paint.Pixels);
  }
}
BENCHMARK(BM_FillBody<TShadingModel::Shift>)->Name("BM_FillBody/Shift")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillBody<TShadingModel::Natural>)->Name("BM_FillBody/Natural")->Unit(benchmark::kMillisecond);

// A brush dab of the grey shift alone, and with the paint record kept as the editor's brush keeps
// it: what recording costs each dab.
template <bool Recorded>
void BM_Dab(benchmark::State& st) {
  BodyFixture& b = Body();
  const TStampLayers layers = b.Layers();
  TBrush brush;
  brush.Width = brush.Height = 128;
  GenerateBrush(brush, 64, 16);
  int i = 0;
  for (auto _ : st) {
    const int left = 200 + (i++ % 64) * 23, top = 300 + (i % 37) * 19;
    if (Recorded) RecordPaintDab(layers, b.record, brush, left, top, PaintRecordValue(kColors[i & 1], TPaintFinish::Gloss));
    PaintDab(layers, brush, left, top, kColors[i & 1]);
    benchmark::DoNotOptimize(b.paint.Pixels);
  }
}
BENCHMARK(BM_Dab<false>)->Name("BM_Dab/Plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dab<true>)->Name("BM_Dab/Recorded")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
