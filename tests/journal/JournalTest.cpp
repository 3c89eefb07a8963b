// The journal as a crash leaves it: a child process edits a photo with the journal on and is
// killed with SIGKILL; the parent recovers the work into a fresh session and checks it pixel for
// pixel against the same edits made without a journal, also with the file cut inside a record,
// a byte flipped in a middle record, and headers it must refuse.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

TEST_F(JournalTest, UnusableFilesAreSetAsideOnceAndThoseHoldingNothingGoQuietly) {
  QDir().mkpath(folder_);
  QByteArray newer = JournalHeader();
  newer[8] = char(kJournalVersion + 1);
  const QString damaged = DamagedJournalFolder(folder_);
  const struct {
    const char* name;
    QByteArray bytes;
    bool setAside;  // else deleted: nothing was ever written in it
  } cases[] = {{"newer.journal", newer + QByteArray(100, 'x'), true},
               {"foreign.journal", QByteArray("PK\3\4 something else entirely"), true},
               {"empty.journal", QByteArray(), false},
               {"cut-header.journal", JournalHeader().left(5), false},
               {"header-only.journal", JournalHeader(), false},
               {"zeros.journal", QByteArray(4096, '\0'), false}};
  for (const auto& c : cases) WriteAll(folder_ + u'/' + QLatin1String(c.name), c.bytes);
  const TJournalScan scan = FindLeftJournals(folder_);
  EXPECT_TRUE(scan.Recoverable.empty());
  EXPECT_EQ(scan.SetAside.size(), 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString kept = damaged + u'/' + QLatin1String(c.name);
    EXPECT_FALSE(QFileInfo::exists(folder_ + u'/' + QLatin1String(c.name)));
    EXPECT_EQ(scan.SetAside.contains(kept), c.setAside);
    if (c.setAside) {
      EXPECT_EQ(ReadAll(kept), c.bytes);
    }
  }
  // Told once: the next start finds nothing to say.
  const TJournalScan again = FindLeftJournals(folder_);
  EXPECT_TRUE(again.SetAside.isEmpty() && again.Recoverable.empty());
  EXPECT_EQ(QDir(folder_).entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::System).size(), 0);
}

// The work in a journal left by a killed editor that ended right after opening the photo.
class DamagedJournalTest : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    path_ = EditAndKill(photo_, folder_, TChildRun::BeforeMirror);
    whole_ = ReadAll(path_);
    ends_ = RecordEnds(whole_);
  }
  QString path_;
  QByteArray whole_;
  std::vector<qint64> ends_;
};

void PutLength(QByteArray& bytes, qint64 at, uint32_t length) { std::memcpy(bytes.data() + at, &length, 4); }

// Rewrites the record at [start, end) with the payload given and a valid check.
QByteArray WithRecord(const QByteArray& bytes, qint64 start, qint64 end, TJournalRecordType type,
                      const QByteArray& payload) {
  QByteArray record;
  AppendJournalRecord(record, type, payload);
  return bytes.left(start) + record + bytes.mid(end);
}

