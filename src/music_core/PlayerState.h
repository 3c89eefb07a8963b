#pragma once

// The music player's logic without any widget: the playlist, the current track and what the
// buttons, the once-a-second timer and the volume knob do to them.

#include <QString>
#include <QStringList>

#include "AudioDevice.h"

// Where the player gets its sounds from. The real one opens MP3 files on the audio device;
// tests give a fake.
class TSoundOpener {
 public:
  virtual ~TSoundOpener() = default;
  virtual bool FileExists(const QString& path) const = 0;
  virtual OutputStreamPtr OpenSound(const QString& path) = 0;  // null when it cannot be played
};

class TDeviceSoundOpener : public TSoundOpener {
 public:
  bool FileExists(const QString& path) const override;
  OutputStreamPtr OpenSound(const QString& path) override;

  AudioDevicePtr device;  // null: every sound opens as null and the player stays silent
};

// The volume slider: the knob's offset k from the track's left edge runs from 0 to
// track width - 65, and the volume is k over that range.
namespace volume_slider {
constexpr int kGrip = 15;    // while dragging, the pointer sits this far into the knob
constexpr int kMargin = 65;  // track width minus the knob's travel
// The knob offset for a pointer at x on the track, clamped to the travel.
int KnobOffsetForX(int x, int trackWidth);
float VolumeForOffset(int offset, int trackWidth);
}  // namespace volume_slider

class TPlayerState {
 public:
  explicit TPlayerState(TSoundOpener& sounds) : sounds_(sounds) {}

  // The MP3 files (extension in any letter case) of dir, in name order, as full paths.
  static QStringList ListMusicFolder(const QString& dir);
  void SetPlaylist(const QStringList& paths) { playlist_ = paths; }

  const QStringList& Playlist() const { return playlist_; }
  int TrackIndex() const { return trackIndex_; }
  bool StoppedByUser() const { return stoppedByUser_; }
  const OutputStreamPtr& CurrentSound() const { return currentSound_; }
  // What the track display shows (1-based number, empty before the first track) and its hint.
  const QString& TrackLabel() const { return label_; }
  const QString& TrackHint() const { return hint_; }

  // The knob's volume: given to every track that starts, and to the current one at once.
  float Volume() const { return volume_; }
  void SetVolume(float volume);

  // Stops the current sound; false when path is not a file (the current sound then stays,
  // stopped). Otherwise the current sound becomes the new one, which may be null.
  bool PlayFile(const QString& path);

  void StartFirstTrack();
  void Play();
  void Stop();  // and back to the start
  void Pause();
  void Next();
  void OpenFiles(const QStringList& paths);  // the user confirmed a new set of files
  void TimerTick();
  void StopForShutdown();

 private:
  // Starts the current entry; remembers a failure so the timer moves on.
  void StartTrack(const QString& path);

  TSoundOpener& sounds_;
  QStringList playlist_;
  int trackIndex_ = -1;
  OutputStreamPtr currentSound_;
  bool stoppedByUser_ = false;
  float volume_ = 1.0f;
  QString label_, hint_;
  // The last start failed (missing or unplayable file); counted so that a playlist in which
  // nothing plays is tried once round, not forever.
  bool startFailed_ = false;
  int failuresInARow_ = 0;
};
