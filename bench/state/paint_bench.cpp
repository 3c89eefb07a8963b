// Closing a polygon on a full 2048 x 2048 photo and one dab of the 128 x 128 brush, each against
// its literal version measured in the same run; a quick stroke against a slow one.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Brush.h"
#include "Hints.h"
#include "NaturalPaint.h"
#include "PaintMaterial.h"
#include "PaintReference.h"
#include "Polygon.h"
#include "TiledLayer.h"
#include "EditRecords.h"

namespace {

constexpr int kSide = 2048;

// A large self-crossing star with its edges toggled, ready to be softened and applied.
std::unique_ptr<TPolygonState> PreparedPolygon() {
  auto s = std::make_unique<TPolygonState>();
  uint8_t action = ActionNone;
  StartPolygon(*s, false, action);
  for (int k = 0; k < 7; ++k) {
    const double a = (-90.0 + 3 * 360.0 / 7 * k) * M_PI / 180.0;
    SetMovingPoint(*s, {static_cast<int>(1024 + 1000 * std::cos(a)),
                        static_cast<int>(1024 + 1000 * std::sin(a))});
    AddPolygonCorner(*s);
  }
  return s;
}

void BM_ClosePolygonLiteral(benchmark::State& st) {
  const auto prepared = PreparedPolygon();
  auto work = std::make_unique<TPolygonState>();
  auto layer = std::make_unique<TTiledLayer>();
  for (auto _ : st) {
    work->PolygonMask = prepared->PolygonMask;
    const TPolygonPoint first = prepared->PolygonPoints[1];
    const TPolygonPoint last = prepared->PolygonPoints[prepared->PolygonCount];
    ToggleEdge(work->PolygonMask.data(), last.x, last.y, first.x, first.y);
    SoftenMaskLiteral(work->PolygonMask.data(), kSide, kSide);
    ApplyMaskLiteral(work->PolygonMask.data(), *layer, false, false);
    ClearMask(*work);
    benchmark::DoNotOptimize(layer->Pixels);
  }
}
BENCHMARK(BM_ClosePolygonLiteral)->Unit(benchmark::kMillisecond);

void BM_ClosePolygonFast(benchmark::State& st) {
  const auto prepared = PreparedPolygon();
  auto work = std::make_unique<TPolygonState>();
  auto layer = std::make_unique<TTiledLayer>();
  for (auto _ : st) {
    work->PolygonMask = prepared->PolygonMask;  // the same copy the literal run pays for
    work->PolygonPoints = prepared->PolygonPoints;
    work->PolygonCount = prepared->PolygonCount;
    work->PolygonIdle = false;
    ClosePolygon(*work, *layer, kSide, kSide, false);
    benchmark::DoNotOptimize(layer->Pixels);
  }
}
BENCHMARK(BM_ClosePolygonFast)->Unit(benchmark::kMillisecond);

struct DabFixture {
  TTiledLayer photo, area, paint;
  TBrush brush;
  DabFixture() {
    std::mt19937 rng(11);
    for (size_t i = 0; i < static_cast<size_t>(TTiledLayer::Stride) * 2049; i += 4) {
      const uint32_t r = rng();
      std::memcpy(photo.Pixels + i, &r, 4);
    }
    area.Fill(0xFF000000u);
    brush.Width = brush.Height = 128;
    brush.Data.assign(128 * 128, 0);
    GenerateBrush(brush, 64, 64);
  }
};

template <int kPath>  // -1 the reference loop, otherwise a TDabPath
void BM_PaintDab(benchmark::State& st) {
  auto f = std::make_unique<DabFixture>();
  const TStampLayers layers{f->paint, f->photo, f->area, st.range(0) != 0};
  int i = 0;
  for (auto _ : st) {
    // Dabs follow a stroke a few pixels apart, as mouse moves place them, sweeping the photo
    // row by row so the layers are not simply left in cache.
    const int step = i % 600;
    const int left = 40 + step * 3, top = 40 + ((i / 600) * 97) % 1850;
    if (kPath < 0) {
      PaintDabReference(layers, f->brush, left, top, 0x3264C8);
    } else {
      PaintDabWith(static_cast<TDabPath>(kPath), layers, f->brush, left, top, 0x3264C8);
    }
    ++i;
    benchmark::DoNotOptimize(f->paint.Pixels);
  }
}
// Argument 1: weighted by the paint area.
BENCHMARK(BM_PaintDab<-1>)
    ->Name("BM_PaintDabReference")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintDab<static_cast<int>(TDabPath::Sse2)>)
    ->Name("BM_PaintDabSse2")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintDab<static_cast<int>(TDabPath::Fastest)>)
    ->Name("BM_PaintDabFastest")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// The natural model's dab on the same stroke, to set beside BM_PaintDabFastest. Second argument:
