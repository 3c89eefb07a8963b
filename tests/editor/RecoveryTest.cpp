// Work left by an editor that is gone, offered at start through the real editor: Yes brings it
// back with its undo history, No deletes it only once confirmed; every left work is offered, the
// newest first; damaged or unusable journals are kept aside and named; another editor is told.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <cstring>

#include "Device.h"
#include "EditSession.h"
#include "EditorFixture.h"
#include "History.h"
#include "MEditor.h"
#include "ProjectFile.h"
#include "JournalFormat.h"
#include "JournalRecovery.h"
#include "ToolPanel.h"
#include "WorkJournal.h"

namespace {

class RecoveryTest : public EditorTest {
 protected:
  void TearDown() override {
    E().StopJournal();
    EditorTest::TearDown();
  }
};

bool SameLayers(const TProject& a, const TProject& b) {
  if (a.Width != b.Width || a.Height != b.Height) return false;
  for (int i = 0; i < kLayerCount; ++i)
    if (a.Layers[size_t(i)] != b.Layers[size_t(i)]) return false;
  return true;
}

TEST_F(RecoveryTest, LeftWorkIsOfferedAndYesRestoresItWhileNoDeletesOnlyOnceConfirmed) {
  const struct {
    std::deque<bool> answers;
    bool restored, kept;
  } cases[] = {{{true}, true, true}, {{false, true}, false, false}, {{false, false}, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers.size() * 10 + c.answers.back());
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/journal");
    const TProject before = CaptureProject(session);

    // A step with the journal on; its file copied aside stands for one whose editor was killed.
    E().StartJournal(folder);
    {
      THistoryStep step(session);
      HistoryTouchRect(session, LayerPaint, 100, 100, 400, 300);
      for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 400; ++x) {
          const uint32_t v = 0xC0000000u | uint32_t(x * 3 + y * 5);
          std::memcpy(session.PaintLayer->Pixel(x, y), &v, 4);
        }
    }
    E().Journal()->Flush();
    const TProject edited = CaptureProject(session);
    const QString left = folder + QStringLiteral("/left.journal");
    ASSERT_TRUE(QFile::copy(E().Journal()->Path(), left));
    E().StopJournal();
    session.History->Undo();
    ASSERT_TRUE(SameLayers(CaptureProject(session), before));

    E().StartJournal(folder);
    answers = c.answers;
    questions.clear();
    const QString when = QLocale().toString(QFileInfo(left).lastModified(), QLocale::LongFormat);
    E().OfferRecovery();
    ASSERT_EQ(questions.size(), qsizetype(c.answers.size()));
    EXPECT_TRUE(questions[0].contains(when)) << questions[0].toStdString();
    EXPECT_EQ(SameLayers(CaptureProject(session), c.restored ? edited : before), true);
    EXPECT_EQ(QFile::exists(left), c.kept);
    EXPECT_TRUE(errors.isEmpty());
    if (c.restored) {
      // The recovered step can be undone, and the journal carries on in the recovered file.
      EXPECT_EQ(E().Journal()->Path(), left);
      ASSERT_TRUE(session.History->CanUndo());
      session.History->Undo();
      EXPECT_TRUE(SameLayers(CaptureProject(session), before));
    }
    E().StopJournal();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.journal")}).size() == (c.kept && !c.restored ? 1 : 0));
  }
}

// One step of paint with the journal on; the journal's file copied to name stands for one whose
// editor was killed. The step is undone afterwards; returns the work as the step left it.
TProject LeaveJournal(TEditSession& session, TMainEditor& editor, const QString& folder,
                      const QString& name, uint32_t shade) {
  editor.StartJournal(folder);
  {
    THistoryStep step(session);
    HistoryTouchRect(session, LayerPaint, 100, 100, 400, 300);
    for (int y = 100; y < 300; ++y)
      for (int x = 100; x < 400; ++x) {
        const uint32_t v = shade | uint32_t(x * 3 + y * 5);
        std::memcpy(session.PaintLayer->Pixel(x, y), &v, 4);
      }
  }
  editor.Journal()->Flush();
  const TProject edited = CaptureProject(session);
  EXPECT_TRUE(QFile::copy(editor.Journal()->Path(), folder + u'/' + name));
  editor.StopJournal();
  session.History->Undo();
  return edited;
}

void SetChanged(const QString& path, const QDateTime& when) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

