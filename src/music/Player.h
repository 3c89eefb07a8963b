#pragma once

// The jukebox in the main window's corner: attaches to the controls the window made, wires their
// events to the player's logic and shows its state. The window calls the start-up and shutdown
// steps below in its own order.

#include <QPoint>
#include <QStringList>
#include <functional>
#include <memory>

#include "PlayerState.h"

class QLabel;
class QTimer;
class QWidget;
class TButtonImage;
class TImage;

class TMusicPlayer {
 public:
  struct TControls {
    TButtonImage* PlayButton = nullptr;  // play
    TButtonImage* StopButton = nullptr;  // stop and rewind
    TButtonImage* PauseButton = nullptr;  // pause
    TButtonImage* NextButton = nullptr;  // next track
    TButtonImage* OpenMusicButton = nullptr;  // open files
    TButtonImage* TrackFrame = nullptr;  // frame behind the track number (no action)
    QLabel* TrackLabel = nullptr;              // track number
    TImage* VolumeTrack = nullptr;              // volume track
    TImage* VolumeKnob = nullptr;              // volume knob
    QTimer* MusicTimer = nullptr;              // moves on when a track has ended
    QWidget* DialogParent = nullptr;       // owner of the open dialog
    std::function<void()> AbandonPolygon;  // run before the open dialog, like every button
  };

  explicit TMusicPlayer(const TControls& controls);
  ~TMusicPlayer();
  TMusicPlayer(const TMusicPlayer&) = delete;
  TMusicPlayer& operator=(const TMusicPlayer&) = delete;

  // Start-up steps.
  void BuildPlaylist();    // the MP3 files of ProgramDir() + "music/"
  bool OpenAudio();        // starts the audio layer and opens the default device; false: silent
  void PlaceVolumeKnob();  // knob at the track's right end: full volume
  void StartFirstTrack();
  void EnableTimer();
  // Shutdown steps.
  void StopForShutdown();  // stops the sound, marks it stopped by the user, timer off
  void ReleaseDevice();

  // Handlers, wired to the controls by the constructor.
  void PlayClick(TButtonImage* sender);
  void StopClick(TButtonImage* sender);
  void PauseClick(TButtonImage* sender);
  void NextClick(TButtonImage* sender);
  void OpenMusicClick(TButtonImage* sender);
  void MusicTick();
  void VolumeTrackMouseMove(TImage* sender, Qt::MouseButtons buttons, QPoint pos);
  void VolumeKnobMouseMove(TImage* sender, Qt::MouseButtons buttons, QPoint pos);

  // The open dialog: the chosen files, empty when cancelled. Replaceable for tests.
  std::function<QStringList(QWidget* parent)> ChooseFiles;
  static QStringList ShowOpenDialog(QWidget* parent);

  const TPlayerState& State() const { return state_; }
  const QStringList& Playlist() const { return state_.Playlist(); }
  const AudioDevicePtr& AudioDevice() const { return sounds_.device; }

 private:
  void ShowTrack();  // the number and its hint on TrackLabel
  void DragVolume(int trackX);

  TControls c_;
  TDeviceSoundOpener sounds_;
  TPlayerState state_{sounds_};
};
