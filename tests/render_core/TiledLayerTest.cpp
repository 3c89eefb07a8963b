/*
 * Checks a layer of 2049 x 2049 RGBA pixels that is shown through an 8 x 8 grid of 256-pixel
 * tiles. Pixel changes go into the layer's memory first; marking a tile dirty and then calling
 * UploadTiles carries them to a sink, which is replaced here by a recorder. The table-driven cases
 * run without a sink and look at pixels, size and dirty flags, while the later tests follow
 * textures, coverage flags and resident memory. Two index orders meet here: Dirty uses row * 8 +
 * column, but Textures, Transparent and Opaque use column * 8 + row. Row and column 2048 exist in
 * memory but lie outside the grid.
 */
#include "TiledLayer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Layer = TTiledLayer;

// Records what the layer sends to the GPU.
class FakeSink : public TTileSink {
 public:
  // The handle comes from the count after the push, so the first texture is 101 and the 64th is
  // 164. Tests can therefore read the order of creation from a handle.
  uint32_t CreateTileTexture(const uint8_t* rgba) override {
    created_all_zero.push_back(
        std::all_of(rgba, rgba + 256 * 256 * 4, [](uint8_t b) { return b == 0; }));
    return 100 + static_cast<uint32_t>(created_all_zero.size());
  }
  // Copies the 256 * 256 * 4 bytes so that a test can look at them after the upload has returned.
  // Each call overwrites the copy, so a full upload leaves its final tile here.
  void UploadTile(uint32_t texture, const uint8_t* rgba) override {
    uploads.push_back(texture);
    last_tile.assign(rgba, rgba + 256 * 256 * 4);
  }
  std::vector<bool> created_all_zero;
  std::vector<uint32_t> uploads;
  std::vector<uint8_t> last_tile;
};

// Reads the four bytes as one number through memcpy, which needs no alignment. On a little-endian
// machine this gives 0xAABBGGRR, with red lowest and alpha highest.
uint32_t Word(const Layer& l, int x, int y) {
  uint32_t w;
  std::memcpy(&w, l.Pixel(x, y), 4);
  return w;
}
// Writes colour and alpha together but marks no tile, so a test that uploads dirty tiles has to
// call MarkTileDirty itself.
void Put(Layer& l, int x, int y, uint32_t w) {
  std::memcpy(l.Pixel(x, y), &w, 4);
}
uint8_t Alpha(const Layer& l, int x, int y) {
  return l.Pixel(x, y)[3];
}

// The colour encodes the position, so a shifted or swapped pixel shows up: (99, 49) gets red 99,
// green 49 and blue 148. Values wrap at 256, so x = 299 gives red 43.
QImage Gradient(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, (x + y) & 255));
  return img;
}

// One table row: act changes a fresh layer, then check inspects it through a const reference. The
// name becomes part of the test's name, so it must be unique and hold just letters, digits or
// underscores.
struct LayerCase {
  const char* name;
  std::function<void(Layer&)> act;
  std::function<void(const Layer&)> check;
};

class LayerOps : public ::testing::TestWithParam<LayerCase> {};

TEST_P(LayerOps, Behaves) {
  auto layer = std::make_unique<Layer>();
  // A null sink is enough here, because these cases never look at textures.
  layer->Create(nullptr);
  GetParam().act(*layer);
  GetParam().check(*layer);
}

