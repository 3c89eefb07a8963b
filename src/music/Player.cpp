#include "Player.h"

#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include "ButtonImage.h"
#include "Device.h"
#include "Image.h"

TMusicPlayer::TMusicPlayer(const TControls& controls) : c_(controls) {
  ChooseFiles = &TMusicPlayer::ShowOpenDialog;
  auto click = [this](TButtonImage* button, void (TMusicPlayer::*handler)(TButtonImage*)) {
    if (button)
      button->OnClick = [this, handler](TButtonImage* sender) { (this->*handler)(sender); };
  };
  click(c_.ButtonImage1, &TMusicPlayer::ButtonImage1Click);
  click(c_.ButtonImage2, &TMusicPlayer::ButtonImage2Click);
  click(c_.ButtonImage3, &TMusicPlayer::ButtonImage3Click);
  click(c_.ButtonImage4, &TMusicPlayer::ButtonImage4Click);
  click(c_.ButtonImage5, &TMusicPlayer::ButtonImage5Click);
  if (c_.Image1)
    c_.Image1->OnMouseMove = [this](TImage* s, Qt::MouseButtons b, QPoint p) {
      Image1MouseMove(s, b, p);
    };
  if (c_.Image2)
    c_.Image2->OnMouseMove = [this](TImage* s, Qt::MouseButtons b, QPoint p) {
      Image2MouseMove(s, b, p);
    };
  if (c_.Timer2) {
    c_.Timer2->setInterval(1000);
    QObject::connect(c_.Timer2, &QTimer::timeout, [this] { Timer2Timer(); });
  }
}

TMusicPlayer::~TMusicPlayer() {
  // The controls may outlive the player: leave them without handlers that point at it.
  for (TButtonImage* b :
       {c_.ButtonImage1, c_.ButtonImage2, c_.ButtonImage3, c_.ButtonImage4, c_.ButtonImage5})
    if (b) b->OnClick = nullptr;
  if (c_.Image1) c_.Image1->OnMouseMove = nullptr;
  if (c_.Image2) c_.Image2->OnMouseMove = nullptr;
  if (c_.Timer2) {
    c_.Timer2->stop();
    QObject::disconnect(c_.Timer2, &QTimer::timeout, nullptr, nullptr);
  }
}

void TMusicPlayer::BuildPlaylist() {
  state_.SetPlaylist(TPlayerState::ListMusicFolder(ProgramDir() + "music"));
}

bool TMusicPlayer::OpenAudio() {
  const bool loaded = LoadAudioLibrary();
  sounds_.device = AdrOpenDevice("", "");
  return loaded;
}

void TMusicPlayer::PlaceVolumeKnob() {
  if (c_.Image1 && c_.Image2) {
    c_.Image2->move(c_.Image1->x() + c_.Image1->width() - volume_slider::kMargin, c_.Image2->y());
    state_.SetVolume(
        volume_slider::VolumeForOffset(c_.Image2->x() - c_.Image1->x(), c_.Image1->width()));
  } else {
    state_.SetVolume(1.0f);
  }
}

void TMusicPlayer::StartFirstTrack() {
  state_.StartFirstTrack();
  ShowTrack();
}

void TMusicPlayer::EnableTimer() {
  if (c_.Timer2) c_.Timer2->start();
}

void TMusicPlayer::StopForShutdown() {
  state_.StopForShutdown();
  if (c_.Timer2) c_.Timer2->stop();
}

void TMusicPlayer::ReleaseDevice() {
  sounds_.device.reset();
}

void TMusicPlayer::ButtonImage1Click(TButtonImage*) {
  state_.Play();
}
void TMusicPlayer::ButtonImage2Click(TButtonImage*) {
  state_.Stop();
}
void TMusicPlayer::ButtonImage3Click(TButtonImage*) {
  state_.Pause();
}

void TMusicPlayer::ButtonImage4Click(TButtonImage*) {
  state_.Next();
  ShowTrack();
}

void TMusicPlayer::ButtonImage5Click(TButtonImage*) {
  if (c_.AbandonPolygon) c_.AbandonPolygon();
  const QStringList files = ChooseFiles ? ChooseFiles(c_.DialogParent) : QStringList();
  if (files.isEmpty()) return;  // cancelled: nothing changes
  state_.OpenFiles(files);
  ShowTrack();
}

void TMusicPlayer::Timer2Timer() {
  state_.TimerTick();
  ShowTrack();
}

void TMusicPlayer::Image1MouseMove(TImage*, Qt::MouseButtons buttons, QPoint pos) {
  if (buttons & Qt::LeftButton) DragVolume(pos.x());
}

void TMusicPlayer::Image2MouseMove(TImage*, Qt::MouseButtons buttons, QPoint pos) {
  if (!c_.Image1 || !c_.Image2) return;
  if (buttons & Qt::LeftButton) DragVolume(pos.x() + c_.Image2->x() - c_.Image1->x());
}

void TMusicPlayer::DragVolume(int trackX) {
  if (!c_.Image1 || !c_.Image2) return;
  const int k = volume_slider::KnobOffsetForX(trackX, c_.Image1->width());
  c_.Image2->move(c_.Image1->x() + k, c_.Image2->y());
  state_.SetVolume(volume_slider::VolumeForOffset(k, c_.Image1->width()));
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
  if (!c_.Label2) return;
  c_.Label2->setText(state_.TrackLabel());
  c_.Label2->setToolTip(state_.TrackHint());
}
