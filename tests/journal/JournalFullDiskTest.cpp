// The journal on a disk that fills up while the user edits: the user is told at once, editing
// goes on, the journal comes back by itself once the disk takes writes again and its file then
// recovers the work. The disk is a small file system of its own filled with a file when this
// process may mount one, and an injected write error otherwise (and always).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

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

constexpr int kWidth = 1024, kHeight = 768;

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

// Two tiles of paint the compressor cannot shrink, different for each n: about 512 KB a record.
void Noise(TEditSession& s, int n) {
  THistoryStep step(s);
  HistoryTouchRect(s, LayerPaint, 512, 0, 1024, 256);
  uint32_t r = 2654435761u * uint32_t(n + 1);
  for (int y = 0; y < 256; ++y)
    for (int x = 512; x < 1024; ++x) {
      r ^= r << 13, r ^= r >> 17, r ^= r << 5;
      std::memcpy(s.PaintLayer->Pixel(x, y), &r, 4);
    }
}

// Edits of every kind: tiles of pixels and of one colour, an element, undo, redo.
void MixedEdits(TEditSession& s, uint32_t colour) {
  Rect(s, LayerSelection, 0, 0, kWidth, kHeight, 0xFF00FF00u);
  Rect(s, LayerTint, 100, 300, 700, 500, colour);
  {
    THistoryStep step(s);
    TPlacedElement& e = AppendElement(s);
    e.Present = 1;
    e.Category = CategoryStickers;
    e.Group = QStringLiteral("naklejki");
    e.Picture = QStringLiteral("gwiazda.png");
    e.Corners.c[0] = {100, 120, 0, 0};
    e.Corners.c[2] = {400, float(colour & 0xFF), 1, 1};
    s.PaintColor.Color = colour & 0xFFFFFF;
  }
  Rect(s, LayerPaint, 20, 20, 300, 90, colour | 0xFF000000u);
  s.History->Undo();
  s.History->Undo();
  s.History->Redo();
}

void ExpectSameWork(TEditSession& got, TEditSession& want) {
  const TProject a = CaptureProject(got), b = CaptureProject(want);
  ASSERT_EQ(a.Width, b.Width);
  for (int i = 0; i < kLayerCount; ++i) EXPECT_TRUE(a.Layers[size_t(i)] == b.Layers[size_t(i)]) << "layer " << i;
  ASSERT_EQ(a.Elements.size(), b.Elements.size());
  for (size_t i = 0; i < a.Elements.size(); ++i) {
    EXPECT_EQ(a.Elements[i].Picture, b.Elements[i].Picture);
    EXPECT_EQ(a.Elements[i].Corners.c[2].y, b.Elements[i].Corners.c[2].y);
  }
  EXPECT_EQ(a.PaintColor.Color, b.PaintColor.Color);
  EXPECT_EQ(got.Source.Mirrored, want.Source.Mirrored);
  EXPECT_EQ(got.Source.Bytes, want.Source.Bytes);
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

enum class TDisk { Injected, SmallFileSystem };
enum class TResume { AtTheNextStep, WhileIdle };

// A disk that fills up and frees again.
class TFillingDisk {
 public:
  TFillingDisk(TDisk kind, const QString& folder) : kind_(kind), folder_(folder) {
    QDir().mkpath(folder_);
    if (kind_ == TDisk::SmallFileSystem)
      mounted_ = ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, "size=48m") == 0;
  }
  ~TFillingDisk() {
    Free(nullptr);
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  }
  bool Ready() const { return kind_ == TDisk::Injected || mounted_; }
  bool Real() const { return kind_ == TDisk::SmallFileSystem; }

  void Fill(TWorkJournal& journal) {
    if (!Real()) {
      journal.InjectedWriteError = ENOSPC;
      return;
    }
    // Every block the file system has left goes to a file of its own.
    filler_ = ::open(QFile::encodeName(folder_ + QStringLiteral("/filler")).constData(),
                     O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler_, 0);
    off_t at = 0;
    for (off_t chunk = off_t(1) << 20; chunk >= 4096; chunk /= 2)
      while (::posix_fallocate(filler_, at, chunk) == 0) at += chunk;
  }
  void Free(TWorkJournal* journal) {
    if (journal) journal->InjectedWriteError = 0;
    if (filler_ < 0) return;
    ::close(filler_);
    filler_ = -1;
    QFile::remove(folder_ + QStringLiteral("/filler"));
  }

 private:
  TDisk kind_;
  QString folder_;
  bool mounted_ = false;
  int filler_ = -1;
};