TEST_F(DamagedJournalTest, EachDamagedLayoutKeepsTheFileAndRestoresWhatItCan) {
  const size_t steps = Edits().size() - 2;
  ASSERT_EQ(ends_.size(), 2 + steps);
  const qint64 afterSource = ends_[0], afterSnapshot = ends_[1];
  QByteArray overLong = whole_, flippedFirstStep = whole_, flippedFourth = whole_,
             flippedSnapshot = whole_;
  PutLength(overLong, afterSnapshot, 0x7FFFFFF0u);
  flippedFirstStep[qsizetype((afterSnapshot + ends_[2]) / 2)] ^= 0x20;
  flippedFourth[qsizetype((ends_[4] + ends_[5]) / 2)] ^= 0x20;
  flippedSnapshot[qsizetype((afterSource + afterSnapshot) / 2)] ^= 0x01;
  const QByteArray undecodableStep = WithRecord(whole_, afterSnapshot, ends_[2], TJournalRecordType::Step,
                                                qCompress(QByteArray("not a step"), 1));
  const QByteArray zeroTail = whole_ + QByteArray(1 << 20, '\0');
  // What comes back: the number of edits, or -1 when nothing can (the file is set aside).
  const struct {
    const char* what;
    QByteArray bytes;
    int edits;
    TJournalRestore restore;
  } cases[] = {
      {"a record length over 1 GB after the snapshot", overLong, 0, TJournalRestore::UpToDamage},
      {"a byte flipped in the first step", flippedFirstStep, 0, TJournalRestore::UpToDamage},
      {"a step that checks out but does not decode", undecodableStep, 0, TJournalRestore::UpToDamage},
      {"a byte flipped in the fourth step", flippedFourth, 3, TJournalRestore::UpToDamage},
      {"zeros after the last record", zeroTail, int(steps), TJournalRestore::Whole},
      {"a damaged snapshot", flippedSnapshot, -1, TJournalRestore::Failed},
      {"a snapshot cut short", whole_.left(afterSnapshot - 100), -1, TJournalRestore::Failed},
      {"a record length over 1 GB after the source", [&] {
         QByteArray b = whole_;
         PutLength(b, afterSource, 0x7FFFFFF0u);
         return b;
       }(), -1, TJournalRestore::Failed},
  };
  const QString damaged = DamagedJournalFolder(folder_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(damaged).removeRecursively();
    WriteAll(path_, c.bytes);
    TJournalScan scan = FindLeftJournals(folder_);
    const QString kept = damaged + u'/' + QFileInfo(path_).fileName();
    if (c.edits < 0) {
      EXPECT_TRUE(scan.Recoverable.empty());
      EXPECT_EQ(scan.SetAside, QStringList{kept});
      EXPECT_EQ(ReadAll(kept), c.bytes);
      EXPECT_FALSE(QFileInfo::exists(path_));
      QFile::rename(kept, path_);
      continue;
    }
    ASSERT_EQ(scan.Recoverable.size(), 1u);
    TLeftJournal& left = scan.Recoverable[0];
    EXPECT_TRUE(HoldsUnsavedWork(left.Contents));
    EXPECT_EQ(left.PhotoSize, QSize(kWidth, kHeight));
    TWork got;
    qint64 used = 0;
    ASSERT_EQ(RestoreJournal(got.Session, left.Contents, &used), c.restore);
    ExpectSameWork(got.Session, Expected(photo_, size_t(c.edits))->Session, "restored");
    if (c.restore == TJournalRestore::Whole) continue;
    // The file is kept whole aside; the part restored is where the work carries on.
    EXPECT_EQ(SetAsideJournal(left, used), kept);
    EXPECT_EQ(ReadAll(kept), c.bytes);
    EXPECT_EQ(ReadAll(path_), c.bytes.left(used));
    left.Lock.reset();
    // Only the snapshot of a photo just opened holds nothing unsaved: that copy goes.
    TJournalScan again = FindLeftJournals(folder_);
    if (c.edits == 0) {
      EXPECT_TRUE(again.Recoverable.empty());
      EXPECT_EQ(ReadAll(kept), c.bytes);
      continue;
    }
    ASSERT_EQ(again.Recoverable.size(), 1u);
    TWork carried;
    EXPECT_EQ(RestoreJournal(carried.Session, again.Recoverable[0].Contents), TJournalRestore::Whole);
    ExpectSameWork(carried.Session, got.Session, "carried on");
  }
}

