#include <gtest/gtest.h>

#include <QtEndian>
#include <vector>

#include "IcoCursor.h"

namespace {

// Pixel colours of the test pictures; a colour picture is written with the palette below.
constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
constexpr QRgb kClear = 0;  // a masked pixel over black colour: fully transparent

// One picture to write: colour rows (top first, RGB) and mask rows (true = mask bit set).
struct Picture {
  int w, h;
  std::vector<QRgb> colour;
  std::vector<bool> mask;
  QRgb& At(int x, int y) { return colour[size_t(y) * w + x]; }
};

// A picture whose top-left pixel is red (black in two colours), bottom-left blue (white),
// top-right masked over black, bottom-right masked over white (an inverting pixel), everything
// else white.
Picture Corners(int w, int h, bool mono = false) {
  Picture p{w, h, std::vector<QRgb>(size_t(w) * h, kWhite), std::vector<bool>(size_t(w) * h)};
  p.At(0, 0) = mono ? kBlack : kRed;
  p.At(0, h - 1) = mono ? kWhite : kBlue;
  p.At(w - 1, 0) = kBlack;
  p.mask[size_t(w - 1)] = true;
  p.mask[size_t(h - 1) * w + w - 1] = true;
  return p;
}

void Put16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void Put32(QByteArray& b, quint32 v) {
  for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// The DIB of an entry: header, palette (black, white, red, blue, then grey), colour rows and
// mask rows, both bottom-up and padded to 4 bytes. alpha32: 32-bit pixels carry alpha
// (0 where masked) instead of all-zero alpha.
QByteArray Dib(const Picture& p, int bpp, bool alpha32 = true) {
  const std::vector<QRgb> palette = {kBlack, kWhite, kRed, kBlue};
  const int colors = bpp <= 8 ? 1 << bpp : 0;
  QByteArray b;
  Put32(b, 40);
  Put32(b, quint32(p.w));
  Put32(b, quint32(p.h * 2));
  Put16(b, 1);
  Put16(b, bpp);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int i = 0; i < colors; ++i) {
    const QRgb c = i < int(palette.size()) ? palette[size_t(i)] : qRgb(i, i, i);
    b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
  }
  auto index = [&](QRgb c) {
    return int(std::find(palette.begin(), palette.end(), c) - palette.begin());
  };
  for (int y = p.h - 1; y >= 0; --y) {
    QByteArray row;
    int bits = 0, acc = 0;
    for (int x = 0; x < p.w; ++x) {
      const QRgb c = p.colour[size_t(y) * p.w + x];
      const bool masked = p.mask[size_t(y) * p.w + x];
      if (bpp == 24) {
        row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
      } else if (bpp == 32) {
        row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        row.append(alpha32 && !masked ? '\xFF' : '\0');
      } else {
        acc = (acc << bpp) | index(c);
        bits += bpp;
        if (bits == 8) {
          row.append(char(acc));
          bits = acc = 0;
        }
      }
    }
    if (bits) row.append(char(acc << (8 - bits)));
    while (row.size() % 4) row.append('\0');
    b += row;
  }
  for (int y = p.h - 1; y >= 0; --y) {
    QByteArray row((p.w + 31) / 32 * 4, '\0');
    for (int x = 0; x < p.w; ++x)
      if (p.mask[size_t(y) * p.w + x]) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    b += row;
  }
  return b;
}

struct EntrySpec {
  int w, h;
  QByteArray image;
};

// An icon container (type 1 icon, type 2 cursor) with the given entries, all with one hotspot.
QByteArray Container(int type, const std::vector<EntrySpec>& entries, int hotX = 0, int hotY = 0) {
  QByteArray b;
  Put16(b, 0);
  Put16(b, type);
  Put16(b, int(entries.size()));
  quint32 offset = 6 + 16 * quint32(entries.size());
  for (const EntrySpec& e : entries) {
    b.append(char(e.w & 0xFF)).append(char(e.h & 0xFF)).append('\0').append('\0');
    Put16(b, hotX);
    Put16(b, hotY);
    Put32(b, quint32(e.image.size()));
    Put32(b, offset);
    offset += quint32(e.image.size());
  }
  for (const EntrySpec& e : entries) b += e.image;
  return b;
}

struct DibCase {
  const char* name;
  int bpp, w, h;
};

class IcoDib : public ::testing::TestWithParam<DibCase> {};

TEST_P(IcoDib, DecodesColoursMaskAndOrientation) {
  const DibCase& c = GetParam();
  const bool mono = c.bpp == 1;
  const QByteArray file = Container(2, {{c.w, c.h, Dib(Corners(c.w, c.h, mono), c.bpp)}}, 3, 2);
  QImage img;
  QPoint hot;
  ASSERT_TRUE(DecodeIcoCursor(file, &img, &hot));
  ASSERT_EQ(img.size(), QSize(c.w, c.h));
  EXPECT_EQ(hot, QPoint(3, 2));
  EXPECT_EQ(img.pixel(0, 0), mono ? kBlack : kRed);
  EXPECT_EQ(img.pixel(0, c.h - 1), mono ? kWhite : kBlue);
  EXPECT_EQ(img.pixel(1, 1), kWhite);
  EXPECT_EQ(img.pixel(c.w - 1, 0), kClear);
  // 32-bit entries have real alpha; the others invert there, shown as white inverted: black.
  EXPECT_EQ(img.pixel(c.w - 1, c.h - 1), c.bpp == 32 ? 0x00FFFFFFu : kBlack);
}

INSTANTIATE_TEST_SUITE_P(Depths, IcoDib,
                         ::testing::Values(DibCase{"mono32", 1, 32, 32}, DibCase{"mono20", 1, 20, 20},
                                           DibCase{"bpp4", 4, 32, 32}, DibCase{"bpp4odd", 4, 13, 7},
                                           DibCase{"bpp8", 8, 32, 32}, DibCase{"bpp8odd", 8, 5, 3},
                                           DibCase{"bpp24", 24, 32, 32}, DibCase{"bpp24odd", 24, 7, 5},
                                           DibCase{"bpp32", 32, 32, 32}, DibCase{"bpp32wide", 32, 48, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IcoCursor, ThirtyTwoBitWithoutAlphaUsesTheMask) {
  const QByteArray file = Container(2, {{32, 32, Dib(Corners(32, 32), 32, false)}});
  QImage img;
  QPoint hot;
  ASSERT_TRUE(DecodeIcoCursor(file, &img, &hot));
  EXPECT_EQ(img.pixel(0, 0), kRed);
  EXPECT_EQ(img.pixel(31, 0), kClear);
  EXPECT_EQ(img.pixel(31, 31), kBlack);
}

TEST(IcoCursor, ChoosesTheEntryNearest32) {
  struct Case {
    const char* name;
    std::vector<int> sides;
    int chosen;
  } cases[] = {
      {"exact among others", {16, 48, 32, 64}, 32},
      {"nearer smaller", {24, 64}, 24},
      {"tie goes to the larger", {16, 48}, 48},
      {"256 stored as 0", {256, 128}, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EntrySpec> entries;
    for (int s : c.sides) entries.push_back({s, s, Dib(Corners(s, s), 8)});
    QImage img;
    QPoint hot;
    ASSERT_TRUE(DecodeIcoCursor(Container(2, entries), &img, &hot));
    EXPECT_EQ(img.width(), c.chosen);
  }
}

TEST(IcoCursor, UndecodableNearestFallsBackToTheNext) {
  QByteArray broken = Dib(Corners(32, 32), 8);
  broken[14] = 16;  // 16 bits per pixel: not a depth cursors use
  QImage img;
  QPoint hot;
  ASSERT_TRUE(DecodeIcoCursor(Container(2, {{32, 32, broken}, {16, 16, Dib(Corners(16, 16), 4)}}),
                              &img, &hot));
  EXPECT_EQ(img.width(), 16);
}

TEST(IcoCursor, HotspotIsClampedToThePicture) {
  struct Case {
    int hotX, hotY;
    QPoint expected;
  } cases[] = {{60000, 5, {31, 5}}, {3, 65535, {3, 31}}, {32, 32, {31, 31}}, {31, 0, {31, 0}}};
  for (const Case& c : cases) {
    QImage img;
    QPoint hot;
    ASSERT_TRUE(DecodeIcoCursor(Container(2, {{32, 32, Dib(Corners(32, 32, true), 1)}}, c.hotX, c.hotY),
                                &img, &hot));
    EXPECT_EQ(hot, c.expected) << c.hotX << "," << c.hotY;
  }
  QImage img;
  QPoint hot;
  ASSERT_TRUE(DecodeIcoCursor(Container(1, {{32, 32, Dib(Corners(32, 32, true), 1)}}, 9, 9), &img, &hot));
  EXPECT_EQ(hot, QPoint(0, 0)) << "plain icons carry no hotspot";
}

TEST(IcoCursor, RefusesDamagedFiles) {
  const QByteArray good = Container(2, {{32, 32, Dib(Corners(32, 32), 4)}});
  QByteArray manyEntries = good;
  manyEntries[4] = '\xFF';  // 255 directory entries claimed in a short file
  QByteArray cut = good;
  cut.chop(200);  // the entry runs past the end of the file
  QByteArray hugeWidth = good;
  qToLittleEndian<quint32>(100000, reinterpret_cast<uchar*>(hugeWidth.data()) + 22 + 4);
  QByteArray compressed = good;
  compressed[22 + 16] = 2;  // run-length compressed pixels
  const std::pair<const char*, QByteArray> cases[] = {
      {"empty", {}},          {"header only", good.left(6)}, {"many entries", manyEntries},
      {"cut", cut},           {"huge width", hugeWidth},     {"compressed", compressed},
      {"bitmap file", "BM" + good.mid(2)},
  };
  for (const auto& [name, bytes] : cases) {
    QImage img;
    QPoint hot;
    EXPECT_FALSE(DecodeIcoCursor(bytes, &img, &hot)) << name;
  }
}

}  // namespace
