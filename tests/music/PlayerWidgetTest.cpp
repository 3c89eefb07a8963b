// The player attached to real controls: the start-up and shutdown steps on the dummy audio
// driver, the knob dragged with the mouse, and the open dialog answered like a user would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ButtonImage.h"
#include "Device.h"
#include "Image.h"
#include "Player.h"

// Readable failures for paths and labels.
void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kTone = CARSTYLER_SOURCE_DIR "/tests/fixtures/audio/tone2s.mp3";

// The player's corner of the main window, placed as the window places it.
struct MusicPlayerWindow : ::testing::Test {
  // The window comes first because the controls below take it as their parent, and it deletes
  // them. The player comes last, so it is destroyed first, while the controls it points to still
  // exist.
  QWidget window;
  // By index: play, stop, pause, next, open, and the frame around the track number. Click takes
  // these indices.
  TButtonImage* buttons[6];
  QLabel* label = new QLabel(&window);
  TImage* track = new TImage(&window);
  TImage* knob = new TImage(&window);
  QTimer* timer = new QTimer(&window);
  QTemporaryDir dir;
  QString music;
  int abandoned = 0;
  std::unique_ptr<TMusicPlayer> player;

  void SetUp() override {
    window.resize(1024, 768);
    const QRect places[6] = {{742, 28, 35, 30}, {783, 28, 35, 30}, {825, 28, 35, 30},
                             {866, 28, 35, 30}, {983, 28, 35, 30}, {901, 25, 82, 49}};
    for (int i = 0; i < 6; ++i) {
      buttons[i] = new TButtonImage(&window);
      buttons[i]->setGeometry(places[i]);
      buttons[i]->BounceUp = true;
    }
    label->setGeometry(912, 32, 65, 33);
    track->setGeometry(771, 58, 130, 21);
    knob->setGeometry(784, 62, 29, 16);

    ASSERT_TRUE(dir.isValid());
    music = dir.filePath("music/");
    QDir().mkpath(music);
    // Copied in reverse order and with one extension in capitals, so the playlist test shows both
    // sorting and matching without regard to case. The text file made next must stay out of the
    // list.
    for (const char* name : {"b.mp3", "a.MP3"}) ASSERT_TRUE(QFile::copy(kTone, music + name));
    QFile(music + "notes.txt").open(QIODevice::WriteOnly);
    // The player looks for its music folder under this directory, so it is set before any playlist
    // is built.
    SetProgramDir(dir.path() + "/");

    TMusicPlayer::TControls c;
    c.PlayButton = buttons[0];
    c.StopButton = buttons[1];
    c.PauseButton = buttons[2];
    c.NextButton = buttons[3];
    c.OpenMusicButton = buttons[4];
    c.TrackFrame = buttons[5];
    c.TrackLabel = label;
    c.VolumeTrack = track;
    c.VolumeKnob = knob;
    c.MusicTimer = timer;
    c.DialogParent = &window;
    c.AbandonPolygon = [this] { ++abandoned; };
    player = std::make_unique<TMusicPlayer>(c);
    window.show();
  }

  void Click(int button) {
    buttons[button]->HandleEnter();  // the pointer comes over the button first
    QTest::mouseClick(buttons[button], Qt::LeftButton, {}, {10, 10});
  }

  // Sent straight to the widget with the held buttons given, so no press has to come first. x may
  // lie outside the widget, as in a drag past its end.
  static void Move(QWidget* w, int x, Qt::MouseButtons held) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, 5), w->mapToGlobal(QPointF(x, 5)), Qt::NoButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

  // Answers the next modal file dialog with the given names typed in, or cancels it when empty.
  void AnswerDialog(const QString& typed) {
    // Call this before the click that opens the dialog: that click does not return until the
    // dialog closes, and only a timer running inside the dialog's own event loop can answer it.
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [this, poll, typed] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Stopped at once as well as deleted later, so that one call answers one dialog.
      poll->deleteLater();
      poll->stop();
      EXPECT_EQ(abandoned, 1) << "the polygon is abandoned before the dialog opens";
      EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
      EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
      if (typed.isEmpty()) return dialog->reject();
      dialog->setDirectory(music);
      // This is the object name inside Qt's own dialog; a native one has no such field, hence the
      // option checked above.
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_TRUE(edit);
      edit->setText(typed);
      QTest::keyClick(edit, Qt::Key_Return);
    });
    poll->start(20);
  }
};

