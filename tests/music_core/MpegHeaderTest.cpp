/*
 * Checks the functions that read MPEG audio headers from raw bytes: frame length, ID3v2 tag
 * length, the offset where audio starts and the frame count of an info frame. Stream and InfoFrame
 * build 417-byte frames in memory, and the tests pass them on as pointer and size. Refusal is part
 * of the contract: the two length functions answer 0, while the start and the count answer -1. The
 * tests share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "MpegHeader.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(MpegHeader, FrameLengths) {
  const struct {
    const char* name;
    Bytes header;
    int length;
  } cases[] = {
      {"MPEG-1 layer III 128 kbit/s 44.1 kHz", {0xFF, 0xFB, 0x90, 0x64}, 417},
      {"same, padded", {0xFF, 0xFB, 0x92, 0x64}, 418},
      {"MPEG-1 layer III 64 kbit/s 48 kHz, no CRC bit", {0xFF, 0xFA, 0x54, 0x00}, 192},
      {"MPEG-2 layer III 32 kbit/s 16 kHz", {0xFF, 0xF3, 0x48, 0x00}, 144},
      {"MPEG-2.5 layer III 8 kbit/s 8 kHz", {0xFF, 0xE3, 0x18, 0x00}, 72},
      {"MPEG-1 layer II 160 kbit/s 48 kHz", {0xFF, 0xFD, 0x94, 0x00}, 480},
      {"MPEG-1 layer I 288 kbit/s 44.1 kHz", {0xFF, 0xFF, 0x90, 0x00}, 312},
      {"reserved version", {0xFF, 0xEB, 0x90, 0x00}, 0},
      {"reserved layer", {0xFF, 0xF9, 0x90, 0x00}, 0},
      {"bad bitrate", {0xFF, 0xFB, 0xF0, 0x00}, 0},
      {"free format", {0xFF, 0xFB, 0x00, 0x00}, 0},
      {"reserved sampling rate", {0xFF, 0xFB, 0x9C, 0x00}, 0},
      {"no sync", {0xFF, 0x7B, 0x90, 0x00}, 0},
      {"text", {'R', 'I', 'F', 'F'}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MpegFrameLength(c.header.data()), c.length) << c.name;
}

TEST(MpegHeader, Id3v2TagLength) {
  // Sizes are stored 7 bits a byte: 0x01 0x7F is 255.
  const Bytes tag = {'I', 'D', '3', 4, 0, 0x00, 0, 0, 0x01, 0x7F};
  // The stored size leaves out the 10-byte header, which the result must include.
  EXPECT_EQ(Id3v2Length(tag.data(), tag.size()), 10 + 255);
  Bytes footer = tag;
  // Flag 0x10 announces a footer, 10 more bytes after the tag body.
  footer[5] = 0x10;
  EXPECT_EQ(Id3v2Length(footer.data(), footer.size()), 10 + 255 + 10);
  Bytes bad = tag;
  // A size byte with its top bit set is no 7-bit value, so the whole tag is refused.
  bad[8] = 0x80;
  EXPECT_EQ(Id3v2Length(bad.data(), bad.size()), 0);
  EXPECT_EQ(Id3v2Length(tag.data(), 9), 0);
}

// count frames of 417 bytes (MPEG-1 layer III 128 kbit/s 44.1 kHz) after lead bytes of x.
Bytes Stream(int lead, int count, unsigned char x = 0) {
  Bytes b(size_t(lead), x);
  for (int i = 0; i < count; ++i) {
    // The filler holds no 0xFF, so a search cannot find a false frame start inside a frame.
    Bytes frame(417, 0x55);
    frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x64;
    b.insert(b.end(), frame.begin(), frame.end());
  }
  return b;
}

TEST(MpegHeader, AudioStart) {
  std::mt19937 rng(3);
  Bytes noise(64 * 1024);
  for (auto& c : noise) c = static_cast<unsigned char>(rng());
  Bytes mixed = Stream(0, 3);  // a version change after three frames is no stream
  // Index 835 is the second byte of the third frame; 0xF3 turns it into MPEG-2, so just two frames
  // agree.
  mixed[3 * 417 - 417 + 1] = 0xF3;
  const struct {
    const char* name;
    Bytes bytes;
    int64_t start;
  } cases[] = {
      {"frames from the start", Stream(0, 8), 0},
      {"after a little junk", Stream(100, 8, 0x00), 100},
      {"junk past the search window", Stream(kMpegSearchWindow + 10, 8), -1},
      {"a short whole file", Stream(0, 2), 0},
      {"one frame is not enough", Stream(0, 1), -1},
      {"noise", noise, -1},
      {"stream bits change", mixed, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MpegAudioStart(c.bytes.data(), c.bytes.size(), int64_t(c.bytes.size())), c.start)
        << c.name;
  // Only the first bytes of a longer file are at hand: a short chain is not enough there.
  const Bytes head = Stream(0, 2);
  // The same two frames pass as a whole file above, because there the chain ends where the file
  // ends.
  EXPECT_EQ(MpegAudioStart(head.data(), head.size(), 100000), -1);
}

// A frame of 417 bytes from header with "tag" after offset bytes of side info, flags, count.
Bytes InfoFrame(Bytes header, size_t offset, const char* tag, unsigned char flags, uint32_t count) {
  Bytes f(417, 0);
  std::copy(header.begin(), header.end(), f.begin());
  std::copy(tag, tag + 4, f.begin() + long(4 + offset));
  // The flags are four big-endian bytes after the tag; this is the lowest, whose bit 0 says that a
  // count follows.
  f[4 + offset + 7] = flags;
  for (int i = 0; i < 4; ++i) f[4 + offset + 8 + size_t(i)] = (count >> (24 - 8 * i)) & 0xFF;
  return f;
}

TEST(MpegHeader, InfoFrameCount) {
  const Bytes stereo1 = {0xFF, 0xFB, 0x90, 0x64}, mono1 = {0xFF, 0xFB, 0x90, 0xC4};
  const Bytes stereo2 = {0xFF, 0xF3, 0x48, 0x00}, layer2 = {0xFF, 0xFD, 0x94, 0x00};
  // The tag follows the side info: 32 bytes for MPEG-1 stereo, 17 for MPEG-1 mono and MPEG-2
  // stereo. The count 0xFFFFFFA3 must come back as a positive number.
  const struct {
    const char* name;
    Bytes frame;
    int64_t count;
  } cases[] = {
      {"Xing, MPEG-1 stereo", InfoFrame(stereo1, 32, "Xing", 0x0F, 9000), 9000},
      {"Info, MPEG-1 mono", InfoFrame(mono1, 17, "Info", 0x01, 0xFFFFFFA3), 0xFFFFFFA3},
      {"Info, MPEG-2 stereo", InfoFrame(stereo2, 17, "Info", 0x03, 300), 300},
      {"Info, free format", InfoFrame({0xFF, 0xF3, 0x00, 0x64}, 17, "Info", 0x01, 77), 77},
      {"no count flag", InfoFrame(stereo1, 32, "Xing", 0x0E, 9000), -1},
      {"tag at the wrong place", InfoFrame(stereo1, 17, "Xing", 0x0F, 9000), -1},
      {"not layer III", InfoFrame(layer2, 32, "Xing", 0x0F, 9000), -1},
      {"plain audio frame", Bytes(stereo1.begin(), stereo1.end()), -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MpegInfoFrameCount(c.frame.data(), c.frame.size()), c.count) << c.name;
  const Bytes cut = InfoFrame(stereo1, 32, "Xing", 0x0F, 9000);
  // The count fills bytes 44 to 47, so 47 bytes lack its last one.
  EXPECT_EQ(MpegInfoFrameCount(cut.data(), 4 + 32 + 11), -1) << "count cut off";
}

}  // namespace
