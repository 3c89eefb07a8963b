// OK in the inscription editor on a 30-character text: choosing the size and drawing the bitmap,
// with the size search against the one-by-one loop, same text and font, same run. The counter
// "measurements" is the number of text measurements one OK makes.
#include <benchmark/benchmark.h>

#include <QFontDatabase>
#include <QGuiApplication>

#include "InscriptionLayout.h"

namespace {

// Each benchmark takes a font family by index and pads the text with one space on either side, by
// itself or through a layout call. The size benchmarks build the font measure once and time only
// the fitting, while the OK benchmarks repeat layout and drawing in each iteration. Text
// measurements are counted by a wrapper placed between the fitting function and the real font
// measure, and the total is divided by the iterations. BM_RenderOnly lays out once, so its time
// can be set against BM_Ok to see the share of the layout.
constexpr int kDpi = 96;
const QString kText = QStringLiteral("Klub Miłośników Motoryzacji 77");  // 30 characters
const char* const kFamilies[] = {"DejaVu Sans", "Bebas Neue", "Kaushan Script", "Roboto Slab"};

// Forwards each measurement to inner and counts it. It keeps only a reference, so the wrapped
// measure must outlive it.
class CountingMeasure : public TTextMeasure {
 public:
  explicit CountingMeasure(TTextMeasure& inner) : inner_(inner) {}
  QSize Measure(int points) override {
    ++count;
    return inner_.Measure(points);
  }
  long count = 0;

 private:
  TTextMeasure& inner_;
};

// The argument indexes kFamilies. When the font is missing, the skip stops the timed loop from
// running, but the function still returns and the caller's setup continues.
QString Family(benchmark::State& state) {
  const QString family = QString::fromLatin1(kFamilies[state.range(0)]);
  if (!QFontDatabase::hasFamily(family)) state.SkipWithError("font not installed");
  state.SetLabel(family.toStdString());
  return family;
}

// OK the way the one-by-one loop does it.
TInscriptionLayout LayoutStepwise(const QString& typed, const QString& family, long& count) {
  TInscriptionLayout l;
  l.Text = QLatin1Char(' ') + typed + QLatin1Char(' ');
  l.Family = family;
  l.Dpi = kDpi;
  TFontTextMeasure font(family, l.Text, kDpi);
  CountingMeasure counting(font);
  l.Points = FitSizeStepwise(counting);
  // This measurement goes through the counter too, so the count for one OK is the fitting's
  // measurements plus one.
  const QSize size = counting.Measure(l.Points);
  l.Width = size.width();
  l.Height = size.height();
  // Adds rather than assigns, because the caller keeps one total over all its iterations.
  count += counting.count;
  return l;
}

void BM_SizeStepwise(benchmark::State& state) {
  const QString family = Family(state);
  const QString text = QLatin1Char(' ') + kText + QLatin1Char(' ');
  TFontTextMeasure font(family, text, kDpi);
  CountingMeasure counting(font);
  for (auto _ : state) benchmark::DoNotOptimize(FitSizeStepwise(counting));
  state.counters["measurements"] = double(counting.count) / double(state.iterations());
}

void BM_SizeSearch(benchmark::State& state) {
  const QString family = Family(state);
  const QString text = QLatin1Char(' ') + kText + QLatin1Char(' ');
  TFontTextMeasure font(family, text, kDpi);
  CountingMeasure counting(font);
  // The editor's first guess for a text of this length.
  const int guess = GuessPoints(text.size(), kDpi);
  for (auto _ : state) benchmark::DoNotOptimize(FitSize(counting, kDpi, kInscriptionBitmapSize, guess));
  state.counters["measurements"] = double(counting.count) / double(state.iterations());
}

void BM_OkStepwise(benchmark::State& state) {
  const QString family = Family(state);
  long count = 0;
  for (auto _ : state) {
    const QImage bitmap = RenderInscription(LayoutStepwise(kText, family, count));
    benchmark::DoNotOptimize(bitmap.constBits());
  }
  state.counters["measurements"] = double(count) / double(state.iterations());
}

void BM_Ok(benchmark::State& state) {
  const QString family = Family(state);
  for (auto _ : state) {
    // The layout call takes no measure from outside, so this benchmark reports no count.
    const QImage bitmap = RenderInscription(LayoutInscription(kText, family, kDpi));
    benchmark::DoNotOptimize(bitmap.constBits());
  }
}

void BM_RenderOnly(benchmark::State& state) {
  const TInscriptionLayout l = LayoutInscription(kText, Family(state), kDpi);
  for (auto _ : state) {
    const QImage bitmap = RenderInscription(l);
    benchmark::DoNotOptimize(bitmap.constBits());
  }
}

// DenseRange includes both ends, giving 0, 1, 2 and 3 for the four entries of kFamilies. A change
// to that array needs the same change in these five ranges.
BENCHMARK(BM_SizeStepwise)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SizeSearch)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OkStepwise)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ok)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderOnly)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The platform is chosen when the application object is constructed, so the variable has to be
  // set before it. A value already in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
