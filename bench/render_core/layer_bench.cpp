// Whole-layer passes against a plain copy of the same 16.8 MB, measured in the same run.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>
#include <memory>

#include "TiledLayer.h"

namespace {

// Times whole-layer operations on two layers shared by all the benchmarks, with a memcpy of the
// full pixel buffer as the yardstick. The layers are created without a tile sink, so no GPU is
// involved. Each benchmark leaves its changes in the first layer, and the next one starts from
// them.
constexpr size_t kBytes = static_cast<size_t>(TTiledLayer::Side) * TTiledLayer::Stride;

struct Layers {
  Layers() {
    a->Create(nullptr);
    b->Create(nullptr);
    a->Fill(0x80102030u);
    b->Fill(0x40302010u);
  }
  std::unique_ptr<TTiledLayer> a = std::make_unique<TTiledLayer>();
  std::unique_ptr<TTiledLayer> b = std::make_unique<TTiledLayer>();
};

// Built on the first call, outside any timed loop, and kept until the program ends.
Layers& Shared() {
  static Layers layers;
  return layers;
}

// Credits every pass with the full buffer whatever part it touches, so the rates compare directly
// with memcpy: 16.8 MB in 4 ms reads as 4.2 GB/s.
void Report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void BM_Memcpy(benchmark::State& state) {
  auto& l = Shared();
  for (auto _ : state) {
    std::memcpy(l.a->Pixels, l.b->Pixels, kBytes);
    // Makes the compiler treat the written pixels as observed, so it cannot drop the copy as
    // unused.
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_Fill(benchmark::State& state) {
  auto& l = Shared();
  for (auto _ : state) {
    l.a->Fill(0x00FF00FFu);
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_LoadFromBitmap(benchmark::State& state) {
  auto& l = Shared();
  // Qt pads rows to 4 bytes, so a row here takes 6148 bytes, not 2049 * 3 = 6147.
  QImage bitmap(2049, 2049, QImage::Format_RGB888);
  bitmap.fill(QColor(1, 2, 3));
  for (auto _ : state) {
    l.a->LoadFromBitmap(bitmap);
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_LoadFromBitmap)->Unit(benchmark::kMillisecond);

void BM_InvertAlphaFrom(benchmark::State& state) {
  auto& l = Shared();
  // Set once before timing; the size stays on the shared layer afterwards.
  l.a->Width = l.a->Height = 2049;
  for (auto _ : state) {
    l.a->InvertAlphaFrom(*l.b);
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_InvertAlphaFrom)->Unit(benchmark::kMillisecond);

void BM_MirrorHorizontally(benchmark::State& state) {
  auto& l = Shared();
  for (auto _ : state) {
    l.a->MirrorHorizontally(2049, 2049);
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_MirrorHorizontally)->Unit(benchmark::kMillisecond);

// All 64 tiles through the staging area with the transparency scan, without a GPU.
void BM_UploadAllTilesNoGpu(benchmark::State& state) {
  auto& l = Shared();
  for (auto _ : state) {
    l.a->UploadTiles(false);
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_UploadAllTilesNoGpu)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