qint64 PeakMemoryKB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(DamagedJournalTest, LinksPipesAndSparseFilesAreNotReadAndNoWorkIsLost) {
  const QString link = folder_ + QStringLiteral("/zero.journal"),
                fifo = folder_ + QStringLiteral("/pipe.journal"),
                sparse = folder_ + QStringLiteral("/sparse.journal"),
                empty = folder_ + QStringLiteral("/empty.journal");
  ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(link).constData()), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  WriteAll(empty, {});
  constexpr qint64 kSparse = qint64(2) << 30;
  {
    QFile f(sparse);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(kSparse));
  }
  // The killed editor's journal, grown to 2 GB of holes after its records.
  ASSERT_EQ(::truncate(QFile::encodeName(path_).constData(), kSparse), 0);
  const qint64 before = PeakMemoryKB();
  TJournalScan scan = FindLeftJournals(folder_);
  EXPECT_LT(PeakMemoryKB() - before, 64 << 10) << "kB more at the peak";
  const QString damaged = DamagedJournalFolder(folder_);
  QStringList setAside = scan.SetAside;
  setAside.sort();
  EXPECT_EQ(setAside, (QStringList{damaged + QStringLiteral("/pipe.journal"), damaged + QStringLiteral("/zero.journal")}));
  EXPECT_TRUE(QFileInfo(damaged + QStringLiteral("/zero.journal")).isSymLink());
  // Nothing was ever written in these.
  EXPECT_FALSE(QFileInfo::exists(sparse));
  EXPECT_FALSE(QFileInfo::exists(empty));
  ASSERT_EQ(scan.Recoverable.size(), 1u);
  EXPECT_EQ(scan.Recoverable[0].Contents.Damage, TJournalDamage::None);
  TWork got;
  EXPECT_EQ(RestoreJournal(got.Session, scan.Recoverable[0].Contents), TJournalRestore::Whole);
  ExpectSameWork(got.Session, Expected(photo_, Edits().size() - 2)->Session, "restored");
}

