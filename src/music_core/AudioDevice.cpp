#include "AudioDevice.h"

#include <SDL.h>
#include <mpg123.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "MpegHeader.h"

namespace {

constexpr int kChannels = 2;
constexpr int kDeviceFrames = 1024;  // about 23 ms: volume changes are heard at once
// Frames a file must decode cleanly before it counts as MP3. Random bytes or a WAV can contain
// something that looks like one frame header; several in a row at the right distances do not
// happen by chance.
constexpr int kProbeFrames = kMpegProbeFrames;

bool g_loaded = false;

bool StartAudioSubsystem() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  // No driver of the machine (or the one the environment asked for) starts: the dummy one will.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// Only regular files (a directory fails late, a FIFO or device would block the caller) whose
// first bytes after any ID3v2 tags are a run of MPEG audio frame headers. The file is opened
// without blocking and checked on the open descriptor.
// infoLies is set when a Xing or "Info" header at the start declares more frames than the file
// can hold.
bool StartsWithMpegFrames(const QByteArray& path, bool& infoLies) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::vector<unsigned char> head(kMpegSearchWindow + kProbeFrames * 2900);  // longest frames
  int64_t at = 0;
  for (int tags = 0; ok && tags < 8; ++tags) {
    unsigned char tag[10];
    const ssize_t got = ::pread(fd, tag, sizeof tag, off_t(at));
    const int64_t length = got == sizeof tag ? Id3v2Length(tag, sizeof tag) : 0;
    if (length == 0) break;
    at += length;
  }
  ssize_t got = ok ? ::pread(fd, head.data(), head.size(), off_t(at)) : -1;
  ::close(fd);
  const int64_t rest = int64_t(st.st_size) - at;
  const int64_t start = got > 0 ? MpegAudioStart(head.data(), size_t(got), rest) : -1;
  if (start < 0) return false;
  // The decoder may take any frame header before the chain for its first frame.
  for (int64_t p = 0; p <= start && !infoLies; ++p)
    infoLies = MpegInfoFrameCount(head.data() + p, size_t(got - p)) >
               (rest - p) / kMpegShortestFrame + 1;
  return true;
}

}  // namespace

// The decoder of one file. After it was handed to a stream, only the audio callback touches it.
class TSampleSource {
 public:
  explicit TSampleSource(mpg123_handle* handle) : handle_(handle) {}
  ~TSampleSource() { mpg123_delete(handle_); }
  TSampleSource(const TSampleSource&) = delete;
  TSampleSource& operator=(const TSampleSource&) = delete;

  mpg123_handle* Handle() const { return handle_; }
  std::atomic<bool> attached{false};

 private:
  mpg123_handle* handle_;
};

namespace {

class TMpegStream : public TOutputStream {
 public:
  explicit TMpegStream(SampleSourcePtr source) : source_(std::move(source)) {}

  void Play() override {
    if (atEnd_.load()) Reset();  // playing a finished sound starts it over
    playing_ = true;
  }
  void Stop() override { playing_ = false; }
  void Reset() override {
    resetPending_ = true;
    atEnd_ = false;
    position_ = 0;
  }
  bool IsPlaying() const override { return playing_; }
  void SetVolume(float volume) override { volume_ = std::clamp(volume, 0.0f, 1.0f); }
  float GetVolume() const override { return volume_; }
  long GetPosition() const override { return position_; }

