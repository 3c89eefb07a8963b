#pragma once

#include <QtGlobal>

#include "DecodedPhoto.h"

// WebP photos through libwebp.

bool LooksLikeWebp(const uchar* data, qint64 size);

// The size from the bitstream header (the extended header's canvas when there is one), without
// decoding; the container must fit in the file. An animation is refused as Unsupported.
TPhotoStatus WebpHeader(const uchar* data, qint64 size);

// Decodes the still picture, alpha dropped; orientation from its EXIF chunk, profile from its
// ICCP chunk.
TDecodedPhoto DecodeWebpPhoto(const uchar* data, qint64 size);