TEST_F(RecoveryTest, EveryLeftWorkIsOfferedTheNewestFirstUntilOneIsRestored) {
  const struct {
    std::deque<bool> answers;
    bool olderRestored;
  } cases[] = {{{true}, false}, {{false, false, true}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers.size());
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/journal");
    const TProject before = CaptureProject(session);
    const TProject older = LeaveJournal(session, E(), folder, QStringLiteral("older.journal"), 0xC0000000u);
    const TProject newer = LeaveJournal(session, E(), folder, QStringLiteral("newer.journal"), 0x80000000u);
    const QDateTime now = QDateTime::currentDateTime();
    SetChanged(folder + QStringLiteral("/older.journal"), now.addDays(-1));
    SetChanged(folder + QStringLiteral("/newer.journal"), now);

    E().StartJournal(folder);
    answers = c.answers;
    questions.clear();
    errors.clear();
    E().OfferRecovery();
    ASSERT_EQ(questions.size(), qsizetype(c.answers.size()));
    EXPECT_TRUE(questions[0].contains(QLocale().toString(now, QLocale::LongFormat))) << questions[0].toStdString();
    EXPECT_TRUE(questions.back().contains(
        QLocale().toString(now.addDays(c.olderRestored ? -1 : 0), QLocale::LongFormat)));
    EXPECT_TRUE(SameLayers(CaptureProject(session), c.olderRestored ? older : newer));
    EXPECT_FALSE(SameLayers(CaptureProject(session), before));
    // The one not restored waits for the next start, and the user is told when it is still to come.
    EXPECT_TRUE(QFile::exists(folder + (c.olderRestored ? QStringLiteral("/newer.journal") : QStringLiteral("/older.journal"))));
    EXPECT_EQ(errors.size(), c.olderRestored ? 0 : 1);
    E().StopJournal();
    session.History->Undo();
  }
}

// The question names the work by its photo's file name beside the photo's size; a journal an
// older version wrote keeps no name and is offered by the size alone. The recovered work keeps
// its name in the journal's next snapshot.
TEST_F(RecoveryTest, TheQuestionNamesThePhotoAndAnOldJournalTellsItsSizeAlone) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/journal");
  const QString name = QStringLiteral("Zażółć auto.png");
  QImage image(640, 400, QImage::Format_RGB888);
  image.fill(QColor(30, 120, 200));
  ASSERT_TRUE(image.save(dir.filePath(name)));
  ASSERT_TRUE(E().OpenPhoto(dir.filePath(name), false));
  const TProject edited = LeaveJournal(session, E(), folder, QStringLiteral("named.journal"), 0xC0000000u);
  QFile file(folder + QStringLiteral("/named.journal"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray named = file.readAll();
  file.remove();
  // The same work as the first version wrote it: its version in the header, no name.
  const TJournalContents contents = ParseJournal(named);
  ASSERT_EQ(contents.Records.size(), 3u);
  TPhotoSource source;
  ASSERT_TRUE(DecodeJournalSource(contents.Records[0].Payload, source));
  QByteArray old = JournalHeader();
  old[8] = 1;
  AppendJournalRecord(old, TJournalRecordType::Source, EncodeJournalSource(source));
  for (size_t i = 1; i < contents.Records.size(); ++i)
    AppendJournalRecord(old, contents.Records[i].Type, contents.Records[i].Payload);

  const QString left = folder + QStringLiteral("/left.journal");
  for (const bool isOld : {false, true}) {
    SCOPED_TRACE(isOld ? "first version" : "named");
    QFile out(left);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(isOld ? old : named);
    out.close();
    const QString when = QLocale().toString(QFileInfo(left).lastModified(), QLocale::LongFormat);
    E().StartJournal(folder);
    answers = {true};
    questions.clear();
    errors.clear();
    E().OfferRecovery();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], isOld ? LangString(QStringLiteral("DziennikOdzyskacBezNazwy")).arg(when, QStringLiteral("640"), QStringLiteral("400"))
                                  : LangString(QStringLiteral("DziennikOdzyskac")).arg(when, QStringLiteral("640"), QStringLiteral("400"), name));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(SameLayers(CaptureProject(session), edited));
    // A mirror starts the journal afresh from a snapshot of the recovered work.
    MirrorPhotoAndElements(session);
    E().Journal()->Flush();
    ASSERT_EQ(E().Journal()->Path(), left);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const TJournalContents again = ParseJournal(out.readAll());
    out.close();
    ASSERT_EQ(again.Records.size(), 2u);
    TJournalSourceHead head;
    ASSERT_TRUE(DecodeJournalSourceHead(again.Records[0].Payload, head));
    EXPECT_EQ(head.WorkName, isOld ? QString() : name);
    EXPECT_TRUE(head.Mirrored);
    E().StopJournal();
  }
}

