#pragma once

// A quick test of whether a file is MPEG audio, made on the frame headers alone before any
// decoding: a file that is not MP3 is refused in well under a millisecond, instead of letting
// the decoder search all of it for something that looks like a frame.

#include <cstddef>
#include <cstdint>

// Bytes of one frame whose header starts at h (4 bytes), or 0 when they are not a frame
// header (bad sync, reserved version, layer, bitrate or sampling rate, or free format).
int MpegFrameLength(const unsigned char* h);

// Length of the ID3v2 tag at the start of data (header, body and footer), or 0 when there is
// none. size is what data holds (at least 10 bytes are needed to see a tag).
int64_t Id3v2Length(const unsigned char* data, size_t size);

// Where the audio starts in head, the first bytes after any ID3v2 tag: the first frame header,
// within the first kMpegSearchWindow bytes, from which kMpegProbeFrames headers follow each
// other at their frame lengths with one version, layer and sampling rate. A chain that reaches
// the end of the file (rest = bytes from head's start to the end of the file, head holding all
// of it) counts with two frames. -1 when there is no such start.
constexpr int kMpegSearchWindow = 4096;
constexpr int kMpegProbeFrames = 6;
int64_t MpegAudioStart(const unsigned char* head, size_t size, int64_t rest);

// The frame count a Xing or "Info" header declares in the Layer III frame at frame (size bytes
// of it available), or -1 when the frame has no such header or no count. The decoder does work
// in proportion to the count it is told, so a count no file of its size can hold is a lie to
// be ignored: no frame is shorter than kMpegShortestFrame bytes.
constexpr int kMpegShortestFrame = 24;
int64_t MpegInfoFrameCount(const unsigned char* frame, size_t size);
