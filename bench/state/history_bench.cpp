// Undo and redo of a brush stroke over 6 tiles and of a polygon closed over a whole layer, each
// against a memcpy of the data its step holds; and the memory 50 brush strokes hold against 50
// copies of a whole layer.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Brush.h"
#include "History.h"
#include "TiledLayer.h"
#include "EditRecords.h"

namespace {

constexpr size_t kLayerBytes = size_t(TTiledLayer::Side) * TTiledLayer::Stride;

void Noise(TTiledLayer& layer, uint32_t seed) {
  std::mt19937 rng(seed);
  auto* words = reinterpret_cast<uint32_t*>(layer.Pixels);
  for (size_t i = 0; i < kLayerBytes / 4; ++i) words[i] = rng();
}

struct TBench {
  TTiledLayer Layer;
  TEditState State;
  THistory History{{&Layer}, [this] { return State; }, [this](const TEditState& s) { State = s; }};
};

// A stroke across 3 x 2 tiles of a painted layer: every tile keeps a full copy.
std::unique_ptr<TBench> StrokeStep() {
  auto b = std::make_unique<TBench>();
  Noise(b->Layer, 1);
  b->History.Begin();
  b->History.TouchRect(0, 200, 200, 700, 400);
  for (int y = 200; y < 400; ++y) std::memset(b->Layer.Pixel(200, y), 0x7F, 500 * 4);
  b->History.Commit();
  return b;
}

// A polygon closed over a whole layer that held a polygon before.
std::unique_ptr<TBench> WholeLayerStep() {
  auto b = std::make_unique<TBench>();
  Noise(b->Layer, 2);
  b->History.Begin();
  b->History.TouchLayer(0);
  Noise(b->Layer, 3);
  b->History.Commit();
  return b;
}

void UndoRedo(benchmark::State& st, std::unique_ptr<TBench> (*make)()) {
  auto b = make();
  const size_t held = b->History.Bytes();
  for (auto _ : st) {
    b->History.Undo();
    b->History.Redo();
  }
  st.counters["held_MB"] = double(held) / (1 << 20);
  st.SetBytesProcessed(int64_t(st.iterations()) * 2 * int64_t(held));
}

// The same data copied twice, as a plain undo and redo that had both copies ready would.
void Memcpy(benchmark::State& st, std::unique_ptr<TBench> (*make)()) {
  const size_t held = make()->History.Bytes();
  std::vector<uint8_t> a(held, 1), b(held, 2);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), held);
    benchmark::ClobberMemory();
    std::memcpy(a.data(), b.data(), held);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * 2 * int64_t(held));
}

void BM_UndoRedoStroke6Tiles(benchmark::State& st) { UndoRedo(st, StrokeStep); }
void BM_MemcpyStroke6Tiles(benchmark::State& st) { Memcpy(st, StrokeStep); }
void BM_UndoRedoWholeLayerPolygon(benchmark::State& st) { UndoRedo(st, WholeLayerStep); }
void BM_MemcpyWholeLayerPolygon(benchmark::State& st) { Memcpy(st, WholeLayerStep); }

// 50 strokes of the largest brush, each 6 dabs along a line, on a layer that already holds paint
// everywhere (the costly case: no held tile is a single colour).
void BM_HistoryOf50Strokes(benchmark::State& st) {
  for (auto _ : st) {
    auto b = std::make_unique<TBench>();
    TTiledLayer photo, area;
    Noise(b->Layer, 4);
    TBrush brush;
    brush.Width = brush.Height = 128;
    brush.Data.assign(128 * 128, 0);
    GenerateBrush(brush, 64, 20);
    const TStampLayers layers{b->Layer, photo, area, false};
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pos(0, 1800);
    for (int s = 0; s < 50; ++s) {
      const int x = pos(rng), y = pos(rng);
      b->History.Begin();
      for (int d = 0; d < 6; ++d) {
        const int left = x + d * 20, top = y + d * 8;
        b->History.TouchRect(0, left, top, left + brush.Width, top + brush.Height);
        PaintDab(layers, brush, left, top, 0x3050C0);
      }
      b->History.Commit();
    }
    st.counters["steps"] = double(b->History.Steps());
    st.counters["held_MB"] = double(b->History.Bytes()) / (1 << 20);
    st.counters["whole_layer_copies_MB"] = 50.0 * double(kLayerBytes) / (1 << 20);
  }
}

}  // namespace

BENCHMARK(BM_UndoRedoStroke6Tiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyStroke6Tiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoRedoWholeLayerPolygon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyWholeLayerPolygon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryOf50Strokes)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
