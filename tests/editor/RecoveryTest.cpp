// Work left by an editor that is gone, offered at start through the real editor: Yes brings it
// back with its undo history, No deletes it only once confirmed.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <cstring>

#include "EditSession.h"
#include "EditorFixture.h"
#include "History.h"
#include "MEditor.h"
#include "ProjectFile.h"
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
    const QString when = QLocale().toString(QFileInfo(left).lastModified(), QLocale::ShortFormat);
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