  // Audio thread: adds this stream's next frames to out (interleaved stereo floats).
  void MixInto(float* out, int frames, std::vector<int16_t>& pcm) {
    mpg123_handle* h = source_->Handle();
    if (resetPending_.exchange(false)) {
      mpg123_seek(h, 0, SEEK_SET);
      position_ = 0;
    }
    if (!playing_) return;
    // Ramp from the last buffer's volume to the wanted one, so a knob drag does not click.
    const float from = applied_, to = volume_;
    applied_ = to;
    pcm.resize(size_t(frames) * kChannels);
    int done = 0, idle = 0;
    while (done < frames) {
      size_t bytes = 0;
      int err = mpg123_read(h, reinterpret_cast<unsigned char*>(pcm.data()),
                            size_t(frames - done) * kChannels * sizeof(int16_t), &bytes);
      int got = int(bytes / (kChannels * sizeof(int16_t)));
      for (int i = 0; i < got; ++i) {
        float g = from + (to - from) * float(done + i) / float(frames);
        for (int c = 0; c < kChannels; ++c)
          out[(done + i) * kChannels + c] += g * float(pcm[size_t(i) * kChannels + c]) / 32768.f;
      }
      done += got;
      position_ += got;
      bool more = err == MPG123_OK || err == MPG123_NEW_FORMAT;
      if (!more || (got == 0 && ++idle > 4)) {
        playing_ = false;
        atEnd_ = true;
        break;
      }
    }
  }

 private:
  SampleSourcePtr source_;
  std::atomic<bool> playing_{false}, resetPending_{false}, atEnd_{false};
  std::atomic<float> volume_{1.0f};
  std::atomic<long> position_{0};
  float applied_ = 1.0f;  // audio thread only
};

// What the audio callback sees: the streams of one device. The lock is held only to copy the
// list, never while decoding, so opening a sound waits at most for that copy.
struct TMixer {
  std::mutex mutex;
  std::vector<std::weak_ptr<TMpegStream>> streams;
  std::vector<std::shared_ptr<TMpegStream>> live;  // callback scratch
  std::vector<int16_t> pcm;                        // callback scratch

  void Add(const std::shared_ptr<TMpegStream>& stream) {
    std::lock_guard lock(mutex);
    std::erase_if(streams, [](const auto& w) { return w.expired(); });
    streams.push_back(stream);
  }

  static void Callback(void* user, Uint8* bytes, int len) {
    auto* mixer = static_cast<TMixer*>(user);
    auto* out = reinterpret_cast<float*>(bytes);
    const int frames = len / int(kChannels * sizeof(float));
    std::fill(out, out + size_t(frames) * kChannels, 0.0f);
    {
      std::lock_guard lock(mixer->mutex);
      for (const auto& w : mixer->streams)
        if (auto s = w.lock()) mixer->live.push_back(std::move(s));
    }
    for (const auto& s : mixer->live) s->MixInto(out, frames, mixer->pcm);
    // The last reference to a stream may go here; its decoder is then freed on this thread.
    mixer->live.clear();
    for (int i = 0; i < frames * kChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  }
};

}  // namespace

class TAudioDevice {
 public:
  TAudioDevice(SDL_AudioDeviceID id, std::unique_ptr<TMixer> mixer, QString driver)
      : id_(id), mixer_(std::move(mixer)), driver_(std::move(driver)) {
    SDL_PauseAudioDevice(id_, 0);
  }
  // Closing waits for a running callback to return, so the mixer outlives every use of it.
  ~TAudioDevice() { SDL_CloseAudioDevice(id_); }
  TAudioDevice(const TAudioDevice&) = delete;
  TAudioDevice& operator=(const TAudioDevice&) = delete;

  TMixer& Mixer() { return *mixer_; }
  const QString& Driver() const { return driver_; }

 private:
  SDL_AudioDeviceID id_;
  std::unique_ptr<TMixer> mixer_;
  QString driver_;
};

bool LoadAudioLibrary() {
  if (g_loaded) return true;
  // SDL must leave SIGINT and SIGTERM to the application.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  g_loaded = StartAudioSubsystem();
  // A device still open when the program ends would keep calling into freed decoders while
  // static objects are destroyed; shutting SDL down joins its audio threads first, and shutting
  // all of it down also frees what its start-up took (the session bus connection among them).
  static bool registered = false;
  if (g_loaded && !registered) registered = std::atexit([] { SDL_Quit(); }) == 0;
  return g_loaded;
}

AudioDevicePtr AdrOpenDevice(const char* /*name*/, const char* /*parameters*/) {
  if (!g_loaded) return nullptr;
  auto open = [](std::unique_ptr<TMixer>& mixer) {
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = kDeviceFrames;
    want.callback = &TMixer::Callback;
    want.userdata = mixer.get();
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  };
  auto mixer = std::make_unique<TMixer>();
  SDL_AudioDeviceID id = open(mixer);
  if (id == 0 && QString::fromUtf8(SDL_GetCurrentAudioDriver()) != "dummy") {
    // The driver started but has no device to offer (no sound card, no server): go silent
    // through the dummy driver, which still plays in real time.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      g_loaded = false;
      return nullptr;
    }
    id = open(mixer);
  }
  if (id == 0) return nullptr;
  return std::make_shared<TAudioDevice>(id, std::move(mixer),
                                        QString::fromUtf8(SDL_GetCurrentAudioDriver()));
}

