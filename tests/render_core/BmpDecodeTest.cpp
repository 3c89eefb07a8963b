// Our BMP decoder: every header and pixel layout, against Qt's reader where that reads the file
// and against the bit masks where it refuses it; run-length data, and damaged files refused.
#include "Photo.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr quint32 kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

struct TBmpKind {
  const char* name;
  int header;  // the information header's size in bytes (core, info, V2, V3, OS/2, V4 or V5)
  int bits;
  quint32 compression;
  std::array<quint32, 4> masks;  // red, green, blue, alpha
  int w, h;
  bool topDown = false;
  int colours = 0;  // palette entries; 0 for a full palette
};

void Put(QByteArray& b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(char(v >> (8 * i)));
}

uchar Noise(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return uchar(s >> 24);
}

int PaletteSize(const TBmpKind& k) { return k.bits > 8 ? 0 : k.colours ? k.colours : 1 << k.bits; }

// The file: headers, masks where the 40-byte header needs them after it, palette, then pixels.
QByteArray MakeBmp(const TBmpKind& k, const QByteArray& pixels) {
  const bool fields = k.compression == kBitFields || k.compression == kAlphaBitFields;
  const int maskBytes = k.header == 40 && fields ? (k.compression == kAlphaBitFields ? 16 : 12) : 0;
  const int entry = k.header == 12 ? 3 : 4;
  const int offset = 14 + k.header + maskBytes + PaletteSize(k) * entry;
  QByteArray b("BM");
  Put(b, quint32(offset + pixels.size()), 4);
  Put(b, 0, 4);
  Put(b, quint32(offset), 4);
  Put(b, quint32(k.header), 4);
  if (k.header == 12) {
    Put(b, quint32(k.w), 2);
    Put(b, quint32(k.h), 2);
    Put(b, 1, 2);
    Put(b, quint32(k.bits), 2);
  } else {
    Put(b, quint32(k.w), 4);
    Put(b, quint32(k.topDown ? -k.h : k.h), 4);
    Put(b, 1, 2);
    Put(b, quint32(k.bits), 2);
    Put(b, k.compression, 4);
    Put(b, quint32(pixels.size()), 4);
    Put(b, 2835, 4);
    Put(b, 2835, 4);
    Put(b, quint32(k.colours), 4);
    Put(b, 0, 4);
    const int masks = maskBytes ? maskBytes / 4
                      : k.header == 52 ? 3
                      : k.header == 56 || k.header >= 108 ? 4
                                                           : 0;
    for (int i = 0; i < masks; ++i) Put(b, k.masks[size_t(i)], 4);
    while (b.size() < 14 + k.header + maskBytes) b.append('\0');
  }
  uint32_t seed = 777;
  for (int i = 0; i < PaletteSize(k); ++i) {
    for (int c = 0; c < 3; ++c) b.append(char(Noise(seed)));
    if (entry == 4) b.append('\0');
  }
  return b + pixels;
}

// Every row of noise, padded to four bytes.
QByteArray NoiseRows(const TBmpKind& k) {
  QByteArray rows(qsizetype((k.w * k.bits + 31) / 32 * 4) * k.h, '\0');
  uint32_t seed = 4242;
  for (char& c : rows) c = char(Noise(seed));
  return rows;
}

void ExpectSame(const QImage& a, const QImage& b) {
  ASSERT_EQ(a.format(), QImage::Format_RGB888);
  ASSERT_EQ(a.size(), b.size());
  for (int y = 0; y < a.height(); ++y)
    ASSERT_EQ(std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3), 0)
        << "row " << y;
}

// The same pixels as Qt's reader followed by ShrinkAndMirror, for every layout that reader reads.
TEST(BmpDecode, GivesQtsPixelsForEveryLayoutItReads) {
  const std::array<quint32, 4> none{}, rgb565{0xF800, 0x07E0, 0x001F, 0},
      argb32{0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, bgr32{0xFF, 0xFF00, 0xFF0000, 0},
      rgb444{0xF00, 0xF0, 0xF, 0};
  const TBmpKind kinds[] = {
      {"core 24", 12, 24, kRgb, none, 37, 5},
      {"core 8", 12, 8, kRgb, none, 37, 5},
      {"core 1 step 2", 12, 1, kRgb, none, 4100, 10},
      {"1 of 2 colours", 40, 1, kRgb, none, 37, 5, false, 2},
      {"1 of 1 colour", 40, 1, kRgb, none, 37, 5, false, 1},
      {"4 of 5 colours step 2", 40, 4, kRgb, none, 4100, 10, false, 5},
      {"8 of 200 colours", 40, 8, kRgb, none, 37, 5, false, 200},
      {"8 top-down step 4", 40, 8, kRgb, none, 8200, 9, true},
      {"16 555", 40, 16, kRgb, none, 37, 5},
      {"16 565 after the header", 40, 16, kBitFields, rgb565, 37, 5},
      {"24", 40, 24, kRgb, none, 37, 5},
      {"24 step 2", 40, 24, kRgb, none, 4100, 10},
      {"24 top-down", 40, 24, kRgb, none, 37, 5, true},
      {"32", 40, 32, kRgb, none, 37, 5},
      {"32 masks after the header step 2", 40, 32, kBitFields, bgr32, 4100, 10},
      {"OS/2 24", 64, 24, kRgb, none, 37, 5},
      {"OS/2 8", 64, 8, kRgb, none, 37, 5},
      {"V4 32 alpha", 108, 32, kBitFields, argb32, 37, 5},
      {"V4 16 444", 108, 16, kBitFields, rgb444, 37, 5},
      {"V5 8", 124, 8, kRgb, none, 37, 5, false, 16},
      {"V5 24 top-down step 2", 124, 24, kRgb, none, 4100, 10, true},
  };
  for (const TBmpKind& k : kinds) {
    const QByteArray bytes = MakeBmp(k, NoiseRows(k));
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.name << (mirror ? " mirrored" : ""));
      QImage ours, qt;
      ASSERT_TRUE(PreparePhotoBytesWithQt(bytes, mirror, qt).Ok());
      const TPhotoStatus status = PreparePhotoBytes(bytes, mirror, ours);
      ASSERT_TRUE(status.Ok()) << int(status.Error);
      EXPECT_EQ(status.DeclaredSize, QSize(k.w, k.h));
      ExpectSame(ours, qt);
    }
  }
}

