// Photo preparation on any bytes, from memory: the header check, the direct JPEG path with its
// Exif turn, and Qt's readers behind it. The last byte picks mirroring. A picture that comes out
// must fit the prepared limits.
#include <cstddef>
#include <cstdint>

#include "Photo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const bool mirror = size > 0 && (data[size - 1] & 1);
  QImage bitmap;
  const TPhotoStatus status = PreparePhotoBytes(bytes, mirror, bitmap);
  if (status.Ok() && (bitmap.isNull() || bitmap.width() > kPhotoLimit ||
                      bitmap.height() > kPhotoLimit || bitmap.format() != QImage::Format_RGB888))
    __builtin_trap();
  if (!status.Ok() && !bitmap.isNull()) __builtin_trap();  // a refusal leaves the picture alone
  QImage decoded;
  const TPhotoStatus full = DecodePhotoBytes(bytes, decoded);
  if (full.Ok() && (decoded.isNull() || decoded.width() > kMaxPhotoSide ||
                    decoded.height() > kMaxPhotoSide))
    __builtin_trap();
  return 0;
}