const LayerCase kCases[] = {
    {"NewLayerIsTransparentBlack", [](Layer&) {},
     [](const Layer& l) {
       EXPECT_EQ(l.Width, 2047);
       EXPECT_EQ(l.Height, 2047);
       // Index 2048 is past the logical 2047 x 2047 but still inside the buffer, so the hidden row
       // and column are checked too.
       for (int y : {0, 1000, 2048})
         for (int x : {0, 1000, 2048}) EXPECT_EQ(Word(l, x, y), 0u);
     }},
    {"FillCoversTheHiddenRowAndColumn", [](Layer& l) { l.Fill(0x80112233u); },
     [](const Layer& l) {
       EXPECT_EQ(Word(l, 0, 0), 0x80112233u);
       EXPECT_EQ(Word(l, 2048, 2048), 0x80112233u);
       EXPECT_EQ(l.Pixel(5, 5)[0], 0x33);  // red is the low byte
     }},
    {"FillZeroAfterLoadClearsBeyondTheLogicalArea",
     [](Layer& l) {
       l.Fill(0xFFFFFFFFu);
       l.LoadFromBitmap(Gradient(100, 50));
       l.Fill(0);
     },
     [](const Layer& l) {
       EXPECT_EQ(Word(l, 10, 10), 0u);
       EXPECT_EQ(Word(l, 1500, 1500), 0u);
       // Clearing the pixels does not reset the logical size that the picture set.
       EXPECT_EQ(l.Width, 100);
     }},
    {"LoadFromBitmapSetsSizeCopiesRgbWithAlphaZeroAndKeepsTheRest",
     [](Layer& l) {
       l.Fill(0xAABBCCDDu);
       l.LoadFromBitmap(Gradient(100, 50));
     },
     [](const Layer& l) {
       EXPECT_EQ(l.Width, 100);
       EXPECT_EQ(l.Height, 50);
       const uint8_t* p = l.Pixel(99, 49);
       EXPECT_EQ(p[0], 99);
       EXPECT_EQ(p[1], 49);
       EXPECT_EQ(p[2], (99 + 49) & 255);
       EXPECT_EQ(p[3], 0);
       EXPECT_EQ(Alpha(l, 0, 0), 0);
       // Column 100 and row 50 are the first ones outside the 100 x 50 picture; they still hold
       // the earlier fill.
       EXPECT_EQ(Word(l, 100, 0), 0xAABBCCDDu);
       EXPECT_EQ(Word(l, 0, 50), 0xAABBCCDDu);
     }},
    {"LoadFromBitmapConvertsOtherFormats",
     [](Layer& l) {
       QImage img(3, 2, QImage::Format_ARGB32);
       img.fill(qRgba(10, 20, 30, 40));
       l.LoadFromBitmap(img);
     },
     [](const Layer& l) {
       EXPECT_EQ(l.Width, 3);
       EXPECT_EQ(l.Pixel(2, 1)[3], 0);
       // Alpha is 0 at this pixel, so a word other than zero proves that the colour arrived.
       EXPECT_NE(Word(l, 2, 1), 0u);
     }},
    {"LoadFromBitmapClipsAnOversizedPicture", [](Layer& l) { l.LoadFromBitmap(Gradient(2100, 3)); },
     [](const Layer& l) {
       // The limit is the full buffer of 2049 columns, not the 2047 of a new layer, so 2100 is cut
       // to 2049.
       EXPECT_EQ(l.Width, 2049);
       EXPECT_EQ(l.Pixel(2048, 0)[0], 2048 & 255);
     }},
    {"InvertAlphaAgainstZeroGivesOpaqueLogicalAreaOnly",
     [](Layer& l) {
       l.LoadFromBitmap(Gradient(300, 200));
       Layer zero;
       // Each alpha in the logical area becomes 255 minus the other layer's alpha. An untouched
       // layer has alpha 0 everywhere, which gives 255 inside 300 x 200 and leaves the pixels
       // outside at 0.
       l.InvertAlphaFrom(zero);
     },
     [](const Layer& l) {
       EXPECT_EQ(Alpha(l, 0, 0), 255);
       EXPECT_EQ(Alpha(l, 299, 199), 255);
       EXPECT_EQ(l.Pixel(299, 199)[0], 299 & 255);  // colour untouched
       EXPECT_EQ(Alpha(l, 300, 0), 0);
       EXPECT_EQ(Alpha(l, 0, 200), 0);
     }},
    {"InvertAlphaAgainstALayerClearedAfterUseSeesOnlyWhatCameAfter",
     [](Layer& l) {
       Layer other;
       other.Fill(0x80FFFFFFu);
       // The clear must really drop the earlier alpha 0x80, or the neighbours would come out as
       // 127 instead of 255. The pixel put afterwards has alpha 64 and gives 191.
       other.Fill(0);
       Put(other, 7, 1500, 0x40000000u);
       l.InvertAlphaFrom(other);
     },
     [](const Layer& l) {
       EXPECT_EQ(Alpha(l, 7, 1500), 255 - 0x40);
       EXPECT_EQ(Alpha(l, 8, 1500), 255);
       EXPECT_EQ(Alpha(l, 7, 3), 255);
       EXPECT_EQ(Alpha(l, 2046, 2046), 255);
     }},
    {"InvertAlphaUsesTheOtherBuffersAlphaPerPixel",
     [](Layer& l) {
       Layer other;
       Put(other, 7, 3, 0x40000000u);
       l.InvertAlphaFrom(other);
     },
     [](const Layer& l) {
       EXPECT_EQ(Alpha(l, 7, 3), 255 - 0x40);
       EXPECT_EQ(Alpha(l, 8, 3), 255);
       EXPECT_EQ(Alpha(l, 2047, 0), 0);  // outside 2047x2047
     }},
    {"SetInnerRgbSkipsTheOutermostRowsAndColumnsAndKeepsAlpha",
     [](Layer& l) {
       l.Fill(0x7F000000u);
       // With a logical size of 2047, the inner area runs from 1 to 2045 in both directions. Red
       // 1, green 2 and blue 3 under the kept alpha 0x7F read back as 0x7F030201.
       l.SetInnerRGB(1, 2, 3);
     },
     [](const Layer& l) {
       EXPECT_EQ(Word(l, 1, 1), 0x7F030201u);
       EXPECT_EQ(Word(l, 2045, 2045), 0x7F030201u);
       for (auto [x, y] : {std::pair{0, 5}, {5, 0}, {2046, 5}, {5, 2046}, {2048, 2048}})
         EXPECT_EQ(Word(l, x, y), 0x7F000000u) << x << "," << y;
     }},
    {"SetInnerRgbOnTinyLogicalSizeDoesNothing",
     [](Layer& l) {
       l.LoadFromBitmap(Gradient(2, 40));
       // Removes the gradient but keeps the width of 2, which has no column between its first and
       // last, so nothing may be coloured.
       l.Fill(0);
       l.SetInnerRGB(9, 9, 9);
     },
     [](const Layer& l) {
       EXPECT_EQ(Word(l, 0, 1), 0u);
       EXPECT_EQ(Word(l, 1, 1), 0u);
     }},
    {"MirrorWidth100SwapsEndsAndLeavesColumn100",
     [](Layer& l) {
       Put(l, 0, 4, 1);
       Put(l, 99, 4, 2);
       Put(l, 100, 4, 3);
       Put(l, 0, 60, 4);  // below the mirrored area
       // Column x trades places with 99 - x in rows 0 to 49, so column 100 and row 60 must stay as
       // they are.
       l.MirrorHorizontally(100, 50);
     },
     [](const Layer& l) {
       EXPECT_EQ(Word(l, 0, 4), 2u);
       EXPECT_EQ(Word(l, 99, 4), 1u);
       EXPECT_EQ(Word(l, 100, 4), 3u);
       EXPECT_EQ(Word(l, 0, 60), 4u);
     }},
    {"MirrorOddWidthKeepsMiddleAndTwiceRestores",
     [](Layer& l) {
       l.LoadFromBitmap(Gradient(101, 7));
       l.MirrorHorizontally(101, 7);
       // Column 50 is its own partner in a width of 101. The state between the two mirrorings has
       // to be checked here, since check sees just the final one.
       EXPECT_EQ(l.Pixel(50, 3)[0], 50);
       EXPECT_EQ(l.Pixel(0, 3)[0], 100);
       l.MirrorHorizontally(101, 7);
     },
     [](const Layer& l) {
       for (int x : {0, 37, 50, 100}) EXPECT_EQ(l.Pixel(x, 6)[0], x);
     }},
    {"MirrorClampsAnAreaLargerThanTheLayer",
     [](Layer& l) {
       Put(l, 0, 0, 5);
       // The area is cut to 2049 columns, so column 0 lands in 2048. The negative width that
       // follows must change nothing, or the pixel would not stay there.
       l.MirrorHorizontally(5000, 5000);
       l.MirrorHorizontally(-3, 10);
     },
     [](const Layer& l) { EXPECT_EQ(Word(l, 2048, 0), 5u); }},
    {"MarkTileDirtyIgnoresIndicesOutsideTheGrid",
     [](Layer& l) {
       // Without a range test, some bad pairs would hit a real flag: (8, 0) gives index 8, which
       // is tile (0, 1), and (-1, 3) gives 23, which is tile (7, 2). (3, 8) gives 67, past the 64
       // flags.
       l.MarkTileDirty(8, 0);
       l.MarkTileDirty(-1, 3);
       l.MarkTileDirty(3, 8);
       l.MarkTileDirty(2, 5);
     },
     [](const Layer& l) {
       for (int i = 0; i < 64; ++i) EXPECT_EQ(l.Dirty[i], i == 5 * 8 + 2) << i;
     }},
};

