#pragma once
// The body of the fuzz targets of the newer photo formats: the header check, then preparation
// and full decoding, as opening a file runs them. A picture that comes out must fit the limits.
#include <cstddef>
#include <cstdint>

#include "Photo.h"
#include "PhotoHeader.h"

inline int FuzzPhotoFormat(const uint8_t* data, size_t size, TPhotoFormat expected) {
  TPhotoFormat format;
  ReadPhotoHeader(data, qint64(size), format);
  if (format != expected) return 0;  // another format's bytes: its own target covers them
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QImage bitmap;
  const TPhotoStatus status = PreparePhotoBytes(bytes, size > 0 && (data[size - 1] & 1), bitmap);
  if (status.Ok() && (bitmap.isNull() || bitmap.width() > kPhotoLimit ||
                      bitmap.height() > kPhotoLimit || bitmap.format() != QImage::Format_RGB888))
    __builtin_trap();
  if (!status.Ok() && !bitmap.isNull()) __builtin_trap();
  QImage decoded;
  const TPhotoStatus full = DecodePhotoBytes(bytes, decoded);
  if (full.Ok() && (decoded.isNull() || decoded.width() > kMaxPhotoSide ||
                    decoded.height() > kMaxPhotoSide))
    __builtin_trap();
  return 0;
}
