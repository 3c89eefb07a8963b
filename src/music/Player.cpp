/*
 * Connects the window's player controls to the playback logic in state_ and mirrors its current
 * track on the label. Button clicks and timer ticks are passed to state_, and those that may
 * change the track then refresh the label. Mouse drags on the volume track or knob both end in
 * DragVolume, which moves the knob and sets the volume together. Controls are borrowed pointers
 * that may be null, so each is checked before use.
 */
#include "Player.h"

#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include "ButtonImage.h"
#include "Device.h"
#include "Image.h"

// The handlers capture this, which is why the destructor has to take them off again.
TMusicPlayer::TMusicPlayer(const TControls& controls) : c_(controls) {
  ChooseFiles = &TMusicPlayer::ShowOpenDialog;
  auto click = [this](TButtonImage* button, void (TMusicPlayer::*handler)(TButtonImage*)) {
    if (button)
      button->OnClick = [this, handler](TButtonImage* sender) { (this->*handler)(sender); };
  };
  click(c_.PlayButton, &TMusicPlayer::PlayClick);
  click(c_.StopButton, &TMusicPlayer::StopClick);
  click(c_.PauseButton, &TMusicPlayer::PauseClick);
  click(c_.NextButton, &TMusicPlayer::NextClick);
  click(c_.OpenMusicButton, &TMusicPlayer::OpenMusicClick);
  if (c_.VolumeTrack)
    c_.VolumeTrack->OnMouseMove = [this](TImage* s, Qt::MouseButtons b, QPoint p) {
      VolumeTrackMouseMove(s, b, p);
    };
  if (c_.VolumeKnob)
    c_.VolumeKnob->OnMouseMove = [this](TImage* s, Qt::MouseButtons b, QPoint p) {
      VolumeKnobMouseMove(s, b, p);
    };
  if (c_.MusicTimer) {
    // This sets only the period, one tick a second; ticking begins with EnableTimer.
    c_.MusicTimer->setInterval(1000);
    QObject::connect(c_.MusicTimer, &QTimer::timeout, [this] { MusicTick(); });
  }
}

TMusicPlayer::~TMusicPlayer() {
  // The controls may outlive the player: leave them without handlers that point at it.
  for (TButtonImage* b :
       {c_.PlayButton, c_.StopButton, c_.PauseButton, c_.NextButton, c_.OpenMusicButton})
    if (b) b->OnClick = nullptr;
  if (c_.VolumeTrack) c_.VolumeTrack->OnMouseMove = nullptr;
  if (c_.VolumeKnob) c_.VolumeKnob->OnMouseMove = nullptr;
  if (c_.MusicTimer) {
    c_.MusicTimer->stop();
    // With a null receiver this drops every connection to the timer's timeout signal, not just the
    // one made by the constructor.
    QObject::disconnect(c_.MusicTimer, &QTimer::timeout, nullptr, nullptr);
  }
}

void TMusicPlayer::BuildPlaylist() {
  state_.SetPlaylist(TPlayerState::ListMusicFolder(ProgramDir() + "music"));
}

bool TMusicPlayer::OpenAudio() {
  const bool loaded = LoadAudioLibrary();
  // Must follow LoadAudioLibrary: AdrOpenDevice returns null until the library has started.
  sounds_.device = AdrOpenDevice("", "");
  return loaded;
}

void TMusicPlayer::PlaceVolumeKnob() {
  if (c_.VolumeTrack && c_.VolumeKnob) {
    c_.VolumeKnob->move(c_.VolumeTrack->x() + c_.VolumeTrack->width() - volume_slider::kMargin, c_.VolumeKnob->y());
    // The volume is worked out from the knob's new position, so the knob has to be moved first.
    state_.SetVolume(
        volume_slider::VolumeForOffset(c_.VolumeKnob->x() - c_.VolumeTrack->x(), c_.VolumeTrack->width()));
  } else {
    state_.SetVolume(1.0f);
  }
}

void TMusicPlayer::StartFirstTrack() {
  state_.StartFirstTrack();
  ShowTrack();
}

void TMusicPlayer::EnableTimer() {
  if (c_.MusicTimer) c_.MusicTimer->start();
}

void TMusicPlayer::StopForShutdown() {
  state_.StopForShutdown();
  if (c_.MusicTimer) c_.MusicTimer->stop();
}

void TMusicPlayer::ReleaseDevice() {
  // Drops only the player's own reference; the device closes once the last holder lets go.
  sounds_.device.reset();
}

void TMusicPlayer::PlayClick(TButtonImage*) {
  state_.Play();
}
void TMusicPlayer::StopClick(TButtonImage*) {
  state_.Stop();
}
void TMusicPlayer::PauseClick(TButtonImage*) {
  state_.Pause();
}

void TMusicPlayer::NextClick(TButtonImage*) {
  state_.Next();
  ShowTrack();
}

void TMusicPlayer::OpenMusicClick(TButtonImage*) {
  if (c_.AbandonPolygon) c_.AbandonPolygon();
  // An emptied ChooseFiles counts as a cancelled dialog.
  const QStringList files = ChooseFiles ? ChooseFiles(c_.DialogParent) : QStringList();
  if (files.isEmpty()) return;  // cancelled: nothing changes
  state_.OpenFiles(files);
  ShowTrack();
}

void TMusicPlayer::MusicTick() {
  state_.TimerTick();
  ShowTrack();
}

void TMusicPlayer::VolumeTrackMouseMove(TImage*, Qt::MouseButtons buttons, QPoint pos) {
  if (buttons & Qt::LeftButton) DragVolume(pos.x());
}

void TMusicPlayer::VolumeKnobMouseMove(TImage*, Qt::MouseButtons buttons, QPoint pos) {
  if (!c_.VolumeTrack || !c_.VolumeKnob) return;
  // The mouse position is relative to the knob, while DragVolume wants it relative to the track:
  // with the track at x 100, the knob at 180 and the mouse at 5, it passes 85.
  if (buttons & Qt::LeftButton) DragVolume(pos.x() + c_.VolumeKnob->x() - c_.VolumeTrack->x());
}

void TMusicPlayer::DragVolume(int trackX) {
  // The track's handler is wired even when there is no knob, so both are checked here.
  if (!c_.VolumeTrack || !c_.VolumeKnob) return;
  const int k = volume_slider::KnobOffsetForX(trackX, c_.VolumeTrack->width());
  c_.VolumeKnob->move(c_.VolumeTrack->x() + k, c_.VolumeKnob->y());
  // Uses the same offset the knob was placed at, so sound and picture agree.
  state_.SetVolume(volume_slider::VolumeForOffset(k, c_.VolumeTrack->width()));
}

QStringList TMusicPlayer::ShowOpenDialog(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Shown as "*.mp3"; the pattern also lets through upper-case extensions.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter("*.mp3 (*.[mM][pP]3)");
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

void TMusicPlayer::ShowTrack() {
  if (!c_.TrackLabel) return;
  c_.TrackLabel->setText(state_.TrackLabel());
  c_.TrackLabel->setToolTip(state_.TrackHint());
}
