// The journal as a crash leaves it: a child process edits a photo with the journal on and is
// killed with SIGKILL; the parent recovers the work into a fresh session and checks it pixel for
// pixel against the same edits made without a journal, also with the file cut inside a record,
// a byte flipped in a middle record, and headers it must refuse.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "EditSession.h"
#include "Elements.h"
#include "History.h"
#include "JournalFormat.h"
#include "JournalRecovery.h"
#include "ProjectFile.h"
#include "TexturedPhoto.h"
#include "TiledLayer.h"
#include "ToolPanel.h"
#include "WorkJournal.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1536;

struct TWork {
  TEditSession Session;
  TWork() {
    for (auto* holder : Session.LayerHolders()) *holder = std::make_unique<TTiledLayer>();
    Session.StartHistory();
  }
};

void Rect(TEditSession& s, int layer, int x0, int y0, int x1, int y1, uint32_t v) {
  THistoryStep step(s);
  HistoryTouchRect(s, layer, x0, y0, x1, y1);
  TTiledLayer& l = *s.Layers()[size_t(layer)];
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) std::memcpy(l.Pixel(x, y), &v, 4);
}

// The user's actions, each a history step (or an undo or redo), in order.
using TEdit = std::function<void(TEditSession&)>;
std::vector<TEdit> Edits() {
  return {
      // A stroke over 3 x 2 tiles of paint, with a gradient so no tile is one colour.
      [](TEditSession& s) {
        THistoryStep step(s);
        HistoryTouchRect(s, LayerPaint, 300, 300, 900, 700);
        for (int y = 300; y < 700; ++y)
          for (int x = 300; x < 900; ++x) {
            const uint32_t v = 0x80000000u | uint32_t(x * 7 + y * 13);
            std::memcpy(s.PaintLayer->Pixel(x, y), &v, 4);
          }
      },
      [](TEditSession& s) { Rect(s, LayerSelection, 0, 0, kWidth, kHeight, 0xFF00FF00u); },
      [](TEditSession& s) {
        THistoryStep step(s);
        TPlacedElement& e = AppendElement(s);
        e.Present = 1;
        e.Category = CategoryStickers;
        e.Group = QStringLiteral("naklejki");
        e.Picture = QStringLiteral("gwiazda.png");
        e.Corners.c[0] = {100, 120, 0, 0};
        e.Corners.c[2] = {400, 380, 1, 1};
        s.PaintColor.Color = 0x123456;
      },
      [](TEditSession& s) { Rect(s, LayerTint, 1000, 200, 1300, 500, 0x40102030u); },
      [](TEditSession& s) { s.History->Undo(); },
      [](TEditSession& s) { s.History->Undo(); },
      [](TEditSession& s) { s.History->Redo(); },
      [](TEditSession& s) { Rect(s, LayerPaintArea, 1900, 1400, 2048, 1536, 0xFFFFFFFFu); },
      [](TEditSession& s) { MirrorPhotoAndElements(s); },
      [](TEditSession& s) { Rect(s, LayerPaint, 10, 10, 60, 60, 0xFF0000FFu); },
  };
}

QString WritePhoto(const QString& folder) {
  const QString path = folder + QStringLiteral("/photo.png");
  textured_photo::Make(kWidth, kHeight).save(path);
  return path;
}

// The work after the first count edits, made without a journal.
std::unique_ptr<TWork> Expected(const QString& photo, size_t count) {
  auto w = std::make_unique<TWork>();
  EXPECT_TRUE(LoadPhoto(w->Session, photo, false).Ok());
  const auto edits = Edits();
  for (size_t i = 0; i < count; ++i) edits[i](w->Session);
  return w;
}

void ExpectSameWork(TEditSession& got, TEditSession& want, const char* what) {
  SCOPED_TRACE(what);
  const TProject a = CaptureProject(got), b = CaptureProject(want);
  ASSERT_EQ(a.Width, b.Width);
  for (int i = 0; i < kLayerCount; ++i) EXPECT_TRUE(a.Layers[size_t(i)] == b.Layers[size_t(i)]) << "layer " << i;
  ASSERT_EQ(a.Elements.size(), b.Elements.size());
  for (size_t i = 0; i < a.Elements.size(); ++i) {
    EXPECT_EQ(a.Elements[i].Picture, b.Elements[i].Picture);
    EXPECT_EQ(a.Elements[i].Corners.c[0].x, b.Elements[i].Corners.c[0].x);
  }
  EXPECT_EQ(a.PaintColor.Color, b.PaintColor.Color);
  EXPECT_EQ(got.Source.Mirrored, want.Source.Mirrored);
  EXPECT_EQ(got.Source.Bytes, want.Source.Bytes);
}

