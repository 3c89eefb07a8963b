#include "../tests/common/PhotoSamples.h"
#include "seeds.h"

// Small pictures, so the fuzzer spends its time in the container and bitstream parsers.
SeedList Seeds() {
  namespace ps = photo_samples;
  const QImage p = ps::Pattern(16, 12);
  const QByteArray icc = ps::ExifWithOrientation(1);  // not a profile: must be ignored
  const QByteArray p3 = ps::DisplayP3Profile();
  return {
      {"lossy.webp", ps::Webp(p)},
      {"turned.webp", ps::Webp(p, 6)},
      {"lossless.webp", ps::Webp(p, 1, {}, true)},
      {"lossless_turned.webp", ps::Webp(p, 8, {}, true)},
      {"odd_profile.webp", ps::Webp(p, 1, icc)},
      {"p3.webp", ps::Webp(p, 1, p3)},
  };
}
