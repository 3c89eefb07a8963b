#include "../tests/common/PhotoSamples.h"
#include "seeds.h"

// Small pictures, so the fuzzer spends its time in the container and bitstream parsers.
SeedList Seeds() {
  namespace ps = photo_samples;
  const QImage p = ps::Pattern(16, 12);
  const QByteArray icc = ps::ExifWithOrientation(1);  // not a profile: must be ignored
  const QByteArray p3 = ps::DisplayP3Profile();
  return {
      {"lzw.tif", ps::Tiff(p)},
      {"turned.tif", ps::Tiff(p, 6)},
      {"raw.tif", ps::Tiff(p, 1, {}, false)},
      {"raw_flipped.tif", ps::Tiff(p, 4, {}, false)},
      {"odd_profile.tif", ps::Tiff(p, 1, icc)},
      {"p3.tif", ps::Tiff(p, 3, p3)},
  };
}
