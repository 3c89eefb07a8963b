// The PNG fast path against Qt's reader followed by ShrinkAndMirror: the same pixels for every
// kind of PNG, and the same verdict on damaged files.
#include "Photo.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cmath>
#include <cstring>
#include <vector>

#include <png.h>

#include "PngChunks.h"
#include "PngDecode.h"

namespace {

// One row of the test tables: the header fields for WritePng plus switches for optional chunks.
// Braced rows fill the fields in order, so a new field belongs at the end, or existing rows
// silently shift their values.
struct TKind {
  const char* name;
  int type, depth;
  int w, h;
  bool key = false;        // tRNS: a transparent key colour, or alpha for half the palette
  bool gamma = false;      // a gAMA chunk
  bool interlaced = false;
  int paletteSize = 0;     // entries; indices past the palette appear in the data
};

// Bytes of every row from a fixed pseudo-random sequence: all levels and rounding cases show up.
uchar Noise(uint32_t& s) {
  // Unsigned arithmetic wraps, so the sequence is the same on every run. The top byte is returned
  // because the low bits of such a generator repeat after short cycles.
  s = s * 1664525u + 1013904223u;
  return static_cast<uchar>(s >> 24);
}

// Builds a PNG in memory with libpng, independently of Qt's writer, so that bit depths, key
// colours, gamma and interlacing can be chosen freely. Returns an empty array if libpng reports an
// error, which callers check before using the bytes.
QByteArray WritePng(const TKind& k) {
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error callback given, libpng reports a failure by jumping back here, so this has to be
  // set before the calls that can fail.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return QByteArray();
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, size_t n) {
        // libpng hands back the pointer given to png_set_write_fn, here the output array. The
        // lambdas capture nothing because libpng takes plain C function pointers.
        static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(d),
                                                            qsizetype(n));
      },
      [](png_structp) {});
  // Random data may point past a short palette: four-bit indices reach 15 while one kind has only
  // 5 entries. The writer's own check of the indices is switched off so that such files can be
  // made.
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, png_uint_32(k.w), png_uint_32(k.h), k.depth, k.type,
               k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, 0, 0);
  // The palette draws from the sequence first and the rows continue it, so changing the palette
  // size also changes the pixel data.
  uint32_t seed = 12345;
  png_color palette[256];
  png_byte alpha[256];
  if (k.type == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < k.paletteSize; ++i) {
      palette[i] = {Noise(seed), Noise(seed), Noise(seed)};
      // Entries 0, 3, 6 and so on are fully transparent and the others get random alpha.
      alpha[i] = static_cast<png_byte>(i % 3 ? Noise(seed) : 0);
    }
    png_set_PLTE(png, info, palette, k.paletteSize);
    // Only the first half of the palette gets an alpha value; PNG treats entries beyond the tRNS
    // list as opaque. With 256 entries, 128 to 255 stay opaque.
    if (k.key) png_set_tRNS(png, info, alpha, k.paletteSize / 2, nullptr);
  } else if (k.key) {
    png_color_16 key{};
    // The grey key must fit the bit depth: 2 cannot be expressed in one bit, so one-bit images use
    // 1.
    key.gray = static_cast<png_uint_16>(k.depth == 1 ? 1 : 2);
    key.red = 0x1234, key.green = 0x56, key.blue = 0x9A;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  if (k.gamma) png_set_gAMA(png, info, 1.0 / 2.2);
  png_write_info(png, info);
  const int channels = png_get_channels(png, info);
  // Rows are packed and rounded up to whole bytes: 37 one-bit grey pixels need (37 + 7) / 8 = 5
  // bytes, and 37 RGB pixels at 16 bits need 222.
  std::vector<png_byte> rows(size_t((k.w * channels * k.depth + 7) / 8) * size_t(k.h));
  const size_t rowBytes = rows.size() / size_t(k.h);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = Noise(seed);
  // Alpha is every fourth byte, so a step of 12 clears it for every third pixel, counted through
  // the whole buffer. The colour bytes stay random, which shows up any reader that blackens or
  // blends transparent pixels.
  if (k.type == PNG_COLOR_TYPE_RGB_ALPHA && k.depth == 8)
    for (size_t i = 3; i < rows.size(); i += 12) rows[i] = 0;  // transparent, colour kept
  std::vector<png_bytep> pointers(size_t(k.h));
  for (int y = 0; y < k.h; ++y) pointers[size_t(y)] = rows.data() + size_t(y) * rowBytes;
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Runs the same bytes through both readers. The ASSERT macros leave only this helper, so the
// calling loop goes on to its next case after a failure.
void ExpectBothPaths(const QByteArray& bytes, bool mirror, bool ok) {
  QImage fast, general;
  const TPhotoStatus fastStatus = PreparePhotoBytes(bytes, mirror, fast);
  const TPhotoStatus generalStatus = PreparePhotoBytesWithQt(bytes, mirror, general);
  // Qt's verdict is held against the expected one first; comparing the two paths only with each
  // other would pass if both were wrong in the same way.
  ASSERT_EQ(generalStatus.Error, ok ? TPhotoError::None : TPhotoError::Damaged);
  ASSERT_EQ(fastStatus.Error, generalStatus.Error);
  if (!ok) return;
  ASSERT_EQ(fast.format(), QImage::Format_RGB888);
  ASSERT_EQ(fast.size(), general.size());
  // Compares row by row and only the pixel bytes, since QImage pads rows to four bytes: 37 RGB
  // pixels take 111 bytes in a 112-byte row, and the last byte may differ.
  for (int y = 0; y < fast.height(); ++y)
    ASSERT_EQ(std::memcmp(fast.constScanLine(y), general.constScanLine(y), size_t(fast.width()) * 3), 0)
        << "row " << y;
}

// The sizes choose how much shrinking happens: 37x5 is kept as it is, 4100 is halved twice to
// 1025, and 8200 three times to 1025. Odd widths also leave unused bits at the end of rows with
// fewer than eight bits a pixel.
TEST(PhotoPng, RowByRowGivesQtsPixelsForEveryKind) {
  const TKind kinds[] = {
      {"RGB8", PNG_COLOR_TYPE_RGB, 8, 37, 5},
      {"RGB8 step 2", PNG_COLOR_TYPE_RGB, 8, 4100, 10},
      {"RGB8 step 4", PNG_COLOR_TYPE_RGB, 8, 8200, 9},
      {"RGB8 key", PNG_COLOR_TYPE_RGB, 8, 4100, 10, true},
      {"RGB8 gamma", PNG_COLOR_TYPE_RGB, 8, 37, 5, false, true},
      {"RGBA8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 37, 5},
      {"RGBA8 step 4", PNG_COLOR_TYPE_RGB_ALPHA, 8, 8200, 9},
      {"grey 1", PNG_COLOR_TYPE_GRAY, 1, 37, 5},
      {"grey 1 key step 2", PNG_COLOR_TYPE_GRAY, 1, 4100, 10, true},
      {"grey 2", PNG_COLOR_TYPE_GRAY, 2, 37, 5},
      {"grey 2 key", PNG_COLOR_TYPE_GRAY, 2, 37, 5, true},
      {"grey 4 step 2", PNG_COLOR_TYPE_GRAY, 4, 4100, 10},
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, 37, 5},
      {"grey 8 key step 4", PNG_COLOR_TYPE_GRAY, 8, 8200, 9, true},
      {"grey 8 gamma", PNG_COLOR_TYPE_GRAY, 8, 37, 5, false, true},
      {"grey 16", PNG_COLOR_TYPE_GRAY, 16, 37, 5},
      {"grey 16 key step 2", PNG_COLOR_TYPE_GRAY, 16, 4100, 10, true},
      {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 37, 5},
      {"grey+alpha 16 step 2", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 4100, 10},
      {"palette 1 of 1", PNG_COLOR_TYPE_PALETTE, 1, 37, 5, false, false, false, 1},
      {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, 37, 5, false, false, false, 4},
      {"palette 4 of 5 step 2", PNG_COLOR_TYPE_PALETTE, 4, 4100, 10, false, false, false, 5},
      {"palette 8 of 200", PNG_COLOR_TYPE_PALETTE, 8, 37, 5, false, false, false, 200},
      {"palette 8 alpha step 4", PNG_COLOR_TYPE_PALETTE, 8, 8200, 9, true, false, false, 256},
      {"RGB16", PNG_COLOR_TYPE_RGB, 16, 37, 5},
      {"RGB16 step 2", PNG_COLOR_TYPE_RGB, 16, 4100, 10},
      {"RGB16 key", PNG_COLOR_TYPE_RGB, 16, 37, 5, true},
      {"RGBA16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 37, 5},
      {"RGBA16 step 4", PNG_COLOR_TYPE_RGB_ALPHA, 16, 8200, 9},
      {"RGB8 interlaced", PNG_COLOR_TYPE_RGB, 8, 4100, 10, false, false, true},
  };
  for (const TKind& k : kinds) {
    const QByteArray bytes = WritePng(k);
    ASSERT_FALSE(bytes.isEmpty()) << k.name;
    // Mirroring is tried for each kind, since it changes where every pixel is written.
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.name << (mirror ? " mirrored" : ""));
      ExpectBothPaths(bytes, mirror, true);
    }
  }
}

