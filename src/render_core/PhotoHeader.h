#pragma once

#include <QSize>
#include <cstdint>

#include "Photo.h"

enum class TPhotoFormat : uint8_t { Unknown, Jpeg, Png, Bmp, Heif, Webp, Tiff };

// Reads a photo's format and size from its own header, before any decoder sees the file, and
// checks that the file can hold what the header claims: segment and chunk lengths that run past
// the end of the file, and pixel data that cannot fit in the bytes present, are refused. Decoders
// allocate from these sizes, so a few hostile bytes can never make them reserve gigabytes.
// A BMP stored top-down (negative height) gives its height as positive.
// HEIF (and AVIF), WebP and TIFF headers are read by their libraries' container parsers, which
// decode no pixel.
TPhotoStatus ReadPhotoHeader(const uchar* data, qint64 size, TPhotoFormat& format);

// The checks every format's declared size passes: within kMaxPhotoSide and kMaxPhotoPixels
// (TooLarge), not empty (ZeroSize). The declared size is reported either way.
TPhotoStatus CheckPhotoSize(qint64 width, qint64 height);