TEST_F(RecoveryTest, DamagedOrUnusableWorkIsKeptAsideNamedAndNotAskedAgain) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/journal");
  const QString damaged = DamagedJournalFolder(folder);
  const TProject before = CaptureProject(session);
  LeaveJournal(session, E(), folder, QStringLiteral("left.journal"), 0xC0000000u);
  const QString left = folder + QStringLiteral("/left.journal");
  QFile file(left);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  file.close();
  const TJournalContents contents = ParseJournal(whole);
  ASSERT_EQ(contents.Records.size(), 3u);
  const qint64 afterSnapshot = contents.Records[1].End;

  // A byte flipped in the step after the snapshot, a record following it: the work as of the
  // snapshot, the file kept. (A last record failing its check is a write the kill cut short.)
  QByteArray flipped = whole;
  flipped[qsizetype((afterSnapshot + whole.size()) / 2)] ^= 0x10;
  flipped += whole.mid(afterSnapshot);
  // A snapshot whose project does not decode: asked, fails, kept aside, not asked again.
  QByteArray undecodable = JournalHeader();
  AppendJournalRecord(undecodable, TJournalRecordType::Source, contents.Records[0].Payload);
  AppendJournalRecord(undecodable, TJournalRecordType::Snapshot, QByteArray("\1\0not a project", 15));
  const struct {
    const char* what;
    QByteArray bytes;
    const char* message;
  } cases[] = {{"damaged step", flipped, "DziennikUszkodzony"},
               {"undecodable snapshot", undecodable, "DziennikNieOdzyskany"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(damaged).removeRecursively();
    QFile::remove(left);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    E().StartJournal(folder);
    answers = {true};
    questions.clear();
    errors.clear();
    E().OfferRecovery();
    EXPECT_EQ(questions.size(), 1);
    ASSERT_EQ(errors.size(), 1);
    const QString kept = QDir::toNativeSeparators(damaged + QStringLiteral("/left.journal"));
    EXPECT_TRUE(errors[0].contains(kept)) << errors[0].toStdString();
    EXPECT_EQ(errors[0], LangString(QLatin1String(c.message)).arg(kept));
    QFile aside(damaged + QStringLiteral("/left.journal"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), c.bytes);
    EXPECT_TRUE(SameLayers(CaptureProject(session), before));
    E().StopJournal();
    // The next start asks nothing.
    E().StartJournal(folder);
    questions.clear();
    errors.clear();
    E().OfferRecovery();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    E().StopJournal();
  }
}

TEST_F(RecoveryTest, AnotherRunningEditorIsToldAndItsWorkNotOffered) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/journal");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString other = folder + QStringLiteral("/other.journal");
  auto lock = TJournalLock::Take(other + QStringLiteral(".lock"));
  ASSERT_TRUE(lock);
  QFile f(other);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(JournalHeader());
  f.close();
  E().StartJournal(folder);
  questions.clear();
  errors.clear();
  E().OfferRecovery();
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(errors, QStringList{LangString(QStringLiteral("DziennikInnyEdytor"))});
  EXPECT_TRUE(QFile::exists(other));
  E().StopJournal();
}

// The body marked before the editor was killed shows as it did: outside the marking mode the
// recovered photo is see-through where the body is marked, so the paint under it shows.
TEST_F(RecoveryTest, RecoveredMarkingLeavesThePhotoSeeThroughOverTheBody) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/journal");
  SwitchMode(QStringLiteral("LAKIEROWANIE"));
  ASSERT_EQ(Alpha(*session.PhotoLayer, 250, 200), 255);
  E().StartJournal(folder);
  {
    THistoryStep step(session);
    HistoryTouchRect(session, LayerSelection, 100, 100, 400, 300);
    for (int y = 100; y < 300; ++y)
      for (int x = 100; x < 400; ++x) std::memset(session.SelectionLayer->Pixel(x, y), 0xFF, 4);
  }
  E().Journal()->Flush();
  const QString left = folder + QStringLiteral("/left.journal");
  ASSERT_TRUE(QFile::copy(E().Journal()->Path(), left));
  E().StopJournal();
  session.History->Undo();

  E().StartJournal(folder);
  answers = {true};
  E().OfferRecovery();
  EXPECT_EQ(Alpha(*session.SelectionLayer, 250, 200), 255);
  EXPECT_EQ(Alpha(*session.PhotoLayer, 250, 200), 0) << "the marked body";
  EXPECT_EQ(Alpha(*session.PhotoLayer, 50, 50), 255) << "the rest of the photo";
  session.History->Undo();
  SwitchMode(QStringLiteral("ZAZNACZANIE"));
  SwitchMode(QStringLiteral("LAKIEROWANIE"));
  EXPECT_EQ(Alpha(*session.PhotoLayer, 250, 200), 255);
}

}  // namespace
