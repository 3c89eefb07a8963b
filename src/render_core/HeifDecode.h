#pragma once

#include <QtGlobal>

#include "DecodeBudget.h"
#include "DecodedPhoto.h"

// HEIF photos (HEVC-coded, as phones save them) and AVIF photos (AV1-coded) through libheif.

// Whether the bytes start with the file-type box of a still HEIF or AVIF picture.
bool LooksLikeHeif(const uchar* data, qint64 size);

// The size of the primary picture as the container declares it, read from the container's boxes
// without decoding any picture, and checked against the photo limits; a file whose pictures would
// decode to other sizes than their boxes declare is refused (see HeifContainer.h).
TPhotoStatus HeifHeader(const uchar* data, qint64 size);

// Decodes the primary picture with its crop, rotation and mirror applied (Orientation stays 1),
// as 8-bit RGB. The profile is the file's ICC profile, or one built from its colour primaries and
// transfer curve when those are not sRGB's. The decoding runs within budgetBytes of memory
// (OutOfMemory beyond it), in a child process: the libraries allocate from the coded stream.
TDecodedPhoto DecodeHeifPhoto(const uchar* data, qint64 size,
                              qint64 budgetBytes = kPhotoDecodeBudgetBytes);
