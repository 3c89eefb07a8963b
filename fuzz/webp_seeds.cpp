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
      {"lossy.webp", ps::Webp(p)},
      {"turned.webp", ps::Webp(p, 6)},
      {"lossless.webp", ps::Webp(p, 1, {}, true)},
      {"lossless_turned.webp", ps::Webp(p, 8, {}, true)},
      {"odd_profile.webp", ps::Webp(p, 1, icc)},
      {"p3.webp", ps::Webp(p, 1, p3)},
  };
}
