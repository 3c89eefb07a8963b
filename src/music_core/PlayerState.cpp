#include "PlayerState.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

bool TDeviceSoundOpener::FileExists(const QString& path) const {
  return QFileInfo(path).isFile();
}

OutputStreamPtr TDeviceSoundOpener::OpenSound(const QString& path) {
  return AdrOpenSound(device, AdrOpenSampleSource(path, TFileFormat::Mp3), true);
}

namespace volume_slider {

int KnobOffsetForX(int x, int trackWidth) {
  return std::clamp(x, kGrip, std::max(kGrip, trackWidth - (kMargin - kGrip))) - kGrip;
}

float VolumeForOffset(int offset, int trackWidth) {
  const int travel = trackWidth - kMargin;
  if (travel <= 0) return 1.0f;
  return std::clamp(float(offset) / float(travel), 0.0f, 1.0f);
}

}  // namespace volume_slider

QStringList TPlayerState::ListMusicFolder(const QString& dir) {
  QDir folder(dir);
  // Sorted by name, as a user expects from the folder's listing; hidden files count too.
  const QStringList names =
      folder.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  QStringList paths;
  for (const QString& name : names)
    if (name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive)) paths << folder.filePath(name);
  return paths;
}

void TPlayerState::SetVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (currentSound_) currentSound_->SetVolume(volume_);
}

bool TPlayerState::PlayFile(const QString& path) {
  if (currentSound_) currentSound_->Stop();
  if (!sounds_.FileExists(path)) return false;
  currentSound_ = sounds_.OpenSound(path);
  return true;
}

void TPlayerState::StartTrack(const QString& path) {
  if (PlayFile(path) && currentSound_) {
    currentSound_->SetVolume(volume_);
    currentSound_->Play();
    stoppedByUser_ = false;
    label_ = QString::number(trackIndex_ + 1);
    hint_ = path;
    startFailed_ = false;
    failuresInARow_ = 0;
  } else {
    startFailed_ = true;
    ++failuresInARow_;
  }
}

void TPlayerState::StartFirstTrack() {
  if (playlist_.isEmpty()) return;
  // The index moves to the first entry even when it cannot play, so the timer goes on to the
  // second one instead of retrying the first.
  trackIndex_ = 0;
  StartTrack(playlist_.first());
}

void TPlayerState::Play() {
  if (!currentSound_) return;
  currentSound_->Play();
  stoppedByUser_ = false;
  startFailed_ = false;
}

void TPlayerState::Stop() {
  if (!currentSound_) return;
  currentSound_->Stop();
  currentSound_->Reset();
  stoppedByUser_ = true;
}

void TPlayerState::Pause() {
  if (!currentSound_) return;
  currentSound_->Stop();
  stoppedByUser_ = true;
}

void TPlayerState::Next() {
  if (playlist_.isEmpty()) return;
  trackIndex_ = (trackIndex_ + 1) % int(playlist_.size());
  StartTrack(playlist_[trackIndex_]);
}

void TPlayerState::OpenFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  playlist_ = paths;
  trackIndex_ = 0;
  failuresInARow_ = 0;
  StartTrack(playlist_.first());
}

void TPlayerState::TimerTick() {
  if (stoppedByUser_ || playlist_.isEmpty()) return;
  if (startFailed_) {
    // Skip an entry that did not start, but give up after a whole round of failures: then
    // nothing in the list plays, and the user can still press next or open.
    if (failuresInARow_ < playlist_.size()) Next();
    return;
  }
  if (currentSound_ && !currentSound_->IsPlaying()) Next();
}

void TPlayerState::StopForShutdown() {
  if (currentSound_) currentSound_->Stop();
  stoppedByUser_ = true;
}
