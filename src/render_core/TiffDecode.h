#pragma once

#include <QtGlobal>

#include "DecodedPhoto.h"

// TIFF photos (classic and BigTIFF) through libtiff: the first picture of the file.

bool LooksLikeTiff(const uchar* data, qint64 size);

// The size from the first directory, read without decoding any pixel. Uncompressed pixel data
// must fit in the file.
TPhotoStatus TiffHeader(const uchar* data, qint64 size);

// Decodes the first picture to 8-bit RGB (alpha dropped) in its stored order; orientation from
// its Orientation tag, profile from its ICC tag. libtiff's allocations are bounded, and the
// pixels are written straight into the result.
TDecodedPhoto DecodeTiffPhoto(const uchar* data, qint64 size);