// The edits a child process makes before it is killed: all of them, all but the last two, or
// the noise steps of the compaction test.
enum class TChildRun { All, BeforeMirror, Noise };
constexpr char kChildVariable[] = "CARSTYLER_JOURNAL_CHILD";
constexpr size_t kCompactionBudget = 2u << 20;
constexpr int kNoiseSteps = 30;  // about 15 MB of records without compaction
void Noise(TEditSession& s, int n);

// Runs this test program again as a separate process that opens the photo, edits it with the
// journal on, waits until the journal holds every step, and is killed with SIGKILL. Returns the
// journal it left.
QString EditAndKill(const QString& photo, const QString& folder, TChildRun run) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(kChildVariable),
             QStringLiteral("%1|%2|%3").arg(int(run)).arg(photo, folder));
  child.setProcessEnvironment(env);
  child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=JournalChild.*")});
  EXPECT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files);
  EXPECT_EQ(files.size(), 1);
  return files.isEmpty() ? QString() : folder + u'/' + files.front();
}

// The child's side: does nothing unless started by EditAndKill.
TEST(JournalChild, EditsAndIsKilled) {
  const QStringList parts = qEnvironmentVariable(kChildVariable).split(u'|');
  if (parts.size() != 3) GTEST_SKIP() << "run by the journal tests in a process of their own";
  const auto run = TChildRun(parts[0].toInt());
  TWork w;
  ASSERT_TRUE(LoadPhoto(w.Session, parts[1], false).Ok());
  TWorkJournal journal(w.Session, parts[2], run == TChildRun::Noise ? kCompactionBudget : 0);
  const auto edits = Edits();
  if (run == TChildRun::Noise)
    for (int i = 0; i < kNoiseSteps; ++i) Noise(w.Session, i);
  else
    for (size_t i = 0; i < edits.size() - (run == TChildRun::All ? 0 : 2); ++i) edits[i](w.Session);
  journal.Flush();
  ::kill(::getpid(), SIGKILL);
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Where each record of the file ends.
std::vector<qint64> RecordEnds(const QByteArray& bytes) {
  std::vector<qint64> ends;
  qint64 at = kJournalHeaderBytes;
  while (at + 4 <= bytes.size()) {
    uint32_t length = 0;
    std::memcpy(&length, bytes.constData() + at, 4);
    at += kJournalFrameBytes + length;
    ends.push_back(at);
  }
  return ends;
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.path() + QStringLiteral("/journal");
    photo_ = WritePhoto(dir_.path());
  }
  QTemporaryDir dir_;
  QString folder_, photo_;
};

TEST_F(JournalTest, KilledEditorIsRecoveredPixelForPixelWithItsUndoHistory) {
  EditAndKill(photo_, folder_, TChildRun::All);
  TJournalScan scan = FindLeftJournals(folder_);
  ASSERT_EQ(scan.Recoverable.size(), 1u);
  TWork got;
  ASSERT_EQ(RestoreJournal(got.Session, scan.Recoverable[0].Contents), TJournalRestore::Whole);
  const auto want = Expected(photo_, Edits().size());
  ExpectSameWork(got.Session, want->Session, "recovered");
  EXPECT_TRUE(got.Session.History->Modified());
  // The step after the mirror is undone just as it would have been.
  ASSERT_TRUE(got.Session.History->CanUndo());
  got.Session.History->Undo();
  want->Session.History->Undo();
  ExpectSameWork(got.Session, want->Session, "undone after recovery");
}

TEST_F(JournalTest, KillDuringAWriteLosesOnlyTheStepBeingWritten) {
  const QString path = EditAndKill(photo_, folder_, TChildRun::All);
  const QByteArray whole = ReadAll(path);
  const std::vector<qint64> ends = RecordEnds(whole);
  // Records: source and snapshot (as the mirror left the work), then the step after it. A cut
  // anywhere in that step's record brings back the work as of the mirror.
  ASSERT_EQ(ends.size(), 3u);
  ASSERT_EQ(ends.back(), whole.size());
  const auto atMirror = Expected(photo_, Edits().size() - 1);
  for (const qint64 cut : {ends[1] + 1, ends[1] + 4, ends[1] + 9, (ends[1] + ends[2]) / 2, ends[2] - 1}) {
    SCOPED_TRACE(cut);
    WriteAll(path, whole.left(cut));
    TJournalScan scan = FindLeftJournals(folder_);
    ASSERT_EQ(scan.Recoverable.size(), 1u);
    EXPECT_EQ(scan.Recoverable[0].Contents.Damage, TJournalDamage::TornTail);
    TWork got;
    EXPECT_EQ(RestoreJournal(got.Session, scan.Recoverable[0].Contents), TJournalRestore::Whole);
    ExpectSameWork(got.Session, atMirror->Session, "cut");
  }
}

