#pragma once

// The audio layer: an output device that mixes any number of streamed MP3 sounds. It runs on
// SDL's audio subsystem (no video) and libmpg123. Decoding happens in the device's audio
// callback, so none of these calls waits for audio work; the user-interface thread only opens
// files, which decodes a few frames to make sure the file really is MP3.

#include <QString>
#include <memory>

// What AdrOpenSampleSource is told about a file: Autodetect finds the format from the data;
// MP3 is the only format the layer decodes.
enum class TFileFormat { Autodetect = 0, Mp3 = 4 };

// A playing (or paused) sound. Abstract so the player's logic can be tested against a fake.
class TOutputStream {
 public:
  virtual ~TOutputStream() = default;
  virtual void Play() = 0;             // starts or resumes at the current position
  virtual void Stop() = 0;             // pauses; the position stays
  virtual void Reset() = 0;            // back to the start; does not change playing
  virtual bool IsPlaying() const = 0;  // false before Play, after Stop and once the end was reached
  virtual void SetVolume(float volume) = 0;  // 0.0 silent .. 1.0 full, heard with the next buffer
  virtual float GetVolume() const = 0;
  virtual long GetPosition() const = 0;  // in sample frames from the start
};

class TAudioDevice;
class TSampleSource;
using AudioDevicePtr = std::shared_ptr<TAudioDevice>;
using SampleSourcePtr = std::shared_ptr<TSampleSource>;
using OutputStreamPtr = std::shared_ptr<TOutputStream>;

// Every sound is decoded to this format, and the device is opened in it (SDL converts when the
// hardware wants another one).
constexpr int kAudioRate = 44100;

// Starts the audio layer once. False only when not even SDL's dummy driver can start, in which
// case every opening call below returns null.
bool LoadAudioLibrary();

// The default output device; the name and parameters are accepted for the callers' sake and
// always mean the default. When no real device opens, SDL's dummy driver is used instead: it
// plays in real time without output. Null when the audio layer is not loaded.
AudioDevicePtr AdrOpenDevice(const char* name = "", const char* parameters = "");

// An MP3 file ready for decoding, or null when the path is not a regular file, its first bytes
// after any ID3v2 tag are not a run of MPEG audio frame headers (decided before decoding, so
// other files are refused at once), or its first frames do not decode as MPEG audio (so that a
// wrong file never reaches the speakers as noise). Damaged stretches further on are skipped.
SampleSourcePtr AdrOpenSampleSource(const QString& filename,
                                    TFileFormat format = TFileFormat::Autodetect);

// Decodes up to frames sample frames of a source that feeds no stream yet, on the calling
// thread, and gives how many came out; for tests and fuzzing. The source is left where the
// decoding stopped.
long AdrDecodeFrames(const SampleSourcePtr& source, long frames);

// A stream of the source on the device, stopped at the start with full volume. Null when either
// is null or the source already feeds another stream. Sounds are always streamed.
OutputStreamPtr AdrOpenSound(const AudioDevicePtr& device, const SampleSourcePtr& source,
                             bool streaming = true);

// The name of the SDL driver the device plays through ("pulseaudio", "dummy", "disk", ...).
QString AudioDriverName(const AudioDevicePtr& device);
