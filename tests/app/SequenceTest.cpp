#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Device.h"
#include "GLFuncs.h"
#include "MEditor.h"
#include "InscriptionEditor.h"
#include "PickColor.h"
#include "PickElement.h"
#include "Backdrop.h"
#include "Catalog.h"
#include "Player.h"
#include "EditSession.h"

namespace {

// Runs the event loop until cond holds or timeoutMs passes.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < timeoutMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return cond();
}

// The real dialogs, except that the Yes/No questions go to Answer.
class TAnsweredQuestions : public TDesktopDialogs {
 public:
  TAnsweredQuestions() : TDesktopDialogs(nullptr) {}
  bool Ask(TQuestion, const QString& caption, const QString& text) override {
    return Answer(caption, text);
  }
  std::function<bool(const QString& caption, const QString& text)> Answer;
};

// The editor is shown and the rest of start-up, which follows its first frame, has run.
bool Started(const TBackdrop* back) {
  return back->MainEditor && back->MainEditor->isVisible() && back->MainEditor->StartUpFinished();
}

class Sequence : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramDir(CARSTYLER_BIN_DIR);
    // A journal folder of this test's own: another program started at the same time (these tests
    // run side by side) would otherwise be told about at start, in a message box nobody closes.
    ASSERT_TRUE(state_.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(state_.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
  }
  void TearDown() override {
    delete back_;
    FreeLangIni();
  }
  QTemporaryDir state_;
  // Starts the backdrop with short timers and waits for the start sequence.
  void Start() {
    back_ = new TBackdrop(TBackTiming{20, 60});
    back_->ShowBackdrop();
    ASSERT_TRUE(WaitFor([this] { return Started(back_); }));
  }
  TAnsweredQuestions questions_;  // outlives the editor, which TearDown deletes
  TBackdrop* back_ = nullptr;
};

TEST_F(Sequence, StartCreatesEveryWindowOnceAndShowsTheEditor) {
  back_ = new TBackdrop(TBackTiming{20, 60});
  const QImage intro = back_->Picture;
  EXPECT_EQ(intro.size(), QSize(1024, 768));
  EXPECT_EQ(back_->MainEditor, nullptr);
  back_->ShowBackdrop();
  ASSERT_TRUE(WaitFor([this] { return Started(back_); }));
  EXPECT_NE(back_->ColorChooser, nullptr);
  EXPECT_NE(back_->ElementsChooser, nullptr);
  EXPECT_NE(back_->InscriptionEditor, nullptr);
  EXPECT_TRUE(LangIniOpen());
  // The editor was created after the colour chooser: its default colour follows the square.
  EXPECT_EQ(back_->Session().DefaultLayerColor.SquareMarkerLeft, 234);
  EXPECT_EQ(back_->Session().Mode, TMode::Photo);
  EXPECT_FALSE(back_->StartTimer.isActive());
  EXPECT_FALSE(back_->isEnabled());
  EXPECT_FALSE(back_->CreditsTimer.isActive());
  // The credits picture waits behind the editor.
  const QImage credits(QDir(CARSTYLER_BIN_DIR).filePath("data/credits.bmp"));
  ASSERT_FALSE(credits.isNull());
  EXPECT_EQ(back_->Picture, credits.convertToFormat(QImage::Format_RGB888));
  // The one-shot start timer never fires again.
  TMainEditor* editor = back_->MainEditor;
  QTest::qWait(100);
  EXPECT_EQ(back_->MainEditor, editor);
}

// Only what the first frame shows is made before the editor appears: the element chooser, the
// inscription editor, the credits picture, the element catalog and the music follow its first
// frame, all of them.
TEST_F(Sequence, WhatTheFirstFrameDoesNotShowFollowsIt) {
  back_ = new TBackdrop(TBackTiming{20, 60});
  const QImage intro = back_->Picture;
  bool checked = false;
  // Connected after the backdrop's own handler: runs as soon as the editor was shown.
  QObject::connect(&back_->StartTimer, &QTimer::timeout, [&] {
    checked = true;
    ASSERT_NE(back_->MainEditor, nullptr);
    EXPECT_TRUE(back_->MainEditor->isVisible());
    EXPECT_FALSE(back_->MainEditor->StartUpFinished());
    EXPECT_NE(back_->ColorChooser, nullptr) << "the editor's default colours follow its square";
    EXPECT_EQ(back_->ElementsChooser, nullptr);
    EXPECT_EQ(back_->InscriptionEditor, nullptr);
    EXPECT_EQ(back_->Picture, intro);
    EXPECT_TRUE(back_->Session().Catalog.empty());
    EXPECT_EQ(back_->MainEditor->Probe().Player->State().TrackIndex(), -1);
    EXPECT_FALSE(back_->MainEditor->Probe().MusicTimer.isActive());
  });
  back_->ShowBackdrop();
  ASSERT_TRUE(WaitFor([this] { return Started(back_); }));
  ASSERT_TRUE(checked);
  EXPECT_NE(back_->ElementsChooser, nullptr);
  EXPECT_NE(back_->InscriptionEditor, nullptr);
  EXPECT_GT(back_->InscriptionEditor->FontList->count(), 0);
  EXPECT_NE(back_->Picture, intro);
  EXPECT_EQ(back_->Session().Catalog.size(), 3u);
  EXPECT_EQ(back_->MainEditor->Probe().Player->Playlist().size(), 3);
  EXPECT_EQ(back_->MainEditor->Probe().Player->State().TrackIndex(), 0);
  EXPECT_TRUE(back_->MainEditor->Probe().MusicTimer.isActive());
  // Asked for again (as the credits do), nothing runs twice.
  TElementsChooser* chooser = back_->ElementsChooser;
  back_->MainEditor->FinishStartUp();
  back_->StartRest();
  EXPECT_EQ(back_->ElementsChooser, chooser);
}