// The 56-byte header (and its 52-byte form), which Qt's reader refuses: each channel is the
// masked bits widened by shifting, as for the headers Qt reads.
TEST(BmpDecode, ReadsTheSixBitFieldLayoutsOfTheThirdHeader) {
  struct Case {
    TBmpKind kind;
  } cases[] = {
      {{"16 565", 56, 16, kBitFields, {0xF800, 0x07E0, 0x001F, 0}, 7, 5}},
      {{"16 444 with alpha", 56, 16, kAlphaBitFields, {0x0F00, 0x00F0, 0x000F, 0xF000}, 7, 5}},
      {{"16 555 top-down", 56, 16, kBitFields, {0x7C00, 0x03E0, 0x001F, 0}, 7, 5, true}},
      {{"16 1555", 56, 16, kBitFields, {0x7C00, 0x03E0, 0x001F, 0x8000}, 7, 5}},
      {{"32 xrgb", 56, 32, kBitFields, {0xFF0000, 0xFF00, 0xFF, 0}, 7, 5}},
      {{"32 abgr, 52-byte header", 52, 32, kBitFields, {0xFF, 0xFF00, 0xFF0000, 0}, 7, 5}},
  };
  for (const Case& c : cases) {
    const TBmpKind& k = c.kind;
    SCOPED_TRACE(k.name);
    const QByteArray rows = NoiseRows(k);
    const QByteArray bytes = MakeBmp(k, rows);
    QImage full, mirrored;
    ASSERT_TRUE(DecodePhotoBytes(bytes, full).Ok());
    ASSERT_TRUE(PreparePhotoBytes(bytes, true, mirrored).Ok());
    ASSERT_EQ(full.size(), QSize(k.w, k.h));
    ASSERT_EQ(mirrored.size(), QSize(k.w, k.h));
    const int rowBytes = (k.w * k.bits + 31) / 32 * 4, bytesPerPixel = k.bits / 8;
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x) {
        const int fileRow = k.topDown ? y : k.h - 1 - y;
        quint32 v = 0;
        for (int i = 0; i < bytesPerPixel; ++i)
          v |= quint32(uchar(rows[fileRow * rowBytes + x * bytesPerPixel + i])) << (8 * i);
        int channel[3];
        for (int i = 0; i < 3; ++i) {
          const quint32 mask = k.masks[size_t(i)];
          channel[i] = int(((v & mask) >> std::countr_zero(mask)) << (8 - std::popcount(mask)));
        }
        const QRgb want = qRgb(channel[0], channel[1], channel[2]);
        ASSERT_EQ(full.pixel(x, y), want) << x << "," << y;
        ASSERT_EQ(mirrored.pixel(k.w - 1 - x, y), want) << x << "," << y;
      }
  }
}

// A palette of three colours and run-length data for a 4 x 3 picture, bottom row first.
QByteArray RunLength(quint32 compression, const QByteArray& data, int w = 4, int h = 3) {
  return MakeBmp({"rle", 40, compression == kRle8 ? 8 : 4, compression, {}, w, h, false, 3}, data);
}

