// HEIF and AVIF photos from any bytes: header check, preparation and full decoding.
#include "photo_format_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPhotoFormat(data, size, TPhotoFormat::Heif);
}