TEST_F(Sequence, ExitQuestionNoChangesNothingYesEndsAfterCredits) {
  Start();
  TMainEditor* editor = back_->MainEditor;
  QString askedCaption, askedText;
  bool answer = false;
  editor->SetDialogs(&questions_);
  questions_.Answer = [&](const QString& caption, const QString& text) {
    askedCaption = caption;
    askedText = text;
    return answer;
  };
  editor->ExitClick(editor->Probe().ExitButton);
  EXPECT_EQ(askedCaption, LangString("Pytanie"));
  EXPECT_EQ(askedText, LangString("Wyjscie"));
  EXPECT_FALSE(askedText.isEmpty());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(back_->CreditsTimer.isActive());

  answer = true;
  // Timed from before the click that starts the end timer.
  QElapsedTimer t;
  t.start();
  editor->ExitClick(editor->Probe().ExitButton);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(back_->CreditsTimer.isActive());
  EXPECT_FALSE(editor->Probe().MusicTimer.isActive());
  EXPECT_NE(GLPanel(), nullptr);  // the exit variant keeps the view
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(5000);
  QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);  // the end timer, not the guard, ended the loop
  EXPECT_GE(t.elapsed(), 30);  // after the 60 ms end timer (loosely: timers may fire early), not at once
}

TEST_F(Sequence, WindowCloseRunsTheCloseVariant) {
  Start();
  TMainEditor* editor = back_->MainEditor;
  editor->close();
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(back_->CreditsTimer.isActive());
  EXPECT_EQ(GLPanel(), nullptr);  // the view was released
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(5000);
  QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(Sequence, ClosingTheBackdropDuringTheIntroEndsTheProgram) {
  // As in the program: closing the last window does not end it by itself.
  QApplication::setQuitOnLastWindowClosed(false);
  back_ = new TBackdrop(TBackTiming{200, 60});
  back_->ShowBackdrop();
  QTimer::singleShot(0, [this] { back_->close(); });
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(5000);
  QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);  // the close, not the guard, ended the loop
  QTest::qWait(300);                   // past the start time: no window is created any more
  EXPECT_EQ(back_->MainEditor, nullptr);
  EXPECT_FALSE(back_->StartTimer.isActive());
  QApplication::setQuitOnLastWindowClosed(true);
}

// The credits last four seconds unless the user clicks or presses a key on them; before the
// credits the backdrop takes no input.
TEST_F(Sequence, ClickOrKeyOnTheCreditsEndsThemAtOnce) {
  for (const char* input : {"click", "key"}) {
    SCOPED_TRACE(input);
    const bool click = QByteArray(input) == "click";
    auto poke = [&] {
      if (click)
        QTest::mouseClick(back_, Qt::LeftButton, {}, QPoint(5, 5));
      else
        QTest::keyClick(back_, Qt::Key_Space);
    };
    back_ = new TBackdrop(TBackTiming{20, 60000});
    back_->ShowBackdrop();
    ASSERT_TRUE(WaitFor([this] { return Started(back_); }));
    TMainEditor* editor = back_->MainEditor;
    poke();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(back_->CreditsTimer.isActive());

    editor->SetDialogs(&questions_);
    questions_.Answer = [](const QString&, const QString&) { return true; };
    editor->ExitClick(editor->Probe().ExitButton);
    ASSERT_TRUE(back_->CreditsTimer.isActive());
    QTimer::singleShot(50, poke);
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(5000);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(QApplication::exec(), 0);  // ended by the input, not by the guard
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_FALSE(back_->CreditsTimer.isActive());
    delete back_;
    back_ = nullptr;
    FreeLangIni();
  }
}

TEST_F(Sequence, MissingCreditsIsReportedAndTheIntroStays) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SetProgramDir(dir.path());  // no lang.ini, no credits: texts are empty, the editor still runs
  QString reported;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      reported = box->text();
      box->accept();
    }
  });
  answer.start(20);
  back_ = new TBackdrop(TBackTiming{20, 60});
  const QImage intro = back_->Picture;
  back_->ShowBackdrop();
  ASSERT_TRUE(WaitFor([&] { return !reported.isEmpty(); }));
  EXPECT_TRUE(reported.contains("credits.bmp"));
  ASSERT_NE(back_->MainEditor, nullptr);
  EXPECT_TRUE(back_->MainEditor->isVisible());
  EXPECT_EQ(back_->Picture, intro);
  EXPECT_EQ(LangString("Pytanie"), QString());
}

}  // namespace