TEST(BmpDecode, RunLengthDataFillsRunsLiteralsAndJumps) {
  // Row 0: four of colour 2. Row 1: literal 1 0 2 (padded), one of colour 1. Row 2: a jump two
  // to the right, two of colour 0, end of picture.
  const QByteArray rle8("\x04\x02\x00\x00"
                        "\x00\x03\x01\x00\x02\x00\x01\x01\x00\x00"
                        "\x00\x02\x02\x00\x02\x00\x00\x01",
                        22);
  // Row 0: 1 2 1 2 from one byte. Row 1: literal 2 1 0, then the end: the last pixel is left.
  const QByteArray rle4("\x04\x12\x00\x00"
                        "\x00\x03\x21\x00\x00\x01",
                        10);
  QImage palette;
  {
    // The palette's colours, read back through an uncompressed picture of indices 0 1 2.
    const QByteArray indices("\x00\x01\x02\x00", 4);
    ASSERT_TRUE(DecodePhotoBytes(
                    MakeBmp({"palette", 40, 8, kRgb, {}, 3, 1, false, 3}, indices), palette)
                    .Ok());
  }
  const QRgb c[3] = {palette.pixel(0, 0), palette.pixel(1, 0), palette.pixel(2, 0)};
  const QRgb black = qRgb(0, 0, 0);
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize size;
    std::vector<QRgb> pixels;  // top row first
  } cases[] = {
      {"RLE8", RunLength(kRle8, rle8), {4, 3},
       {black, black, c[0], c[0], c[1], c[0], c[2], c[1], c[2], c[2], c[2], c[2]}},
      {"RLE4", RunLength(kRle4, rle4, 4, 2), {4, 2},
       {c[2], c[1], c[0], black, c[1], c[2], c[1], c[2]}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QImage image, mirrored;
    ASSERT_TRUE(DecodePhotoBytes(k.bytes, image).Ok());
    ASSERT_TRUE(PreparePhotoBytes(k.bytes, true, mirrored).Ok());
    ASSERT_EQ(image.size(), k.size);
    for (int y = 0; y < k.size.height(); ++y)
      for (int x = 0; x < k.size.width(); ++x) {
        const QRgb want = k.pixels[size_t(y * k.size.width() + x)];
        EXPECT_EQ(image.pixel(x, y), want) << x << "," << y;
        EXPECT_EQ(mirrored.pixel(k.size.width() - 1 - x, y), want) << x << "," << y;
      }
  }
}

// Damage is refused without reading or writing past anything (the sanitizer build checks that).
TEST(BmpDecode, DamagedFilesAreRefused) {
  const TBmpKind v3{"v3", 56, 16, kBitFields, {0xF800, 0x07E0, 0x001F, 0}, 7, 5};
  const QByteArray v3File = MakeBmp(v3, NoiseRows(v3));
  // Rows start inside the headers when the offset is taken at its word, so some are missing.
  QByteArray lowOffset = v3File.left(v3File.size() - 8);
  lowOffset[10] = 0;
  QByteArray fourPlanes = v3File;
  fourPlanes[26] = 4;
  QByteArray headerSize = v3File;
  headerSize[14] = 44;
  QByteArray hugePalette = MakeBmp({"8", 40, 8, kRgb, {}, 4, 1, false, 2}, QByteArray(4, '\0'));
  hugePalette[46] = '\0';
  hugePalette[47] = 1;  // 256 colours declared, two present
  hugePalette.truncate(14 + 40 + 8 + 4);
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"rows cut short", v3File.left(v3File.size() - 3)},
      {"rows before the offset missing", lowOffset},
      {"four planes", fourPlanes},
      {"unknown header size", headerSize},
      {"palette past the end", hugePalette},
      {"RLE8 run past the row", RunLength(kRle8, QByteArray("\x05\x01\x00\x01", 4))},
      {"RLE8 literal past the row", RunLength(kRle8, QByteArray("\x00\x05\x01\x01\x01\x01\x01\x00", 8))},
      {"RLE8 literal cut short", RunLength(kRle8, QByteArray("\x00\x04\x01", 3))},
      {"RLE8 jump past the picture", RunLength(kRle8, QByteArray("\x00\x02\x00\x05\x00\x01", 6))},
      {"RLE8 jump past the row", RunLength(kRle8, QByteArray("\x00\x02\x05\x00\x00\x01", 6))},
      {"RLE8 ends before the last row", RunLength(kRle8, QByteArray("\x04\x02\x00\x00", 4))},
      {"RLE8 odd byte at the end", RunLength(kRle8, QByteArray("\x04\x02\x00", 3))},
      {"RLE4 run past the row", RunLength(kRle4, QByteArray("\x06\x12\x00\x01", 4))},
      {"RLE4 literal cut short", RunLength(kRle4, QByteArray("\x00\x04\x12", 3))},
      {"RLE with 24 bits", MakeBmp({"24", 40, 24, kRle8, {}, 2, 2}, QByteArray(16, '\0'))},
      {"bit fields with 8 bits", MakeBmp({"8", 40, 8, kBitFields, {1, 2, 4, 0}, 4, 1}, QByteArray(4, '\0'))},
      {"Huffman in the OS/2 header", MakeBmp({"os2", 64, 16, kBitFields, {}, 2, 1}, QByteArray(4, '\0'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage prepared(1, 1, QImage::Format_RGB888), decoded(1, 1, QImage::Format_RGB888);
    EXPECT_EQ(PreparePhotoBytes(c.bytes, false, prepared).Error, TPhotoError::Damaged);
    EXPECT_EQ(DecodePhotoBytes(c.bytes, decoded).Error, TPhotoError::Damaged);
    EXPECT_EQ(prepared.size(), QSize(1, 1));
    EXPECT_EQ(decoded.size(), QSize(1, 1));
  }
}

}  // namespace
