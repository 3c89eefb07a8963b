// The journal's cost where the user feels it. A step's time on the interface thread (history
// and journal hand-over) with the journal on against off, for a brush stroke over 6 tiles and a
// polygon closed over the whole selection layer of a 2048x1536 photo; the writer is let finish
// between steps, as the user's pace lets it. And restoring a journal of 50 steps against
// opening the same work as a project file.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "EditSession.h"
#include "History.h"
#include "JournalRecovery.h"
#include "Polygon.h"
#include "ProjectFile.h"
#include "TexturedPhoto.h"
#include "TiledLayer.h"
#include "ToolPanel.h"
#include "WorkJournal.h"

namespace {

constexpr int kW = 2048, kH = 1536;

struct TBenchWork {
  QTemporaryDir Dir;
  QString Photo;
  TEditSession Session;
  TBenchWork() {
    Photo = Dir.path() + QStringLiteral("/photo.png");
    textured_photo::Make(kW, kH).save(Photo);
    for (auto* holder : Session.LayerHolders()) *holder = std::make_unique<TTiledLayer>();
    Session.StartHistory();
    LoadPhoto(Session, Photo, false);
  }
};

// A stroke over 3 x 2 tiles of paint; n makes each differ from the last.
void Stroke(TEditSession& s, int n) {
  THistoryStep step(s);
  HistoryTouchRect(s, LayerPaint, 300, 300, 812, 556);
  for (int y = 300; y < 556; ++y)
    for (int x = 300; x < 812; ++x) {
      const uint32_t v = 0x80000000u | uint32_t(x * 7 + y * 13 + n);
      std::memcpy(s.PaintLayer->Pixel(x, y), &v, 4);
    }
}

// A polygon closed over the whole photo on the selection layer, as the marking tool closes one:
// added on odd steps, taken away on even ones.
void WholeLayer(TEditSession& s, int n) {
  THistoryStep step(s);
  HistoryTouchLayer(s, LayerSelection);
  TPolygonState& polygon = s.Polygon;
  polygon.PolygonIdle = true;
  uint8_t action = 0;
  StartPolygon(polygon, n % 2 == 0, action);
  for (const TPolygonPoint corner : {TPolygonPoint{0, 0}, {kW, 0}, {kW, kH}, {0, kH}}) {
    SetMovingPoint(polygon, corner);
    AddPolygonCorner(polygon);
  }
  std::vector<int> alikeTiles;
  ClosePolygon(polygon, *s.SelectionLayer, kW, kH, false, &alikeTiles);
  HistoryNoteChangedAlike(s, LayerSelection, alikeTiles);
}

void Steps(benchmark::State& st, void (*edit)(TEditSession&, int)) {
  TBenchWork w;
  // A small history reuses the memory of the steps it lets go: the steps are timed, not the
  // system mapping fresh pages at whichever iteration the history happens to grow.
  w.Session.History->SetBudget(size_t(64) << 20);
  std::unique_ptr<TWorkJournal> journal;
  if (st.range(0)) journal = std::make_unique<TWorkJournal>(w.Session, w.Dir.path() + QStringLiteral("/journal"), size_t(1) << 40);
  edit(w.Session, 0);  // the journal's start (its snapshot) is not a step's cost
  if (journal) journal->Flush();
  int n = 1;
  for (auto _ : st) {
    edit(w.Session, n++);
    st.PauseTiming();
    if (journal) journal->Flush();
    st.ResumeTiming();
  }
}

// The first stroke after a save, which starts the journal again from a snapshot of the work.
void BM_FirstStrokeAfterSave(benchmark::State& st) {
  TBenchWork w;
  std::unique_ptr<TWorkJournal> journal;
  if (st.range(0)) journal = std::make_unique<TWorkJournal>(w.Session, w.Dir.path() + QStringLiteral("/journal"), size_t(1) << 40);
  int n = 1;
  for (auto _ : st) {
    st.PauseTiming();
    w.Session.History->MarkSaved();
    if (journal) journal->Flush();
    st.ResumeTiming();
    Stroke(w.Session, n++);
  }
  if (journal) journal->Flush();
}

void BM_StepStroke6Tiles(benchmark::State& st) { Steps(st, Stroke); }
void BM_StepWholeLayerPolygon(benchmark::State& st) { Steps(st, WholeLayer); }

// 50 steps: strokes and whole-layer polygons in turn, left by an editor that is gone.
struct TLeftWork {
  QTemporaryDir Dir;
  QByteArray Journal;
  QByteArray Project;
};
TLeftWork& Left() {
  static TLeftWork* left = [] {
    auto* l = new TLeftWork;
    TBenchWork w;
    {
      TWorkJournal journal(w.Session, l->Dir.path(), size_t(1) << 40);
      for (int i = 0; i < 50; ++i) (i % 2 ? WholeLayer : Stroke)(w.Session, i + 1);
      journal.Flush();
      QFile f(journal.Path());
      f.open(QIODevice::ReadOnly);
      l->Journal = f.readAll();
    }
    std::array<QString, kLayerCount> names;
    for (int i = 0; i < kLayerCount; ++i) names[size_t(i)] = QLatin1String(kLayerNameKeys[size_t(i)]);
    l->Project = EncodeProject(CaptureProject(w.Session), QImage(), names);
    return l;
  }();
  return *left;
}

void BM_RestoreJournal50Steps(benchmark::State& st) {
  const QByteArray& bytes = Left().Journal;
  TBenchWork w;
  for (auto _ : st) {
    const TJournalContents c = ParseJournal(bytes);
    if (RestoreJournal(w.Session, c) != TJournalRestore::Whole) st.SkipWithError("not restored");
  }
  st.counters["journal_MB"] = double(bytes.size()) / (1 << 20);
}

void BM_OpenProjectOfTheSameWork(benchmark::State& st) {
  const QByteArray& bytes = Left().Project;
  TBenchWork w;
  for (auto _ : st) {
    TProject p;
    if (!DecodeProject(bytes, QString(), p).Key.isEmpty()) st.SkipWithError("not decoded");
    w.Session.History->Clear();
    ApplyProject(w.Session, p);
  }
  st.counters["project_MB"] = double(bytes.size()) / (1 << 20);
}

}  // namespace

BENCHMARK(BM_StepStroke6Tiles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepWholeLayerPolygon)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstStrokeAfterSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestoreJournal50Steps)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_OpenProjectOfTheSameWork)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_MAIN();