INSTANTIATE_TEST_SUITE_P(Layer, LayerOps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayerUpload, CreateMakes64ZeroTexturesThatAreTransparent) {
  FakeSink sink;
  auto l = std::make_unique<Layer>();
  l->Create(&sink);
  ASSERT_EQ(sink.created_all_zero.size(), 64u);
  for (bool zero : sink.created_all_zero) EXPECT_TRUE(zero);
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(l->Transparent[i]);
}

TEST(LayerUpload, OnlyDirtyTilesGoUpColumnMajorTextureWithTopRowFirst) {
  FakeSink sink;
  auto l = std::make_unique<Layer>();
  l->Create(&sink);
  l->UploadTiles(true);
  // The textures were created from the current pixels, so no tile is waiting yet.
  EXPECT_TRUE(sink.uploads.empty());

  // Tile column 2, row 5: texture index 2 * 8 + 5, dirty index 5 * 8 + 2.
  Put(*l, 2 * 256 + 1, 5 * 256, 0xFF0000FFu);
  // This is the tile's bottom row, at byte 255 * 1024 of the upload because a row takes 256 * 4
  // bytes. The pixel put before it is the second of the top row, at byte 4.
  Put(*l, 2 * 256, 5 * 256 + 255, 0x0000FF00u);
  l->MarkTileDirty(2, 5);
  l->UploadTiles(true);
  ASSERT_EQ(sink.uploads.size(), 1u);
  EXPECT_EQ(sink.uploads[0], l->Textures[2 * 8 + 5]);
  uint32_t first, last;
  std::memcpy(&first, &sink.last_tile[4], 4);
  std::memcpy(&last, &sink.last_tile[255 * 1024], 4);
  EXPECT_EQ(first, 0xFF0000FFu);
  EXPECT_EQ(last, 0x0000FF00u);
  EXPECT_FALSE(l->Dirty[5 * 8 + 2]);
  EXPECT_FALSE(l->Transparent[2 * 8 + 5]);
  // Index 42 in column-major order is tile (5, 2), which was not touched. Mixing up the two index
  // orders would clear the wrong flag.
  EXPECT_TRUE(l->Transparent[5 * 8 + 2]);
}

