#pragma once

#include <QByteArray>
#include <QImage>

#include "Photo.h"

// What a photo decoder gives: the pixels as stored (Format_RGB888 or Format_RGB32, never larger
// than the checked header declared), the turn and mirror that make them upright as an Exif
// orientation value (1 when the decoder has applied its own already), and the colour profile the
// file carries (empty: sRGB). On failure Picture is null and Error says why.
struct TDecodedPhoto {
  QImage Picture;
  int Orientation = 1;
  QByteArray IccProfile;
  TPhotoError Error = TPhotoError::None;
};
