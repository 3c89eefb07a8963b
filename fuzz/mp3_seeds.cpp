#include <QFile>

#include "seeds.h"

namespace {

// count silent frames of MPEG-1 layer III, 128 kbit/s, 44.1 kHz, stereo (417 bytes each).
QByteArray SilentFrames(int count) {
  QByteArray out;
  for (int i = 0; i < count; ++i) {
    QByteArray frame(417, '\0');
    frame[0] = '\xFF', frame[1] = '\xFB', frame[2] = '\x90', frame[3] = '\x04';
    out += frame;
  }
  return out;
}

// An MPEG-2 layer III stream at 24 kHz (converted for the device) whose first frame is an "Info"
// header declaring far more frames than follow: the decoder must not work through the count.
QByteArray LyingInfoStream() {
  QByteArray out;
  for (int i = 0; i < 8; ++i) {
    QByteArray frame(192, '\0');
    frame[0] = '\xFF', frame[1] = '\xF3', frame[2] = '\x84', frame[3] = '\x64';
    if (i == 0) frame.replace(4 + 17, 12, QByteArray("Info\0\0\0\x01\x7F\xFF\xFF\xFF", 12));
    out += frame;
  }
  return out;
}

QByteArray Fixture(const char* name) {
  QFile f(QStringLiteral(CARSTYLER_SOURCE_DIR "/tests/fixtures/audio/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

SeedList Seeds() {
  const QByteArray tag("ID3\x04\x00\x00\x00\x00\x00\x20", 10);
  return {
      {"tone_head.mp3", Fixture("tone2s.mp3").left(4096)},
      {"mono22k_head.mp3", Fixture("mono22k.mp3").left(4096)},
      {"silent.mp3", SilentFrames(8)},
      {"tagged.mp3", tag + QByteArray(32, '\0') + SilentFrames(7)},
      {"short.mp3", SilentFrames(2)},
      {"lying_info.mp3", LyingInfoStream()},
      {"lying_info_free.mp3", LyingInfoStream().replace(0, 4, QByteArray("\xFF\xF3\x00\x64", 4))},
  };
}