TEST(LayerUpload, FullUploadSendsAll64AndClearsFlagsAndRecomputesTransparency) {
  FakeSink sink;
  auto l = std::make_unique<Layer>();
  l->Create(&sink);
  // Sets some dirty flags so that the full upload has something to clear.
  for (int c = 0; c < 8; ++c) l->MarkTileDirty(c, c);
  l->Fill(0x00FFFFFFu);              // colour without coverage stays transparent
  Put(*l, 2047, 2047, 0x01000000u);  // the last shown pixel, in tile (7, 7)
  Put(*l, 2048, 100, 0xFF000000u);   // the never shown column belongs to no tile
  l->UploadTiles(false);
  EXPECT_EQ(sink.uploads.size(), 64u);
  for (int i = 0; i < 64; ++i) {
    EXPECT_FALSE(l->Dirty[i]);
    // Index 63 is tile (7, 7), where alpha 1 in a single pixel is enough to end transparency.
    EXPECT_EQ(l->Transparent[i], i != 63) << i;
    EXPECT_FALSE(l->Opaque[i]);
  }
  // A tile that becomes empty again is flagged as such by its next upload.
  Put(*l, 2047, 2047, 0);
  l->MarkTileDirty(7, 7);
  l->UploadTiles(true);
  EXPECT_TRUE(l->Transparent[63]);
  // Opaque needs alpha 255 in every pixel of the tile.
  l->Fill(0xFF000000u);
  // Alpha 254 in one pixel leaves this tile neither opaque nor transparent. The two flags are not
  // opposites.
  Put(*l, 300, 5, 0xFE000000u);  // tile column 1, row 0
  l->UploadTiles(false);
  EXPECT_TRUE(l->Opaque[0]);
  EXPECT_FALSE(l->Opaque[1 * 8 + 0]);
  EXPECT_FALSE(l->Transparent[1 * 8 + 0]);
}

