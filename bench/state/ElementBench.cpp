// The overlay's search for the element under the pointer, once per frame over every element of
// the mode: 1000 turned and sheared quads spread over a large photo, the pointer over none of
// them (the whole list is tested), over the last one, and the corner handles' search.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Elements.h"

namespace {

std::vector<TPlacedElement> SpreadElements(int n) {
  std::vector<TPlacedElement> list(n);
  for (int i = 0; i < n; ++i) {
    TPlacedElement& e = list[i];
    e.Present = 1;
    e.Category = i % 4 == 3 ? 3 : 1;  // a quarter of another category, skipped
    const float cx = 100 + (i * 37) % 1800, cy = 100 + (i * 53) % 1300, r = 40 + i % 30;
    const float a = i * 0.1f;
    for (int k = 0; k < 4; ++k) {
      const float phi = a + k * 1.5708f + (k == 2 ? 0.3f : 0);
      e.Corners.c[k] = {cx + r * std::cos(phi), cy + r * std::sin(phi), 0, 0};
    }
  }
  return list;
}

TViewState HalfView(int x, int y) {
  TViewState v;
  v.ViewScale = 0.5f;
  v.CentreX = 12;
  v.CentreY = 3;
  v.PanelMouseX = x;
  v.PanelMouseY = y;
  return v;
}

void RunPass(benchmark::State& state, bool cornerMode, TViewState v) {
  const std::vector<TPlacedElement> list = SpreadElements(int(state.range(0)));
  int found = -1;
  for (auto _ : state) {
    int active = -1, corner = 0;
    ChooseActiveElement(list, int(list.size()) - 1, 1, cornerMode, v, active, corner);
    found = active;
    benchmark::DoNotOptimize(active);
  }
  state.counters["found"] = found;
}

// The pointer off the photo: every element of the category is tested.
void BM_HitTestNoneUnderPointer(benchmark::State& state) {
  RunPass(state, false, HalfView(-1, -1));
}
// The pointer on the centre of element 998: the scan stops at the first element there.
void BM_HitTestPointerOnLateElement(benchmark::State& state) {
  const std::vector<TPlacedElement> list = SpreadElements(int(state.range(0)));
  const TPointF c = CornersCentre(list[list.size() - 2].Corners);
  RunPass(state, false, HalfView(int(c.x * 0.5f + 12), int(c.y * 0.5f + 3)));
}
// Corner mode: four handle distances per element.
void BM_HandleSearchNoneUnderPointer(benchmark::State& state) {
  RunPass(state, true, HalfView(-100, -100));
}

}  // namespace

BENCHMARK(BM_HitTestNoneUnderPointer)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestPointerOnLateElement)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandleSearchNoneUnderPointer)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
