#include "MpegHeader.h"

namespace {

// Kilobits per second by [MPEG-1?][layer 1..3][index]; 0 marks free format and the bad index.
constexpr int kBitrate[2][3][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}}};
constexpr int kRate[3] = {44100, 48000, 32000};  // MPEG-1; halved for 2, quartered for 2.5

// Version, layer and sampling rate bits: every frame of one stream shares them.
unsigned StreamBits(const unsigned char* h) { return (h[1] & 0x1E) << 8 | (h[2] & 0x0C); }

}  // namespace

int MpegFrameLength(const unsigned char* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const int version = (h[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  const int layerBits = (h[1] >> 1) & 3;  // 1: III, 2: II, 3: I
  const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3;
  if (version == 1 || layerBits == 0 || rateIndex == 3) return 0;
  const int layer = 4 - layerBits;
  const bool mpeg1 = version == 3;
  const int kbps = kBitrate[mpeg1][layer - 1][bitrateIndex];
  if (kbps == 0) return 0;
  const int rate = kRate[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const int padding = (h[2] >> 1) & 1;
  if (layer == 1) return (12 * kbps * 1000 / rate + padding) * 4;
  const int perKbps = layer == 3 && !mpeg1 ? 72 : 144;
  return perKbps * kbps * 1000 / rate + padding;
}

int64_t Id3v2Length(const unsigned char* d, size_t size) {
  if (size < 10 || d[0] != 'I' || d[1] != 'D' || d[2] != '3' || d[3] == 0xFF || d[4] == 0xFF)
    return 0;
  int64_t body = 0;
  for (int i = 6; i < 10; ++i) {
    if (d[i] & 0x80) return 0;  // the size is stored in 7-bit bytes
    body = body << 7 | d[i];
  }
  return 10 + body + ((d[5] & 0x10) ? 10 : 0);
}

int64_t MpegAudioStart(const unsigned char* head, size_t size, int64_t rest) {
  const bool wholeFile = rest <= int64_t(size);
  for (size_t start = 0; start + 4 <= size && start < size_t(kMpegSearchWindow); ++start) {
    if (MpegFrameLength(head + start) == 0) continue;
    const unsigned bits = StreamBits(head + start);
    size_t at = start;
    int frames = 0;
    while (frames < kMpegProbeFrames && at + 4 <= size) {
      const int length = MpegFrameLength(head + at);
      if (length == 0 || StreamBits(head + at) != bits) break;
      ++frames;
      at += size_t(length);
    }
    if (frames >= kMpegProbeFrames) return int64_t(start);
    // A short file: its frames run to the end (or into a 128-byte ID3v1 tag, or are cut).
    if (frames >= 2 && wholeFile && int64_t(at) + 128 >= rest) return int64_t(start);
  }
  return -1;
}

int64_t MpegInfoFrameCount(const unsigned char* h, size_t size) {
  // Any Layer III header, free format included: the decoder reads the tag there too.
  if (size < 4 || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || ((h[1] >> 3) & 3) == 1 ||
      ((h[1] >> 1) & 3) != 1 || (h[2] >> 4) == 15 || ((h[2] >> 2) & 3) == 3)
    return -1;
  const bool mpeg1 = ((h[1] >> 3) & 3) == 3, mono = (h[3] >> 6) == 3;
  const size_t at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));  // after the side info
  if (size < at + 12) return -1;
  const unsigned char* x = h + at;
  const bool tagged = (x[0] == 'X' && x[1] == 'i' && x[2] == 'n' && x[3] == 'g') ||
                      (x[0] == 'I' && x[1] == 'n' && x[2] == 'f' && x[3] == 'o');
  if (!tagged || !(x[7] & 1)) return -1;  // the count is there when bit 0 of the flags is set
  return int64_t(x[8]) << 24 | int64_t(x[9]) << 16 | int64_t(x[10]) << 8 | int64_t(x[11]);
}