// 0 looks the table up per pixel, 1 reads the photo shaded when the stroke started.
template <int kPath>
void BM_PaintDabNatural(benchmark::State& st) {
  auto f = std::make_unique<DabFixture>();
  const TStampLayers layers{f->paint, f->photo, f->area, st.range(0) != 0};
  const TShadeTable table = NaturalShadeTable(0x3264C8, {0.6, 0.12});
  auto shaded = std::make_unique<TTiledLayer>();
  ShadePhoto(f->photo, table, *shaded);
  int i = 0;
  for (auto _ : st) {
    const int step = i % 600;
    const int left = 40 + step * 3, top = 40 + ((i / 600) * 97) % 1850;
    if (st.range(1))
      PaintDabShaded(static_cast<TDabPath>(kPath), layers, f->brush, left, top, *shaded);
    else
      PaintDabTable(static_cast<TDabPath>(kPath), layers, f->brush, left, top, table);
    ++i;
    benchmark::DoNotOptimize(f->paint.Pixels);
  }
}
BENCHMARK(BM_PaintDabNatural<static_cast<int>(TDabPath::Sse2)>)
    ->Name("BM_PaintDabNaturalSse2")
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintDabNatural<static_cast<int>(TDabPath::Fastest)>)
    ->Name("BM_PaintDabNaturalFastest")
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The material's dab, the photo shaded by the material when the stroke started: set beside
// BM_PaintDabNaturalFastest/0/1 (today's natural dab from the table's shading).
void BM_PaintDabMaterial(benchmark::State& st) {
  auto f = std::make_unique<DabFixture>();
  const TStampLayers layers{f->paint, f->photo, f->area, false};
  auto shaded = std::make_unique<TTiledLayer>();
  ShadeMaterial(f->photo, f->area, 2048, 1536, 0x3264C8, TPaintFinish::Gloss, *shaded);
  int i = 0;
  for (auto _ : st) {
    const int step = i % 600;
    const int left = 40 + step * 3, top = 40 + ((i / 600) * 97) % 1850;
    PaintDabShaded(TDabPath::Fastest, layers, f->brush, left, top, *shaded);
    ++i;
    benchmark::DoNotOptimize(f->paint.Pixels);
  }
}
BENCHMARK(BM_PaintDabMaterial)->Unit(benchmark::kMicrosecond);

// Evaluating the material over a 2048 x 1536 photo, once per stroke; beside BM_ShadePhoto.
void BM_ShadeMaterial(benchmark::State& st) {
  auto f = std::make_unique<DabFixture>();
  auto shaded = std::make_unique<TTiledLayer>();
  for (auto _ : st) {
    ShadeMaterial(f->photo, f->area, 2048, 1536, 0x3264C8, static_cast<TPaintFinish>(st.range(0)),
                  *shaded);
    benchmark::DoNotOptimize(shaded->Pixels);
  }
}
BENCHMARK(BM_ShadeMaterial)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// Its two parts: taking the photo and body apart, once per photo and body, and a new colour in
// each finish from that analysis.
void BM_AnalyseMaterial(benchmark::State& st) {
  auto f = std::make_unique<DabFixture>();
  for (auto _ : st) benchmark::DoNotOptimize(AnalyseMaterial(f->photo, f->area, 2048, 1536));
}
BENCHMARK(BM_AnalyseMaterial)->Unit(benchmark::kMillisecond);