TEST_F(MusicPlayerWindow, StartUpPlaysTheMusicFolderAndShutdownStopsIt) {
  player->BuildPlaylist();
  EXPECT_EQ(player->Playlist(), (QStringList{music + "a.MP3", music + "b.mp3"}));
  EXPECT_TRUE(player->OpenAudio());
  EXPECT_TRUE(player->AudioDevice());
  player->PlaceVolumeKnob();
  // The knob's left edge travels 65 pixels, from 771 to 836, and the volume is (x - 771) / 65, so
  // 836 is full volume.
  EXPECT_EQ(knob->x(), 771 + 130 - 65);
  EXPECT_FLOAT_EQ(player->State().Volume(), 1.0f);
  EXPECT_EQ(label->text(), "");
  player->StartFirstTrack();
  EXPECT_EQ(label->text(), "1");
  EXPECT_EQ(label->toolTip(), music + "a.MP3");
  ASSERT_TRUE(player->State().CurrentSound());
  EXPECT_TRUE(player->State().CurrentSound()->IsPlaying());
  // Starting a track leaves the timer alone; it runs only after EnableTimer.
  EXPECT_FALSE(timer->isActive());
  player->EnableTimer();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);

  Click(3);  // next
  EXPECT_EQ(label->text(), "2");
  Click(2);  // pause
  EXPECT_TRUE(player->State().StoppedByUser());
  EXPECT_FALSE(player->State().CurrentSound()->IsPlaying());
  Click(0);  // play
  EXPECT_TRUE(player->State().CurrentSound()->IsPlaying());

  player->StopForShutdown();
  EXPECT_FALSE(timer->isActive());
  EXPECT_TRUE(player->State().StoppedByUser());
  // The sound object outlives the stop and can still be asked; the device is released after this.
  EXPECT_FALSE(player->State().CurrentSound()->IsPlaying());
  player->ReleaseDevice();
  EXPECT_FALSE(player->AudioDevice());
}

TEST_F(MusicPlayerWindow, KnobDragsOverTheTrackFromSilentToFull) {
  player->PlaceVolumeKnob();
  struct Step {
    QWidget* over;
    int x;
    Qt::MouseButtons held;
    int knobX;
    float volume;
  };
  // The steps build on each other. The pointer's distance from the track's left, less 15, is held
  // within 0 to 65: 41 on the track gives 26, so x is 797. The last step starts from there: 0 on
  // the knob is 26 from the track's left, giving 11 and x 782.
  const Step steps[] = {
      {knob, -200, Qt::LeftButton, 771, 0.0f},      // dragged past the left end
      {track, 400, Qt::LeftButton, 836, 1.0f},      // past the right end
      {track, 40, Qt::NoButton, 836, 1.0f},         // a move without the button does nothing
      {track, 41, Qt::RightButton, 836, 1.0f},      // nor with another button
      {track, 41, Qt::LeftButton, 797, 26 / 65.f},  // the knob jumps under the pointer
      {knob, 0, Qt::LeftButton, 782, 11 / 65.f},    // x on the knob counts from the track's left
  };
  for (const Step& s : steps) {
    Move(s.over, s.x, s.held);
    EXPECT_EQ(knob->x(), s.knobX) << s.x;
    EXPECT_EQ(knob->y(), 62);
    EXPECT_FLOAT_EQ(player->State().Volume(), s.volume) << s.x;
  }
}

TEST_F(MusicPlayerWindow, OpenReplacesThePlaylistWithTheChosenFiles) {
  player->BuildPlaylist();
  player->OpenAudio();
  player->StartFirstTrack();
  // On track 2, a cancelled dialog that wrongly restarted the list would show, and so does the
  // return to track 1 after a real choice.
  player->NextClick(buttons[3]);
  EXPECT_EQ(label->text(), "2");

  AnswerDialog("");  // cancel
  Click(4);
  EXPECT_EQ(player->Playlist().size(), 2);
  EXPECT_EQ(label->text(), "2");

  // The cancelled dialog already raised the count, and AnswerDialog expects exactly 1 for each
  // opening.
  abandoned = 0;
  // Several names are typed in quotes, as Qt's dialog takes them. Their order is kept, b before a,
  // unlike the sorted list from BuildPlaylist.
  AnswerDialog("\"b.mp3\" \"a.MP3\"");
  Click(4);
  EXPECT_EQ(player->Playlist(), (QStringList{music + "b.mp3", music + "a.MP3"}));
  EXPECT_EQ(player->State().TrackIndex(), 0);
  EXPECT_EQ(label->text(), "1");
  ASSERT_TRUE(player->State().CurrentSound());
  EXPECT_TRUE(player->State().CurrentSound()->IsPlaying());
}

}  // namespace