TEST(PhotoPng, DamagedFilesAreRefusedAsQtRefusesThem) {
  // Smooth enough that a cut file still passes the header's size check and reaches the decoder.
  TKind k{"RGB8", PNG_COLOR_TYPE_RGB, 8, 3000, 40};
  QByteArray bytes = WritePng(k);
  ASSERT_FALSE(bytes.isEmpty());
  // Finds the chunk's type field, with its data starting four bytes later. Only the header
  // precedes it in this RGB file, so the match cannot be random pixel data.
  const qsizetype idat = bytes.indexOf("IDAT");
  ASSERT_GT(idat, 0);
  QByteArray badCrc = bytes;
  // Flips one bit 36 bytes into the compressed data without updating the chunk's checksum.
  badCrc[idat + 40] = char(badCrc[idat + 40] ^ 1);
  // The end chunk is exactly 12 bytes: length, type and checksum of four bytes each, with no data.
  QByteArray noEnd = bytes.left(bytes.size() - 12);
  QByteArray badEndCrc = bytes;
  badEndCrc[bytes.size() - 1] = char(badEndCrc[bytes.size() - 1] ^ 1);
  // The last two cases mark the boundary: a complete but wrong end checksum is refused, while one
  // with three of its four bytes cut off is accepted.
  struct Case {
    const char* name;
    QByteArray bytes;
    bool ok;
  } cases[] = {
      {"image data changed", badCrc, false},
      {"end chunk missing", noEnd, false},
      {"end chunk's checksum wrong", badEndCrc, false},
      {"end chunk's checksum cut off", bytes.left(bytes.size() - 3), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBothPaths(c.bytes, false, c.ok);
  }
}

// Text chunks are never inflated: a file with 200 of them, a megabyte each once inflated, gives
// the pixels of the same file without them, on the row-by-row path and on Qt's (interlaced).
TEST(PhotoPng, CompressedTextChunksAreSkipped) {
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    const QByteArray plain =
        WritePng({"RGB8", PNG_COLOR_TYPE_RGB, 8, 300, 200, false, false, interlaced});
    const QByteArray text = png_chunks::WithTextChunks(plain, 200, 1 << 20);
    // Makes sure the text chunks really are in the file, at more than 1000 compressed bytes each
    // on average; otherwise the comparisons below would prove nothing.
    ASSERT_GT(text.size(), plain.size() + 200 * 1000);
    QImage want, got, wantFull, gotFull;
    ASSERT_TRUE(PreparePhotoBytes(plain, true, want).Ok());
    ASSERT_TRUE(PreparePhotoBytes(text, true, got).Ok());
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got, want);
    // The full-size decoder is a separate entry point, so it is checked for the same behaviour.
    ASSERT_TRUE(DecodePhotoBytes(plain, wantFull).Ok());
    ASSERT_TRUE(DecodePhotoBytes(text, gotFull).Ok());
    EXPECT_EQ(gotFull, wantFull);
  }
}