struct TFullDiskCase {
  const char* name;
  TDisk disk;
  TResume resume;
};

class PhotoFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    photo_ = dir_.path() + QStringLiteral("/photo.png");
    textured_photo::Make(kWidth, kHeight).save(photo_);
  }
  QTemporaryDir dir_;
  QString photo_;
};
class JournalFullDisk : public PhotoFolder, public ::testing::WithParamInterface<TFullDiskCase> {};
using JournalFullDiskKill = PhotoFolder;

// The writer's news reach the interface through its event loop, as in the editor.
void Settle(TWorkJournal& journal) {
  for (int i = 0; i < 3; ++i) {
    journal.Flush();
    QCoreApplication::processEvents();
  }
}

TEST_P(JournalFullDisk, ToldAtOnceEditingGoesOnAndTheJournalComesBackAndRecovers) {
  const TFullDiskCase c = GetParam();
  int argc = 1;
  char name[] = "journal_full_disk_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const QString folder = dir_.path() + QStringLiteral("/journal");
  TFillingDisk disk(c.disk, folder);
  if (!disk.Ready()) GTEST_SKIP() << "this process may not mount a file system";

  TWork w;
  ASSERT_TRUE(LoadPhoto(w.Session, photo_, false).Ok());
  TWorkJournal journal(w.Session, folder);
  int failures = 0, resumes = 0;
  journal.OnFailure = [&] { ++failures; };
  journal.OnResumed = [&] { ++resumes; };
  MixedEdits(w.Session, 0x40102030u);
  Settle(journal);
  ASSERT_FALSE(journal.Failed());
  if (disk.Real()) {
    // Room is kept allocated past the file's end, the file's length is only what was written.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(journal.Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_size, ReadAll(journal.Path()).size());
    EXPECT_GE(int64_t(st.st_blocks) * 512, int64_t(st.st_size) + (int64_t(2) << 20));
  }

  for (int episode = 1; episode <= 2; ++episode) {
    SCOPED_TRACE(episode);
    disk.Fill(journal);
    if (disk.Real() && episode == 1) {
      // A snapshot (a mirror starts the journal afresh) still goes into the room kept ahead.
      MirrorPhotoAndElements(w.Session);
      Settle(journal);
      EXPECT_FALSE(journal.Failed());
      EXPECT_EQ(failures, 0);
    }
    // Strokes until a write fails: the message comes then, without waiting for another event.
    int strokes = 0;
    while (!journal.Failed() && strokes < 40) {
      Noise(w.Session, 100 * episode + strokes++);
      Settle(journal);
    }
    ASSERT_TRUE(journal.Failed());
    EXPECT_EQ(failures, episode);
    EXPECT_EQ(resumes, episode - 1);

    // Editing goes on, told no more while the disk stays full.
    MixedEdits(w.Session, 0x30405060u + uint32_t(episode));
    Settle(journal);
    EXPECT_TRUE(journal.Failed());
    EXPECT_EQ(failures, episode);

    disk.Free(&journal);
    if (c.resume == TResume::AtTheNextStep) {
      Rect(w.Session, LayerPaintArea, 0, 600, 400, 700, 0xFFFFFF00u + uint32_t(episode));
      Settle(journal);
    } else {
      // Nothing changes: the writer tries the disk again on its own.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (resumes < episode && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
      }
      Settle(journal);
    }
    EXPECT_FALSE(journal.Failed());
    EXPECT_EQ(resumes, episode);
    EXPECT_EQ(failures, episode);

    // The journal holds the work again: its file, as a kill would leave it, recovers all of it.
    Rect(w.Session, LayerTint, 800, 50, 1000, 250, 0x20FF0000u + uint32_t(episode));
    w.Session.History->Undo();
    Rect(w.Session, LayerPaint, 700, 400, 760, 460, 0xFF0000FFu);
    journal.Flush();
    const TJournalContents contents = ParseJournal(ReadAll(journal.Path()));
    EXPECT_EQ(contents.Damage, TJournalDamage::None);
    TWork got;
    ASSERT_EQ(RestoreJournal(got.Session, contents), TJournalRestore::Whole);
    ExpectSameWork(got.Session, w.Session);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Disks, JournalFullDisk,
    ::testing::Values(TFullDiskCase{"InjectedResumesAtTheNextStep", TDisk::Injected, TResume::AtTheNextStep},
                      TFullDiskCase{"InjectedResumesWhileIdle", TDisk::Injected, TResume::WhileIdle},
                      TFullDiskCase{"SmallFileSystemResumesAtTheNextStep", TDisk::SmallFileSystem,
                                    TResume::AtTheNextStep},
                      TFullDiskCase{"SmallFileSystemResumesWhileIdle", TDisk::SmallFileSystem,
                                    TResume::WhileIdle}),
    [](const auto& info) { return std::string(info.param.name); });

