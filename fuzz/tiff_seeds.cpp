#include "../tests/common/PhotoSamples.h"
#include "ColourProfile.h"
#include "seeds.h"

namespace {

QImage Pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 16, y * 16, (x ^ y) * 8));
  return img;
}

}  // namespace

// Small pictures, so the fuzzer spends its time in the container and bitstream parsers.
SeedList Seeds() {
  namespace ps = photo_samples;
  const QImage p = Pattern(16, 12);
  const QByteArray icc = ps::ExifWithOrientation(1);  // not a profile: must be ignored
  const QByteArray p3 = RgbIccProfile({0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290},
                                       TToneCurve::Srgb);
  return {
      {"lzw.tif", ps::Tiff(p)},
      {"turned.tif", ps::Tiff(p, 6)},
      {"raw.tif", ps::Tiff(p, 1, {}, false)},
      {"raw_flipped.tif", ps::Tiff(p, 4, {}, false)},
      {"odd_profile.tif", ps::Tiff(p, 1, icc)},
      {"p3.tif", ps::Tiff(p, 3, p3)},
  };
}
