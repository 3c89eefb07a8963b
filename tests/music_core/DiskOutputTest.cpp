// What the device really outputs, captured with SDL's disk driver: the level follows the volume
// at once, a stopped stream adds nothing, and a stopped sound leaves silence.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "AudioDevice.h"

namespace {

using namespace std::chrono_literals;

QString g_output;  // the file the disk driver writes

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

TEST(MusicDiskOutput, LevelFollowsTheVolumeAndStopIsSilent) {
  ASSERT_TRUE(LoadAudioLibrary());
  AudioDevicePtr device = AdrOpenDevice("", "");
  ASSERT_TRUE(device);
  ASSERT_EQ(AudioDriverName(device), "disk");
  const QString tone = CARSTYLER_SOURCE_DIR "/tests/fixtures/audio/tone2s.mp3";
  OutputStreamPtr sound = AdrOpenSound(device, AdrOpenSampleSource(tone), true);
  OutputStreamPtr idle = AdrOpenSound(device, AdrOpenSampleSource(tone), true);  // never played
  ASSERT_TRUE(sound && idle);

  std::this_thread::sleep_for(100ms);
  sound->Play();
  std::this_thread::sleep_for(450ms);
  sound->SetVolume(0.25f);
  std::this_thread::sleep_for(450ms);
  sound->Stop();
  std::this_thread::sleep_for(300ms);
  device.reset();  // closes the device, which flushes the file

  std::ifstream in(g_output.toStdString(), std::ios::binary);
  std::vector<float> samples;
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
  constexpr size_t kBlock = 2 * 1024;  // one device buffer of stereo frames
  std::vector<double> rms;
  for (size_t i = 0; i + kBlock <= samples.size(); i += kBlock) {
    double sum = 0;
    for (size_t j = i; j < i + kBlock; ++j) sum += double(samples[j]) * samples[j];
    rms.push_back(std::sqrt(sum / kBlock));
  }
  ASSERT_GT(rms.size(), 40u);

  // Buffers at full volume come first, then those at a quarter; the one with the change in it
  // ramps between them and belongs to neither.
  const double top = *std::max_element(rms.begin(), rms.end());
  std::vector<double> loud, quiet;
  size_t lastLoud = 0, firstQuiet = rms.size(), lastSound = 0;
  for (size_t i = 0; i < rms.size(); ++i) {
    if (rms[i] > 0) lastSound = i;
    if (rms[i] > 0.8 * top) {
      loud.push_back(rms[i]);
      lastLoud = i;
    } else if (rms[i] > 0.15 * top && rms[i] < 0.35 * top) {
      quiet.push_back(rms[i]);
      firstQuiet = std::min(firstQuiet, i);
    }
  }
  ASSERT_GE(loud.size(), 12u);
  ASSERT_GE(quiet.size(), 12u);
  EXPECT_LT(lastLoud, firstQuiet);
  EXPECT_NEAR(Median(loud), 0.2, 0.03);  // the tone's own level: decoded, not noise
  EXPECT_NEAR(Median(quiet) / Median(loud), 0.25, 0.03);
  EXPECT_GE(rms.size() - 1 - lastSound, 8u) << "output after the stop must be silence";
  EXPECT_EQ(rms.front(), 0.0) << "nothing plays before Play";
}

}  // namespace

// The driver is chosen by the environment when the audio layer starts, so it is set here before
// any test runs.
int main(int argc, char** argv) {
  QTemporaryDir dir;
  g_output = dir.filePath("output.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", g_output.toLocal8Bit().constData(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