// The session a killed editor had: the disk fills (an injected error) and frees again between
// the edits. Without a journal, the same edits.
void EditOverAFullDisk(TEditSession& s, TWorkJournal* journal) {
  MixedEdits(s, 0x40102030u);
  if (journal) {
    Settle(*journal);
    journal->InjectedWriteError = ENOSPC;
  }
  Noise(s, 1);
  MixedEdits(s, 0x30405060u);
  if (journal) {
    Settle(*journal);
    journal->InjectedWriteError = 0;
  }
  Rect(s, LayerPaintArea, 0, 600, 400, 700, 0xFFFFFF01u);
  if (journal) Settle(*journal);
  Rect(s, LayerTint, 800, 50, 1000, 250, 0x20FF0001u);
  s.History->Undo();
}

constexpr char kChildVariable[] = "CARSTYLER_FULL_DISK_CHILD";

// The child's side: does nothing unless started by the test below.
TEST(JournalFullDiskChild, EditsAndIsKilled) {
  const QStringList parts = qEnvironmentVariable(kChildVariable).split(u'|');
  if (parts.size() != 2) GTEST_SKIP() << "run by the full disk tests in a process of their own";
  int argc = 1;
  char name[] = "journal_full_disk_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  TWork w;
  ASSERT_TRUE(LoadPhoto(w.Session, parts[0], false).Ok());
  TWorkJournal journal(w.Session, parts[1]);
  int failures = 0, resumes = 0;
  journal.OnFailure = [&] { ++failures; };
  journal.OnResumed = [&] { ++resumes; };
  EditOverAFullDisk(w.Session, &journal);
  journal.Flush();
  std::printf("told %d %d failed %d\n", failures, resumes, int(journal.Failed()));
  std::fflush(stdout);
  ::kill(::getpid(), SIGKILL);
}

TEST_F(JournalFullDiskKill, AKillAfterTheJournalCameBackLosesNothing) {
  const QString folder = dir_.path() + QStringLiteral("/journal");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(kChildVariable), photo_ + u'|' + folder);
  child.setProcessEnvironment(env);
  child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=JournalFullDiskChild.*")});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("told 1 1 failed 0"))) << output.toStdString();
  TJournalScan scan = FindLeftJournals(folder);
  ASSERT_EQ(scan.Recoverable.size(), 1u);
  TWork got;
  ASSERT_EQ(RestoreJournal(got.Session, scan.Recoverable[0].Contents), TJournalRestore::Whole);
  TWork want;
  ASSERT_TRUE(LoadPhoto(want.Session, photo_, false).Ok());
  EditOverAFullDisk(want.Session, nullptr);
  ExpectSameWork(got.Session, want.Session);
}

