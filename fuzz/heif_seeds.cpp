#include "../tests/common/PhotoSamples.h"
#include "seeds.h"

// Small pictures, so the fuzzer spends its time in the container and bitstream parsers.
SeedList Seeds() {
  namespace ps = photo_samples;
  const QImage p = ps::Pattern(16, 12);
  const QByteArray icc = ps::ExifWithOrientation(1);  // not a profile: must be ignored
  const QByteArray p3 = ps::DisplayP3Profile();
  return {
      {"plain.heic", ps::Heif(p, false, 1, {}, 50)},
      {"turned.heic", ps::Heif(p, false, 6, {}, 50)},
      {"mirrored.avif", ps::Heif(p, true, 2, {}, 50)},
      {"plain.avif", ps::Heif(p, true, 1, {}, 50)},
      {"odd_profile.heic", ps::Heif(p, false, 1, icc, 50)},
      {"p3.heic", ps::Heif(p, false, 1, p3, 50)},
  };
}