// Reads the process's resident memory in kilobytes from Linux's status file. stol skips the blanks
// after the label and stops before the unit. The result is 0 when the line is not found.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Most layers stay empty for a long time: clearing one gives its 16 MB back, and the passes that
// only read it (uploads, the alpha inversion) must not take that memory again.
TEST(LayerMemory, AClearedLayerHoldsNoMemoryWhileItIsOnlyRead) {
  FakeSink sink;
  auto cleared = std::make_unique<Layer>();
  cleared->Create(&sink);
  auto photo = std::make_unique<Layer>();
  photo->Fill(0x01020304u);
  photo->LoadFromBitmap(Gradient(16, 2049));  // its inversion reads a column of every row
  // Taken after the photo's pixels are in use, so later growth comes mainly from the other layer.
  const long base = ResidentKb();
  cleared->Fill(0xFF112233u);
  // The buffer takes about 16 MB; asking for 12 leaves room for other changes in the process. This
  // also proves that the measurement notices a filled layer, without which the upper limit below
  // would mean little.
  EXPECT_GT(ResidentKb() - base, 12 * 1024);
  cleared->Fill(0);
  cleared->UploadTiles(false);
  photo->InvertAlphaFrom(*cleared);
  EXPECT_LT(ResidentKb() - base, 6 * 1024);
  EXPECT_EQ(sink.last_tile, std::vector<uint8_t>(256 * 256 * 4, 0));
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(cleared->Transparent[i]) << i;
  EXPECT_EQ(Alpha(*photo, 15, 2048), 255);
  // Column 16 is just outside the photo's width, so the inversion leaves its fill alone.
  EXPECT_EQ(Word(*photo, 16, 2048), 0x01020304u);

  // A picture's layer holds memory for its rows alone; the rows that share a page with the
  // picture's last row must not draw the memory of the rows below into use.
  auto picture = std::make_unique<Layer>();
  picture->LoadFromBitmap(Gradient(1280, 960));
  const long loaded = ResidentKb();
  picture->Create(&sink);
  picture->UploadTiles(false);
  // The 1089 rows below the picture would take about 8.5 MB if they came into use, well over this
  // limit.
  EXPECT_LT(ResidentKb() - loaded, 4 * 1024);
  EXPECT_EQ(sink.last_tile, std::vector<uint8_t>(256 * 256 * 4, 0));  // tile (7, 7)
}

// A layer that got its picture before the view existed gets textures made from that picture,
// in one pass, keeping its logical size.
TEST(LayerSink, AttachSinkUploadsThePixelsItHolds) {
  TTiledLayer layer;
  QImage picture(300, 200, QImage::Format_RGB888);
  picture.fill(QColor(10, 20, 30));
  layer.LoadFromBitmap(picture);
  // Attaching must settle this flag, as the new textures already hold the pixels; otherwise the
  // tile would be sent twice.
  layer.MarkTileDirty(0, 0);
  FakeSink sink;
  layer.AttachSink(&sink);
  ASSERT_EQ(sink.created_all_zero.size(), 64u);
  // Made row by row: tiles (0, 0) and (1, 0) hold the picture, tile (0, 1) lies below it.
  EXPECT_FALSE(sink.created_all_zero[0]);
  EXPECT_FALSE(sink.created_all_zero[1]);
  EXPECT_TRUE(sink.created_all_zero[8]);
  EXPECT_TRUE(sink.uploads.empty());
  EXPECT_EQ(layer.Width, 300);
  EXPECT_EQ(layer.Height, 200);
  EXPECT_FALSE(layer.Dirty[0]);
  EXPECT_EQ(layer.Textures[0], 101u);   // tile (0, 0)
  EXPECT_EQ(layer.Textures[1], 109u);   // column-major: tile (0, 1), made ninth
  EXPECT_EQ(layer.Textures[63], 164u);
}

}  // namespace

// Tiles marked dirty are judged by their pixels and the others by their stored flags, so the
// answer must stay the same across an upload. No sink is attached, which shows that the flags are
// kept up without one.
TEST(LayerHasCoverage, FollowsChangedTilesBeforeAndAfterTheirUpload) {
  TTiledLayer layer;
  EXPECT_FALSE(LayerHasCoverage(layer));
  // One faint pixel in the last tile's far corner, not uploaded yet: the changed tile is read.
  layer.Pixel(2047, 2047)[3] = 1;
  layer.MarkTileDirty(7, 7);
  EXPECT_TRUE(LayerHasCoverage(layer));
  layer.UploadTiles(true);
  EXPECT_TRUE(LayerHasCoverage(layer));
  // Colour without coverage is no coverage.
  layer.Pixel(2047, 2047)[3] = 0;
  layer.Pixel(300, 10)[0] = 255;
  // The tile was settled by the last upload with coverage in it. It has to be marked again, or its
  // old flag would still answer.
  layer.MarkTileDirty(7, 7);
  layer.MarkTileDirty(1, 0);
  EXPECT_FALSE(LayerHasCoverage(layer));
  layer.UploadTiles(true);
  EXPECT_FALSE(LayerHasCoverage(layer));
  // A whole-layer fill, uploaded as every fill is, answers from the flags.
  layer.Fill(0xFF000000u);
  layer.UploadTiles(false);
  EXPECT_TRUE(LayerHasCoverage(layer));
}