// A journal carried on after recovery is cut to its good records, which frees the room its writer
// had allocated ahead; the room is taken again, so on a disk that fills right after recovery
// the next snapshot still goes in.
TEST_F(JournalFullDiskKill, ARecoveredJournalKeepsRoomForItsNextSnapshot) {
  int argc = 1;
  char name[] = "journal_full_disk_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const QString folder = dir_.path() + QStringLiteral("/journal");
  TFillingDisk disk(TDisk::SmallFileSystem, folder);
  if (!disk.Ready()) GTEST_SKIP() << "this process may not mount a file system";

  // The work a killed editor left, its last record cut short by the kill.
  const QString left = folder + QStringLiteral("/left.journal");
  {
    TWork w;
    ASSERT_TRUE(LoadPhoto(w.Session, photo_, false).Ok());
    TWorkJournal journal(w.Session, folder);
    MixedEdits(w.Session, 0x40102030u);
    journal.Flush();
    QByteArray bytes = ReadAll(journal.Path());
    QByteArray torn;
    AppendJournalRecord(torn, TJournalRecordType::Step, QByteArray(4096, 'x'));
    bytes += torn.left(torn.size() / 2);
    QFile f(left);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  TJournalScan scan = FindLeftJournals(folder);
  ASSERT_EQ(scan.Recoverable.size(), 1u);
  TLeftJournal& found = scan.Recoverable[0];
  ASSERT_EQ(found.Contents.Damage, TJournalDamage::TornTail);
  const qint64 startBytes = found.Contents.Records[1].End;
  TWork w;
  qint64 used = 0;
  ASSERT_EQ(RestoreJournal(w.Session, found.Contents, &used), TJournalRestore::Whole);
  TWorkJournal journal(w.Session, folder);
  int failures = 0;
  journal.OnFailure = [&] { ++failures; };
  journal.Adopt(found.Path, std::move(found.Lock), used);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(left).constData(), &st), 0);
  EXPECT_EQ(st.st_size, used);
  // Room for a start as large as the last and for some steps.
  EXPECT_GE(int64_t(st.st_blocks) * 512, int64_t(st.st_size) + startBytes + (int64_t(2) << 20));

  disk.Fill(journal);
  MirrorPhotoAndElements(w.Session);  // a snapshot
  Rect(w.Session, LayerPaint, 700, 400, 760, 460, 0xFF0000FFu);
  Settle(journal);
  EXPECT_FALSE(journal.Failed());
  EXPECT_EQ(failures, 0);
  const TJournalContents contents = ParseJournal(ReadAll(journal.Path()));
  EXPECT_EQ(contents.Damage, TJournalDamage::None);
  TWork got;
  ASSERT_EQ(RestoreJournal(got.Session, contents), TJournalRestore::Whole);
  ExpectSameWork(got.Session, w.Session);
}

TEST(JournalFormat, ZerosAfterTheLastRecordAreAnUnwrittenEndNotDamage) {
  QByteArray good = JournalHeader();
  AppendJournalRecord(good, TJournalRecordType::Source, QByteArray(20, 'p'));
  AppendJournalRecord(good, TJournalRecordType::Snapshot, QByteArray(30, 's'));
  const struct {
    const char* what;
    QByteArray tail;
    TJournalDamage damage;
  } cases[] = {
      {"nothing after", {}, TJournalDamage::None},
      {"a few zeros", QByteArray(3, '\0'), TJournalDamage::TornTail},
      {"a block of zeros", QByteArray(4096, '\0'), TJournalDamage::None},
      {"zeros, then something", QByteArray(4096, '\0') + "x", TJournalDamage::Damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TJournalContents contents = ParseJournal(good + c.tail);
    EXPECT_EQ(contents.Damage, c.damage);
    EXPECT_EQ(contents.Records.size(), 2u);
    EXPECT_EQ(contents.GoodBytes, good.size());
  }
}

}  // namespace
