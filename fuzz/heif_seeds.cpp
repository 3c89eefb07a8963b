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
      {"plain.heic", ps::Heif(p, false, 1, {}, 50)},
      {"turned.heic", ps::Heif(p, false, 6, {}, 50)},
      {"mirrored.avif", ps::Heif(p, true, 2, {}, 50)},
      {"plain.avif", ps::Heif(p, true, 1, {}, 50)},
      {"odd_profile.heic", ps::Heif(p, false, 1, icc, 50)},
      {"p3.heic", ps::Heif(p, false, 1, p3, 50)},
  };
}