void BM_ShadeAnalysedMaterial(benchmark::State& st) {
  auto f = std::make_unique<DabFixture>();
  auto shaded = std::make_unique<TTiledLayer>();
  const std::unique_ptr<TMaterialAnalysis> analysis =
      AnalyseMaterial(f->photo, f->area, 2048, 1536);
  int turn = 0;
  for (auto _ : st) {
    ShadeMaterial(*analysis, (turn ^= 1) ? 0x3264C8 : 0x2020C0,
                  static_cast<TPaintFinish>(st.range(0)), *shaded, static_cast<int>(st.range(1)));
    benchmark::DoNotOptimize(shaded->Pixels);
  }
}
// Second argument: the threads (bands of rows).
BENCHMARK(BM_ShadeAnalysedMaterial)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, kMaterialShadeBands}})
    ->Unit(benchmark::kMillisecond);

// What a stroke in the paint of the last one costs to start: the fingerprint that finds the
// material already made.
void BM_MaterialFingerprint(benchmark::State& st) {
  auto f = std::make_unique<DabFixture>();
  for (auto _ : st)
    benchmark::DoNotOptimize(
        MaterialFingerprint(f->photo, f->area, 2048, 1536, 0x3264C8, TPaintFinish::Gloss));
}
BENCHMARK(BM_MaterialFingerprint)->Unit(benchmark::kMillisecond);

// Making the table, once per stroke.
void BM_NaturalShadeTable(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(NaturalShadeTable(0x3264C8, {0.6, 0.12}));
}
BENCHMARK(BM_NaturalShadeTable)->Unit(benchmark::kMicrosecond);

// Shading the whole photo layer, once per stroke of the natural model.
void BM_ShadePhoto(benchmark::State& st) {
  auto f = std::make_unique<DabFixture>();
  auto shaded = std::make_unique<TTiledLayer>();
  const TShadeTable table = NaturalShadeTable(0x3264C8, {0.6, 0.12});
  for (auto _ : st) {
    ShadePhoto(f->photo, table, *shaded);
    benchmark::DoNotOptimize(shaded->Pixels);
  }
}
BENCHMARK(BM_ShadePhoto)->Unit(benchmark::kMillisecond);

// A 1000-pixel stroke of a brush of size 32 (63 pixels across). Argument 0: a press and one move,
// as a quick drag arrives, the move's dabs laid along the segment; 1: the same dabs brought by one
// move each, as a slow drag brings them. Both stamp the same dabs in the same order; compare them
// run interleaved (--benchmark_enable_random_interleaving) on a busy machine.
void BM_Stroke1000(benchmark::State& st) {
  auto f = std::make_unique<DabFixture>();
  GenerateBrush(f->brush, 32, 32);
  const int spacing = DabSpacing(BrushDiameter(f->brush));
  const TStampLayers layers{f->paint, f->photo, f->area, false};
  const bool movePerDab = st.range(0) != 0;

  // The pointer positions of one stroke on row 0; each run moves it to another row.
  const TDabCentre press{500, 0}, end{1500, 0};
  std::vector<TDabCentre> pointer = {press};
  AppendDabsAlong(press, end, spacing, pointer);
  pointer.push_back(end);  // one move more, so the last position is stamped either way
  const auto stroke = [&](int row, std::vector<TDabCentre>& dabs) {
    const auto at = [row](TDabCentre c) { return TDabCentre{c.X, c.Y + row}; };
    TStrokeTrail trail;
    trail.Start(at(press), spacing);
    dabs.push_back(at(press));
    if (movePerDab) {
      for (size_t i = 1; i < pointer.size(); ++i)
        trail.Move(at(pointer[i - 1]), at(pointer[i]), dabs);
    } else {
      trail.Move(at(press), at(end), dabs);
      trail.Move(at(end), at(end), dabs);
    }
  };

  std::vector<TDabCentre> dabs;
  int i = 0;
  for (auto _ : st) {
    dabs.clear();
    stroke(100 + (i++ * 97) % 1800, dabs);
    for (TDabCentre c : dabs) {
      const TStampOrigin o = DabOrigin(f->brush, c);
      PaintDab(layers, f->brush, o.Left, o.Top, 0x3264C8);
    }
    benchmark::DoNotOptimize(f->paint.Pixels);
  }
  st.counters["dabs"] = double(dabs.size());
  st.counters["diameter"] = BrushDiameter(f->brush);
  st.counters["spacing"] = spacing;
}
BENCHMARK(BM_Stroke1000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
