// The cursor decoder on any bytes: directory, PNG and bitmap entries of every depth.
#include <cstddef>
#include <cstdint>

#include "IcoCursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QImage image;
  QPoint hotspot;
  if (DecodeIcoCursor(bytes, &image, &hotspot) &&
      (hotspot.x() < 0 || hotspot.y() < 0 || hotspot.x() >= image.width() ||
       hotspot.y() >= image.height()))
    __builtin_trap();  // the hotspot must lie on the picture
  return 0;
}