TEST_F(JournalTest, StepsBeforeTheMirrorReplayAndADamagedMiddleRecordStopsThere) {
  // Killed before the mirror: every edit is a record of its own after the snapshot.
  const auto edits = Edits();
  const QString path = EditAndKill(photo_, folder_, TChildRun::BeforeMirror);
  const QByteArray whole = ReadAll(path);
  const std::vector<qint64> ends = RecordEnds(whole);
  // Source, snapshot, then one record per edit.
  ASSERT_EQ(ends.size(), 2 + edits.size() - 2);
  {
    TJournalScan scan = FindLeftJournals(folder_);
    ASSERT_EQ(scan.Recoverable.size(), 1u);
    TWork got;
    EXPECT_EQ(RestoreJournal(got.Session, scan.Recoverable[0].Contents), TJournalRestore::Whole);
    ExpectSameWork(got.Session, Expected(photo_, edits.size() - 2)->Session, "whole");
  }
  // A byte flipped inside the fourth edit's record: the work as of the third, said so.
  QByteArray flipped = whole;
  flipped[qsizetype((ends[4] + ends[5]) / 2)] ^= 0x20;
  WriteAll(path, flipped);
  TJournalScan scan = FindLeftJournals(folder_);
  ASSERT_EQ(scan.Recoverable.size(), 1u);
  EXPECT_EQ(scan.Recoverable[0].Contents.Damage, TJournalDamage::Damaged);
  TWork got;
  EXPECT_EQ(RestoreJournal(got.Session, scan.Recoverable[0].Contents), TJournalRestore::UpToDamage);
  ExpectSameWork(got.Session, Expected(photo_, 3)->Session, "up to the damage");
}

TEST_F(JournalTest, NewerOrForeignFilesAreRefusedAndKept) {
  QDir().mkpath(folder_);
  QByteArray newer = JournalHeader();
  newer[8] = char(kJournalVersion + 1);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"newer.journal", newer + QByteArray(100, 'x')},
               {"foreign.journal", QByteArray("PK\3\4 something else entirely")}};
  for (const auto& c : cases) WriteAll(folder_ + u'/' + QLatin1String(c.name), c.bytes);
  const TJournalScan scan = FindLeftJournals(folder_);
  EXPECT_TRUE(scan.Recoverable.empty());
  EXPECT_EQ(scan.Refused.size(), 2);
  for (const auto& c : cases) EXPECT_EQ(ReadAll(folder_ + u'/' + QLatin1String(c.name)), c.bytes);
}

TEST_F(JournalTest, RunningEditorsKeepTheirOwnAndACleanEndOrSaveLeavesNothing) {
  TWork a, b;
  ASSERT_TRUE(LoadPhoto(a.Session, photo_, false).Ok());
  ASSERT_TRUE(LoadPhoto(b.Session, photo_, false).Ok());
  auto ja = std::make_unique<TWorkJournal>(a.Session, folder_);
  auto jb = std::make_unique<TWorkJournal>(b.Session, folder_);
  EXPECT_NE(ja->Path(), jb->Path());
  Edits()[0](a.Session);
  Edits()[1](b.Session);
  ja->Flush();
  jb->Flush();
  EXPECT_TRUE(QFile::exists(ja->Path()) && QFile::exists(jb->Path()));
  EXPECT_TRUE(FindLeftJournals(folder_).Recoverable.empty());  // both editors are running

  a.Session.History->MarkSaved();  // a saved project
  ja->Flush();
  EXPECT_FALSE(QFile::exists(ja->Path()));
  Edits()[3](a.Session);  // a change after the save starts the journal again
  ja->Flush();
  EXPECT_TRUE(QFile::exists(ja->Path()));

  ASSERT_TRUE(LoadPhoto(a.Session, photo_, true).Ok());  // another photo: the last work was given up
  ja->Flush();
  EXPECT_FALSE(QFile::exists(ja->Path()));

  const QString pathB = jb->Path();
  jb.reset();  // a clean exit
  ja.reset();
  EXPECT_FALSE(QFile::exists(pathB));
  EXPECT_TRUE(QDir(folder_).entryList(QDir::Files).isEmpty());
}

