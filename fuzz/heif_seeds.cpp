#include "../tests/common/HeifBoxes.h"
#include "../tests/common/PhotoSamples.h"
#include "seeds.h"

// Small pictures, so the fuzzer spends its time in the container and bitstream parsers; and
// files put together box by box whose boxes and coded sizes disagree, which must be refused.
SeedList Seeds() {
  namespace ps = photo_samples;
  namespace hb = heif_boxes;
  const QImage p = ps::Pattern(16, 12);
  const QByteArray icc = ps::ExifWithOrientation(1);  // not a profile: must be ignored
  const QByteArray p3 = ps::DisplayP3Profile();
  const hb::TCodedPicture tile = hb::CodedPictureOf(ps::Heif(ps::Pattern(64, 64), false, 1, {}, 50));
  const hb::TCodedPicture av1 = hb::CodedPictureOf(ps::Heif(ps::Pattern(256, 256), true, 1, {}, 50));
  hb::TCodedPicture coded16384 = tile;
  coded16384.Config = hb::HevcConfigCodedAs(tile.Config, 16384, 16384);
  hb::TCodedPicture ownSets16384 = tile;
  ownSets16384.Data = hb::ConfigUnits(coded16384.Config) + tile.Data;
  return {
      {"plain.heic", ps::Heif(p, false, 1, {}, 50)},
      {"turned.heic", ps::Heif(p, false, 6, {}, 50)},
      {"mirrored.avif", ps::Heif(p, true, 2, {}, 50)},
      {"plain.avif", ps::Heif(p, true, 1, {}, 50)},
      {"odd_profile.heic", ps::Heif(p, false, 1, icc, 50)},
      {"p3.heic", ps::Heif(p, false, 1, p3, 50)},
      {"grid_2x3.heic", hb::Grid(tile, {64, 64}, 2, 3, {150, 100}, {150, 100})},
      {"grid_split_30000.heic", hb::Grid(tile, {64, 64}, 1, 1, {30000, 30000}, {32, 32}, {2, 6})},
      {"grid_split_9000.heic", hb::Grid(tile, {64, 64}, 1, 1, {9000, 9000}, {32, 32}, {2, 6})},
      {"grid_split_in_file.heic",
       hb::Grid(tile, {64, 64}, 1, 1, {9000, 9000}, {32, 32}, {4, 4}, false)},
      {"coded_16384.heic", hb::File({hb::CodedItem(1, coded16384, {64, 64})}, 1)},
      {"own_sets_16384.heic", hb::File({hb::CodedItem(1, ownSets16384, {64, 64})}, 1)},
      {"grid_own_sets_16384.heic", hb::Grid(ownSets16384, {64, 64}, 1, 1, {64, 64}, {64, 64})},
      {"coded_256_declared_64.avif", hb::File({hb::CodedItem(1, av1, {64, 64}, true)}, 1, "avif")},
  };
}