TEST_F(DamagedJournalTest, RecordsPastTheReadingBoundAreNotReadAndTheFileIsKept) {
  // Bound to a little more than the source and snapshot: the steps are past it.
  const qint64 bound = ends_[1] + 10;
  QFile file(path_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  struct TFile : TJournalInput {
    QFile& F;
    explicit TFile(QFile& f) : F(f) {}
    qint64 Size() const override { return F.size(); }
    bool Read(qint64 at, char* out, qint64 n) override { return F.seek(at) && F.read(out, n) == n; }
  } input(file);
  const TJournalContents c = ReadJournal(input, bound);
  EXPECT_EQ(c.Damage, TJournalDamage::TooLarge);
  EXPECT_EQ(c.Records.size(), 2u);
  EXPECT_TRUE(HoldsUnsavedWork(c));
  TWork got;
  EXPECT_EQ(RestoreJournal(got.Session, c), TJournalRestore::UpToDamage);
  ExpectSameWork(got.Session, Expected(photo_, 0)->Session, "the snapshot");
}

TEST_F(JournalTest, TwoLeftJournalsAreBothOfferedTheNewestFirst) {
  const QString first = EditAndKill(photo_, folder_, TChildRun::BeforeMirror);
  const QString older = folder_ + QStringLiteral("/older.journal");
  ASSERT_TRUE(QFile::rename(first, older));
  const QString newer = EditAndKill(photo_, dir_.path() + QStringLiteral("/second"), TChildRun::All);
  ASSERT_TRUE(QFile::rename(newer, folder_ + QStringLiteral("/newer.journal")));
  {
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }
  TJournalScan scan = FindLeftJournals(folder_);
  ASSERT_EQ(scan.Recoverable.size(), 2u);
  EXPECT_EQ(QFileInfo(scan.Recoverable[0].Path).fileName(), QStringLiteral("newer.journal"));
  EXPECT_EQ(QFileInfo(scan.Recoverable[1].Path).fileName(), QStringLiteral("older.journal"));
  EXPECT_GT(scan.Recoverable[0].LastChanged, scan.Recoverable[1].LastChanged);
  for (size_t i = 0; i < 2; ++i) {
    TWork got;
    EXPECT_EQ(RestoreJournal(got.Session, scan.Recoverable[i].Contents), TJournalRestore::Whole);
    ExpectSameWork(got.Session, Expected(photo_, i == 0 ? Edits().size() : Edits().size() - 2)->Session, "restored");
  }
}

// A step that changes every tile of the paint layer, each pixel told by step and place.
TJournalStep WholePaintLayer(int n) {
  TJournalStep step;
  for (int index = 0; index < TTiledLayer::TilesPerSide * TTiledLayer::TilesPerSide; ++index) {
    TJournalTile& t = step.Tiles.emplace_back();
    t.Layer = LayerPaint;
    t.Index = index;
    const TJournalTileRect g = JournalTileRect(index);
    t.Pixels.resize(size_t(g.W) * g.H);
    for (size_t i = 0; i < t.Pixels.size(); ++i) t.Pixels[i] = 0x80000000u | uint32_t(n) << 16 | uint32_t(i % 997);
  }
  return step;
}

TEST_F(JournalTest, ReplayPastTheHistorysBudgetStopsAndSaysSo) {
  // A journal of whole-layer steps, far more than the writer keeps before starting afresh.
  const QString path = EditAndKill(photo_, folder_, TChildRun::BeforeMirror);
  const QByteArray left = ReadAll(path);
  QByteArray bytes = left.left(RecordEnds(left)[1]);
  constexpr int kSteps = 12;
  for (int n = 0; n < kSteps; ++n)
    AppendJournalRecord(bytes, TJournalRecordType::Step, EncodeJournalStep(WholePaintLayer(n + 1)));
  const TJournalContents c = ParseJournal(bytes);
  ASSERT_EQ(c.Records.size(), size_t(2 + kSteps));
  const uint64_t stepBytes = JournalStepClaimedBytes(c.Records[2].Payload);
  const auto paintAt = [](TWork& w) { return *reinterpret_cast<const uint32_t*>(w.Session.PaintLayer->Pixel(1000, 700)); };
  // A budget the steps pass after three: the work as of the third, said so.
  TWork small;
  small.Session.History->SetBudget(size_t(stepBytes * 3 / 4) + 1);
  qint64 used = 0;
  EXPECT_EQ(RestoreJournal(small.Session, c, &used), TJournalRestore::TooLong);
  EXPECT_EQ(used, c.Records[4].End);
  TWork third;
  ASSERT_EQ(RestoreJournal(third.Session, ParseJournal(bytes.left(c.Records[4].End))), TJournalRestore::Whole);
  EXPECT_EQ(paintAt(small), paintAt(third));
  EXPECT_EQ(paintAt(small) >> 16 & 0xFF, 3u);
  // With the usual budget the same journal comes back whole.
  TWork usual;
  EXPECT_EQ(RestoreJournal(usual.Session, c), TJournalRestore::Whole);
  EXPECT_EQ(paintAt(usual) >> 16 & 0xFF, uint32_t(kSteps));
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

// The journal names the work by its file without the folder: the photo's, the project's, none
// for the sample; a name too long is cut at a character. Recovered work keeps the name.
TEST_F(JournalTest, TheSourceRecordNamesTheWorksFileWithoutItsFolder) {
  const QString longName = QString(700, QChar(0x17C)) + QStringLiteral(".png");  // 'ż': two bytes each
  const struct {
    const char* what;
    QString workFile;  // empty: as LoadPhoto left it
    QString name;
  } cases[] = {{"photo", {}, QStringLiteral("photo.png")},
               {"project", QStringLiteral("/home/user/garaż/moje auto.ora"), QStringLiteral("moje auto.ora")},
               {"sample", QStringLiteral(":/res/DEMO_FOTO"), {}},
               {"long", dir_.path() + u'/' + longName, longName.left(kMaxJournalWorkNameBytes / 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWork w;
    ASSERT_TRUE(LoadPhoto(w.Session, photo_, false).Ok());
    if (!c.workFile.isEmpty()) w.Session.Files.RememberWorkFile(c.workFile);
    TWorkJournal journal(w.Session, folder_);
    Edits()[0](w.Session);
    journal.Flush();
    const TJournalContents contents = ParseJournal(ReadAll(journal.Path()));
    ASSERT_EQ(contents.Records.size(), 3u);
    TJournalSourceHead head;
    ASSERT_TRUE(DecodeJournalSourceHead(contents.Records[0].Payload, head));
    EXPECT_EQ(head.WorkName, c.name);
    EXPECT_EQ(head.Size, QSize(kWidth, kHeight));
    TWork got;
    got.Session.Files.RememberWorkFile(photo_);
    ASSERT_EQ(RestoreJournal(got.Session, contents), TJournalRestore::Whole);
    EXPECT_EQ(got.Session.Files.WorkName(), c.name);
    EXPECT_TRUE(got.Session.Files.WorkFile().isEmpty());  // only its name is known
  }
}

TEST(JournalFormat, SourceRecordsCarryTheNameAndThoseWithoutOneStillDecode) {
  TPhotoSource source;
  source.Bytes = QByteArray("\x89PNG photo bytes");
  source.Size = QSize(640, 400);
  source.Mirrored = true;
  // As the first version wrote it: the size, the mirror, the bytes.
  QByteArray old;
  for (const uint32_t v : {640u, 400u}) old.append(reinterpret_cast<const char*>(&v), 4);
  old.append('\1');
  old.append(source.Bytes);
  const struct {
    const char* what;
    QByteArray payload;
    QString name;
  } good[] = {{"named", EncodeJournalSource(source, QStringLiteral("Zażółć auto.jpg")), QStringLiteral("Zażółć auto.jpg")},
              {"unnamed", EncodeJournalSource(source), {}},
              {"first version", old, {}}};
  for (const auto& c : good) {
    SCOPED_TRACE(c.what);
    TPhotoSource back;
    QString name = QStringLiteral("stale");
    ASSERT_TRUE(DecodeJournalSource(c.payload, back, &name));
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(back.Bytes, source.Bytes);
    EXPECT_EQ(back.Size, source.Size);
    EXPECT_TRUE(back.Mirrored);
  }
  EXPECT_EQ(EncodeJournalSource(source), old);
  // A flag no version writes, a name running past the record or of no bytes.
  const QByteArray named = good[0].payload;
  QByteArray unknownFlag = named, pastTheEnd = named.left(9 + 2 + 5), empty = named;
  unknownFlag[8] = char(unknownFlag[8] | 4);
  empty[9] = empty[10] = 0;
  for (const QByteArray& bad : {unknownFlag, pastTheEnd, empty, named.left(10)}) {
    TPhotoSource back;
    EXPECT_FALSE(DecodeJournalSource(bad, back));
  }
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
  // Cut short, claiming a layer that does not exist, or a size its two tiles cannot reach.
  EXPECT_FALSE(DecodeJournalStep(payload.left(payload.size() / 2), back));
  QByteArray inflated = payload;
  const uint32_t claimed = 4u << 20;
  for (int i = 0; i < 4; ++i) inflated[i] = char(claimed >> (24 - 8 * i));
  EXPECT_FALSE(DecodeJournalStep(inflated, back));
  // A step of every tile, edge tiles included, that inflates a thousandfold still decodes.
  TJournalStep whole;
  for (int index = 0; index < TTiledLayer::TilesPerSide * TTiledLayer::TilesPerSide; ++index) {
    const TJournalTileRect r = JournalTileRect(index);
    whole.Tiles.push_back({LayerTint, index, false, 0, std::vector<uint32_t>(size_t(r.W) * r.H, 0x11223344u)});
  }
  ASSERT_TRUE(DecodeJournalStep(EncodeJournalStep(whole), back));
  EXPECT_TRUE(back.Tiles.back().Pixels == whole.Tiles.back().Pixels);
  step.Tiles[1].Layer = kLayerCount;
  EXPECT_FALSE(DecodeJournalStep(EncodeJournalStep(step), back));
}

}  // namespace
