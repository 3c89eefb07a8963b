// The audio layer on SDL's dummy driver, which plays in real time without output: timing,
// positions, several streams and files that must not play.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <random>
#include <thread>

#include "AudioDevice.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString kTone = CARSTYLER_SOURCE_DIR "/tests/fixtures/audio/tone2s.mp3";  // 2.0 s

class MusicAudioLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadAudioLibrary());
    device_ = AdrOpenDevice("", "");
  }
  static void TearDownTestSuite() { device_.reset(); }
  void SetUp() override { ASSERT_TRUE(device_); }

  static OutputStreamPtr OpenTone() {
    return AdrOpenSound(device_, AdrOpenSampleSource(kTone, TFileFormat::Mp3), true);
  }
  static AudioDevicePtr device_;
};
AudioDevicePtr MusicAudioLayer::device_;

TEST_F(MusicAudioLayer, ATwoSecondTrackStopsPlayingAfterTwoSeconds) {
  EXPECT_EQ(AudioDriverName(device_), "dummy");
  OutputStreamPtr sound = OpenTone();
  ASSERT_TRUE(sound);
  EXPECT_FALSE(sound->IsPlaying());
  const auto start = Clock::now();
  sound->Play();
  while (sound->IsPlaying() && Clock::now() - start < 4s) std::this_thread::sleep_for(10ms);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_GE(seconds, 1.8);
  EXPECT_LE(seconds, 3.0);
  EXPECT_NEAR(sound->GetPosition(), 2 * kAudioRate, kAudioRate / 20);

  // Playing a finished sound starts it over.
  sound->Play();
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(sound->IsPlaying());
  EXPECT_LT(sound->GetPosition(), kAudioRate / 2);
}

TEST_F(MusicAudioLayer, StopKeepsThePositionAndResetRewinds) {
  OutputStreamPtr sound = OpenTone();
  ASSERT_TRUE(sound);
  sound->Play();
  std::this_thread::sleep_for(300ms);
  sound->Stop();
  std::this_thread::sleep_for(50ms);  // a buffer being mixed while Stop ran may still count
  const long stoppedAt = sound->GetPosition();
  EXPECT_GT(stoppedAt, kAudioRate / 10);
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_EQ(sound->GetPosition(), stoppedAt);

  sound->Reset();
  EXPECT_EQ(sound->GetPosition(), 0);
  EXPECT_FALSE(sound->IsPlaying());
  sound->Play();
  std::this_thread::sleep_for(150ms);
  EXPECT_GT(sound->GetPosition(), 0);
  EXPECT_LT(sound->GetPosition(), stoppedAt);
}

TEST_F(MusicAudioLayer, TheDeviceDrivesEveryPlayingStream) {
  OutputStreamPtr a = OpenTone(), b = OpenTone(), paused = OpenTone();
  ASSERT_TRUE(a && b && paused);
  a->SetVolume(0.3f);
  a->Play();
  b->Play();
  std::this_thread::sleep_for(150ms);
  EXPECT_GT(a->GetPosition(), 0);
  EXPECT_GT(b->GetPosition(), 0);
  EXPECT_EQ(paused->GetPosition(), 0);
  EXPECT_FLOAT_EQ(a->GetVolume(), 0.3f);
  a.reset();  // dropping a playing stream is safe while the device mixes the others
  std::this_thread::sleep_for(60ms);
  EXPECT_TRUE(b->IsPlaying());
}

TEST_F(MusicAudioLayer, OpeningNeedsADeviceAndAFreshSource) {
  SampleSourcePtr source = AdrOpenSampleSource(kTone, TFileFormat::Mp3);
  ASSERT_TRUE(source);
  EXPECT_FALSE(AdrOpenSound(nullptr, source, true));
  EXPECT_FALSE(AdrOpenSound(device_, nullptr, true));
  EXPECT_TRUE(AdrOpenSound(device_, source, true));
  EXPECT_FALSE(AdrOpenSound(device_, source, true)) << "one decoder cannot feed two streams";
}

