// Opening a real MP3 (header check and probe decoding) against refusing files that are not MP3
// but carry the name: 1 MB of noise and a WAV of the same size. Each runs on the interface
// thread when the music folder is read at start.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "AudioDevice.h"

namespace {

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile f(dir.filePath(name));
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  return f.fileName();
}

void Open(benchmark::State& state, const QString& path, bool expected) {
  for (auto _ : state) {
    SampleSourcePtr source = AdrOpenSampleSource(path, TFileFormat::Mp3);
    if (bool(source) != expected) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(source);
  }
}

void BM_OpenRealMp3(benchmark::State& state) {
  Open(state, CARSTYLER_SOURCE_DIR "/tests/fixtures/audio/tone2s.mp3", true);
}
BENCHMARK(BM_OpenRealMp3)->Unit(benchmark::kMillisecond);

void BM_RefuseNoise(benchmark::State& state) {
  QTemporaryDir dir;
  std::mt19937 rng(1);
  QByteArray noise;
  for (int i = 0; i < (1 << 20); ++i) noise.append(char(rng()));
  Open(state, Write(dir, "noise.mp3", noise), false);
}
BENCHMARK(BM_RefuseNoise)->Unit(benchmark::kMillisecond);

void BM_RefuseWav(benchmark::State& state) {
  QTemporaryDir dir;
  QByteArray wav("RIFF\x24\x00\x10\x00WAVEfmt ", 16);
  wav.append(QByteArray(1 << 20, '\x40'));
  Open(state, Write(dir, "sound.mp3", wav), false);
}
BENCHMARK(BM_RefuseWav)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