// An interlaced PNG goes to Qt's reader, whose allocation limit holds for the whole process and
// is left alone: a picture beyond it is refused as out of memory before anything is read.
TEST(PhotoPng, BeyondQtsAllocationLimitIsRefusedWithTheLimitLeftAlone) {
  const int limit = QImageReader::allocationLimit();
  if (limit <= 0) GTEST_SKIP() << "Qt's reader has no allocation limit here";
  // The limit is in megabytes. With 256, the root of 256 * 1048576 / 4 is 8192, and the extra 16
  // gives 8208 a side, about a megabyte over the limit.
  const int side = int(std::sqrt(double(limit) * (1 << 20) / 4)) + 16;  // 4 bytes a pixel
  QByteArray bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep d, size_t n) {
        static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(d),
                                                            qsizetype(n));
      },
      [](png_structp) {});
  // Speed matters more than size for a picture this large, and its zero rows compress well even at
  // the lowest level.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, png_uint_32(side), png_uint_32(side), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_ADAM7, 0, 0);
  png_write_info(png, info);
  const std::vector<png_byte> row(size_t(side) * 3, 0);
  // libpng needs every full row again in each Adam7 pass and picks out the pixels belonging to
  // that pass. One zero row serves for all of them.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < side; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);

  // A 1x1 picture goes in so that the size check below can tell an untouched image from a cleared
  // or replaced one.
  QImage prepared(1, 1, QImage::Format_RGB888);
  const TPhotoStatus status = PreparePhotoBytes(bytes, false, prepared);
  EXPECT_EQ(status.Error, TPhotoError::OutOfMemory);
  EXPECT_EQ(status.DeclaredSize, QSize(side, side));
  EXPECT_EQ(prepared.size(), QSize(1, 1));
  EXPECT_EQ(QImageReader::allocationLimit(), limit);
}