TEST_F(MusicAudioLayer, FilesThatAreNotMp3GiveNoSound) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile toneFile(kTone);
  ASSERT_TRUE(toneFile.open(QIODevice::ReadOnly));
  const QByteArray tone = toneFile.readAll();
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  // A WAV header followed by a loud square wave, as PCM.
  QByteArray wav(
      "RIFF\x24\x00\x01\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00"
      "\x10\xb1\x02\x00\x04\x00\x10\x00"
      "data\x00\x00\x01\x00",  // split: a hex escape would swallow the letters "da"
      44);
  ASSERT_EQ(wav.mid(36, 4), "data");
  for (int i = 0; i < 65536; ++i) wav.append((i / 100) % 2 ? '\x7f' : '\x80');
  std::mt19937 rng(5);
  QByteArray noise;
  for (int i = 0; i < 64 * 1024; ++i) noise.append(char(rng()));
  QDir(dir.path()).mkdir("folder.mp3");
  const QString fifo = dir.filePath("pipe.mp3");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

  const std::pair<const char*, QString> cases[] = {
      {"MP3 only after 8 KB of other data", write("late.mp3", noise.left(8192) + tone)},
      {"empty", write("empty.mp3", {})},
      {"wav", write("sound.mp3", wav)},
      {"random bytes", write("noise.mp3", noise)},
      {"cut inside the first frame", write("cut.mp3", tone.left(300))},
      {"directory", dir.filePath("folder.mp3")},
      {"fifo", fifo},  // opening it for reading would block until a writer comes
      {"missing", dir.filePath("absent.mp3")},
      {"empty path", QString()},
  };
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    SampleSourcePtr source = AdrOpenSampleSource(path, TFileFormat::Mp3);
    EXPECT_FALSE(source);
    EXPECT_FALSE(AdrOpenSound(device_, source, true));
  }
  // The content decides, not the name; other rates and mono are converted for the device.
  EXPECT_TRUE(AdrOpenSampleSource(write("tone.bin", tone), TFileFormat::Mp3));
  EXPECT_TRUE(AdrOpenSampleSource(CARSTYLER_SOURCE_DIR "/tests/fixtures/audio/mono22k.mp3"));
  // A large ID3v2 tag (cover art) before the frames is skipped: 100000 in 7-bit bytes.
  QByteArray tag("ID3\x04\x00\x00\x00\x06\x0D\x20", 10);
  tag.append(100000, '\0');
  EXPECT_TRUE(AdrOpenSampleSource(write("tagged.mp3", tag + tone)));
}

TEST_F(MusicAudioLayer, DamagedStretchesAreSkippedAndPlaybackGoesOn) {
  QTemporaryDir dir;
  QFile toneFile(kTone);
  ASSERT_TRUE(toneFile.open(QIODevice::ReadOnly));
  const QByteArray tone = toneFile.readAll();
  std::mt19937 rng(7);
  QByteArray garbage;
  // No 0xFF byte, so nothing in it looks like a frame: the decoder must search all of it.
  for (int i = 0; i < 40 * 1024; ++i) garbage.append(char(rng() % 255));
  // 40 KB of garbage in the middle of the 2 s track, more than the whole track's size.
  QFile damaged(dir.filePath("damaged.mp3"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(tone.left(tone.size() / 2) + garbage + tone.mid(tone.size() / 2));
  damaged.close();
  SampleSourcePtr source = AdrOpenSampleSource(damaged.fileName());
  ASSERT_TRUE(source);
  // Both halves play; a frame lost at each seam is allowed.
  EXPECT_NEAR(AdrDecodeFrames(source, 10 * kAudioRate), 2 * kAudioRate, kAudioRate / 10);
}

TEST_F(MusicAudioLayer, AnMp3CutShortPlaysWhatItHasAndEnds) {
  QTemporaryDir dir;
  QFile toneFile(kTone);
  ASSERT_TRUE(toneFile.open(QIODevice::ReadOnly));
  QFile half(dir.filePath("half.mp3"));
  ASSERT_TRUE(half.open(QIODevice::WriteOnly));
  half.write(toneFile.readAll().left(int(toneFile.size() / 4)));
  half.close();
  OutputStreamPtr sound = AdrOpenSound(device_, AdrOpenSampleSource(half.fileName()), true);
  ASSERT_TRUE(sound);
  sound->Play();
  const auto start = Clock::now();
  while (sound->IsPlaying() && Clock::now() - start < 2s) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_NEAR(sound->GetPosition(), kAudioRate / 2, kAudioRate / 10);
}

}  // namespace
