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
    TButtonImage* ButtonImage1 = nullptr;  // play
    TButtonImage* ButtonImage2 = nullptr;  // stop and rewind
    TButtonImage* ButtonImage3 = nullptr;  // pause
    TButtonImage* ButtonImage4 = nullptr;  // next track
    TButtonImage* ButtonImage5 = nullptr;  // open files
    TButtonImage* ButtonImage6 = nullptr;  // frame behind the track number (no action)
    QLabel* Label2 = nullptr;              // track number
    TImage* Image1 = nullptr;              // volume track
    TImage* Image2 = nullptr;              // volume knob
    QTimer* Timer2 = nullptr;              // moves on when a track has ended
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
  void ButtonImage1Click(TButtonImage* sender);
  void ButtonImage2Click(TButtonImage* sender);
  void ButtonImage3Click(TButtonImage* sender);
  void ButtonImage4Click(TButtonImage* sender);
  void ButtonImage5Click(TButtonImage* sender);
  void Timer2Timer();
  void Image1MouseMove(TImage* sender, Qt::MouseButtons buttons, QPoint pos);
  void Image2MouseMove(TImage* sender, Qt::MouseButtons buttons, QPoint pos);

  // The open dialog: the chosen files, empty when cancelled. Replaceable for tests.
  std::function<QStringList(QWidget* parent)> ChooseFiles;
  static QStringList ShowOpenDialog(QWidget* parent);

  const TPlayerState& State() const { return state_; }
  const QStringList& Playlist() const { return state_.Playlist(); }
  const AudioDevicePtr& AudioDevice() const { return sounds_.device; }

 private:
  void ShowTrack();  // the number and its hint on Label2
  void DragVolume(int trackX);

  TControls c_;
  TDeviceSoundOpener sounds_;
  TPlayerState state_{sounds_};
};