SampleSourcePtr AdrOpenSampleSource(const QString& filename, TFileFormat format) {
  if (format != TFileFormat::Mp3 && format != TFileFormat::Autodetect) return nullptr;
  const QByteArray path = QFile::encodeName(filename);
  bool infoLies = false;
  if (path.isEmpty() || !StartsWithMpegFrames(path, infoLies)) return nullptr;

  int err = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return nullptr;
  auto source = std::make_shared<TSampleSource>(h);
  // While probing, no resync: a file must start with clean frames (after an ID3 tag).
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_RESYNC | MPG123_GAPLESS, 0);
  // The decoder would spend time in proportion to a false frame count (seconds for billions)
  // before the first sound: such a header is decoded past as a frame of silence.
  if (infoLies) mpg123_param(h, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0);
  mpg123_format_none(h);
  if (mpg123_format(h, kAudioRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
    return nullptr;
  if (mpg123_open(h, path.constData()) != MPG123_OK) return nullptr;

  int frames = 0;
  bool ended = false;
  while (frames < kProbeFrames) {
    off_t num = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    err = mpg123_decode_frame(h, &num, &audio, &bytes);
    if (err == MPG123_NEW_FORMAT) continue;
    if (err == MPG123_DONE) {
      ended = true;
      break;
    }
    if (err != MPG123_OK) return nullptr;
    ++frames;
  }
  // A very short but clean file is still a sound; an empty or cut-off one is not.
  if (frames == 0 || (ended && frames < 2)) return nullptr;
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || rate != kAudioRate ||
      channels != kChannels || encoding != MPG123_ENC_SIGNED_16)
    return nullptr;
  // Once accepted, damaged stretches further on are skipped, however long, rather than ending
  // the track (the decoder gives up after 1 KB of searching by default).
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_NO_RESYNC, 0);
  mpg123_param(h, MPG123_RESYNC_LIMIT, -1, 0);
  if (mpg123_seek(h, 0, SEEK_SET) < 0) return nullptr;
  return source;
}

long AdrDecodeFrames(const SampleSourcePtr& source, long frames) {
  if (!source || source->attached.load()) return 0;
  std::vector<int16_t> pcm(size_t(kDeviceFrames) * kChannels);
  long done = 0;
  int idle = 0;
  while (done < frames) {
    const long want = std::min<long>(kDeviceFrames, frames - done);
    size_t bytes = 0;
    const int err = mpg123_read(source->Handle(), reinterpret_cast<unsigned char*>(pcm.data()),
                                size_t(want) * kChannels * sizeof(int16_t), &bytes);
    const long got = long(bytes / (kChannels * sizeof(int16_t)));
    done += got;
    if ((err != MPG123_OK && err != MPG123_NEW_FORMAT) || (got == 0 && ++idle > 4)) break;
  }
  return done;
}

OutputStreamPtr AdrOpenSound(const AudioDevicePtr& device, const SampleSourcePtr& source,
                             bool /*streaming*/) {
  if (!device || !source || source->attached.exchange(true)) return nullptr;
  auto stream = std::make_shared<TMpegStream>(source);
  device->Mixer().Add(stream);
  return stream;
}

QString AudioDriverName(const AudioDevicePtr& device) {
  return device ? device->Driver() : QString();
}