// Whole decoding for project layers (RGBA) and masks (RGB): the pixels Qt's reader gives once
// converted to those formats.
TEST(PngWhole, GivesQtsPixelsInTheLayerAndMaskFormats) {
  const TKind kinds[] = {
      {"RGBA8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 37, 5},
      {"RGB8", PNG_COLOR_TYPE_RGB, 8, 37, 5},
      {"RGB8 key", PNG_COLOR_TYPE_RGB, 8, 37, 5, true},
      {"grey 8 key", PNG_COLOR_TYPE_GRAY, 8, 37, 5, true},
      {"grey 1", PNG_COLOR_TYPE_GRAY, 1, 37, 5},
      {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 37, 5},
      {"palette 8 alpha", PNG_COLOR_TYPE_PALETTE, 8, 37, 5, true, false, false, 256},
      {"palette 2 gamma", PNG_COLOR_TYPE_PALETTE, 2, 37, 5, false, true, false, 4},
      {"RGBA16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 37, 5},
      {"RGBA8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, 37, 5, false, false, true},
  };
  for (const TKind& k : kinds) {
    SCOPED_TRACE(k.name);
    const QByteArray bytes = WritePng(k);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QImage qt = QImageReader(&buffer, "png").read();
    ASSERT_FALSE(qt.isNull());
    for (const QImage::Format format : {QImage::Format_RGBA8888, QImage::Format_RGB888}) {
      // The RGB format is tried only when Qt's picture has no alpha channel; pictures with one are
      // checked as RGBA alone.
      if (format == QImage::Format_RGB888 && qt.hasAlphaChannel()) continue;
      SCOPED_TRACE(format == QImage::Format_RGB888 ? "mask" : "layer");
      QImage ours;
      ASSERT_TRUE(DecodePngWhole(bytes, QSize(k.w, k.h), format, ours));
      const QImage want = qt.convertToFormat(format);
      ASSERT_EQ(ours.format(), format);
      ASSERT_EQ(ours.size(), want.size());
      // Three or four bytes a pixel are compared, leaving out the padding at the end of a row.
      for (int y = 0; y < k.h; ++y)
        ASSERT_EQ(std::memcmp(ours.constScanLine(y), want.constScanLine(y),
                              size_t(k.w) * (format == QImage::Format_RGB888 ? 3 : 4)), 0)
            << "row " << y;
    }
  }
}

// The caller passes the size it expects, and a sound file with any other size is refused, even if
// only one row differs.
TEST(PngWhole, RefusesAnotherSizeAndDamageWithThePictureUntouched) {
  const QByteArray good = WritePng({"RGB8", PNG_COLOR_TYPE_RGB, 8, 300, 40});
  QByteArray huge = good;
  // Width and height start at byte 16, after the 8-byte signature, the chunk length and the type.
  // Bytes 00 01 86 A0 are 100000. The header's checksum is not recomputed, so it no longer
  // matches.
  huge.replace(16, 8, QByteArray("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));  // 100000 x 100000
  QByteArray badCrc = good;
  badCrc[good.indexOf("IDAT") + 20] = char(badCrc[good.indexOf("IDAT") + 20] ^ 1);
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize size;
  } cases[] = {
      {"another size", good, QSize(300, 41)},
      {"declared huge", huge, QSize(100000, 100000)},
      {"cut short", good.left(good.size() / 2), QSize(300, 40)},
      {"image data changed", badCrc, QSize(300, 40)},
      {"not a PNG", QByteArray("GIF89a and more"), QSize(300, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage out(1, 1, QImage::Format_RGB888);
    EXPECT_FALSE(DecodePngWhole(c.bytes, c.size, QImage::Format_RGBA8888, out));
    EXPECT_EQ(out.size(), QSize(1, 1));
  }
  // The declared size is still readable from a file that the decoder refuses.
  EXPECT_EQ(PngDeclaredSize(huge), QSize(100000, 100000));
}

}  // namespace