TEST_F(JournalTest, UnwritableFolderIsToldOnceAndEditingGoesOn) {
  WriteAll(dir_.path() + QStringLiteral("/file"), "not a folder");
  TWork w;
  ASSERT_TRUE(LoadPhoto(w.Session, photo_, false).Ok());
  TWorkJournal journal(w.Session, dir_.path() + QStringLiteral("/file/journal"));
  int told = 0;
  journal.OnFailure = [&told] { ++told; };
  for (const TEdit& edit : Edits()) edit(w.Session);
  journal.Flush();
  EXPECT_TRUE(journal.Failed());
  EXPECT_EQ(told, 1);
  ExpectSameWork(w.Session, Expected(photo_, Edits().size())->Session, "edited");
}

// Noise the compressor cannot shrink over two tiles of paint, different for each n.
void Noise(TEditSession& s, int n) {
  THistoryStep step(s);
  HistoryTouchRect(s, LayerPaint, 512, 512, 1024, 768);
  uint32_t r = 2654435761u * uint32_t(n + 1);
  for (int y = 512; y < 768; ++y)
    for (int x = 512; x < 1024; ++x) {
      r ^= r << 13, r ^= r >> 17, r ^= r << 5;
      std::memcpy(s.PaintLayer->Pixel(x, y), &r, 4);
    }
}

TEST_F(JournalTest, CompactionKeepsTheFileBoundedAndTheWorkWhole) {
  const size_t budget = kCompactionBudget;
  EditAndKill(photo_, folder_, TChildRun::Noise);
  TJournalScan scan = FindLeftJournals(folder_);
  ASSERT_EQ(scan.Recoverable.size(), 1u);
  // Past the snapshot, the steps stay within the budget and one step more.
  const QByteArray bytes = ReadAll(scan.Recoverable[0].Path);
  const std::vector<qint64> ends = RecordEnds(bytes);
  ASSERT_GE(ends.size(), 3u);
  EXPECT_LE(bytes.size() - ends[1], qint64(budget) + (qint64(1) << 20));
  TWork got;
  EXPECT_EQ(RestoreJournal(got.Session, scan.Recoverable[0].Contents), TJournalRestore::Whole);
  TWork want;
  ASSERT_TRUE(LoadPhoto(want.Session, photo_, false).Ok());
  for (int i = 0; i < kNoiseSteps; ++i) Noise(want.Session, i);
  ExpectSameWork(got.Session, want.Session, "compacted");
}

TEST(JournalFormat, StepRecordsRoundTripAndRejectWhatIsMalformed) {
  TJournalStep step;
  step.Kind = TJournalStepKind::Redo;
  step.State.PaintOpacity = 0.25f;
  step.State.Elements.resize(1);
  step.State.Elements[0].Text = QStringLiteral("Zażółć");
  step.State.Elements[0].PhotoLight = false;
  step.View = {2.0f, 10, 20, 3};
  TJournalTile& t = step.Tiles.emplace_back();
  t.Layer = LayerTint;
  t.Index = 63;  // the corner tile reaches the layer's edge
  const TJournalTileRect g = JournalTileRect(63);
  t.Pixels.assign(size_t(g.W) * g.H, 0x01020304u);
  t.Pixels.back() = 7;
  step.Tiles.push_back({LayerPaint, 0, true, 0xAABBCCDDu, {}});
  const QByteArray payload = EncodeJournalStep(step);
  TJournalStep back;
  ASSERT_TRUE(DecodeJournalStep(payload, back));
  EXPECT_EQ(back.Kind, step.Kind);
  EXPECT_EQ(back.State.Elements[0].Text, step.State.Elements[0].Text);
  EXPECT_EQ(back.View.ScrollY, 20);
  ASSERT_EQ(back.Tiles.size(), 2u);
  EXPECT_TRUE(back.Tiles[0].Pixels == step.Tiles[0].Pixels);
  EXPECT_EQ(back.Tiles[1].Value, 0xAABBCCDDu);
  EXPECT_FALSE(back.State.Elements[0].PhotoLight);
  // A record from before the light's switch was kept (no byte per element after the tiles)
  // reads, its element lit.
  QByteArray raw;
  ASSERT_TRUE(InflateJournalStep(payload, raw));
  raw.chop(qsizetype(step.State.Elements.size()));
  ASSERT_TRUE(DecodeJournalStep(qCompress(raw, 1), back));
  EXPECT_TRUE(back.State.Elements[0].PhotoLight);
  EXPECT_TRUE(back.Tiles[0].Pixels == step.Tiles[0].Pixels);
  // Cut short, or claiming a layer that does not exist.
  EXPECT_FALSE(DecodeJournalStep(payload.left(payload.size() / 2), back));
  step.Tiles[1].Layer = kLayerCount;
  EXPECT_FALSE(DecodeJournalStep(EncodeJournalStep(step), back));
}

}  // namespace
