/*
 * Checks how a photo gets from a file to the view's layers: decoding, shrinking to at most 2048 a
 * side, mirroring, and loading into five layers. Synthetic patterns are encoded in memory, written
 * to a temporary folder and read back, and the results are compared with a simple reference shrink
 * or with hand-worked sizes. Failure cases start from a 1x1 image, so a refused file can be seen
 * to leave the caller's picture alone. The JPEG test ties the parts together by comparing direct
 * decoding with full decoding followed by the shrink.
 */
#include "Photo.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "View.h"
#include "TiledLayer.h"

namespace {

// Every pixel different enough that a wrong source pixel shows.
QImage Pattern(int w, int h) {
  // Neighbouring pixels differ, but the pattern repeats every 256 columns and rows. Pixel (299,
  // 199) has red 43, green 199 and blue (2093 + 2587) & 255 = 72.
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255);
  }
  return img;
}

// A reference for the shrink, one halving at a time: halve while a side exceeds 2048, taking pixel
// (2x, 2y) each time.
QImage ReferenceShrink(QImage img) {
  // The input must have 32-bit pixels, because rows are read as QRgb below. A side of exactly 2048
  // is left alone.
  while (img.width() > 2048 || img.height() > 2048) {
    // Integer halving drops an odd last column or row: 4097 becomes 2048, whose last pixel comes
    // from column 4094. The floor of 1 keeps a thin picture from becoming empty.
    QImage half(std::max(img.width() / 2, 1), std::max(img.height() / 2, 1), QImage::Format_RGB32);
    for (int y = 0; y < half.height(); ++y)
      for (int x = 0; x < half.width(); ++x)
        reinterpret_cast<QRgb*>(half.scanLine(y))[x] =
            reinterpret_cast<const QRgb*>(img.constScanLine(2 * y))[2 * x];
    img = half;
  }
  return img;
}

// The result must already be RGB888, while the reference may have any format and is converted
// before the comparison.
void ExpectSamePixels(const QImage& got, const QImage& want) {
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(got.format(), QImage::Format_RGB888);
  const QImage w = want.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < w.height(); ++y)
    ASSERT_EQ(std::memcmp(got.constScanLine(y), w.constScanLine(y), 3 * w.width()), 0)
        << "row " << y;
}

// Both sides are halved the same number of times, set by the longer one: 8200x100 goes through
// 4100x50 and 2050x25 to 1025x12.
TEST(PhotoShrink, MatchesStepwiseHalvingForEverySize) {
  struct Case {
    int w, h, outW, outH;
  } cases[] = {
      {4096, 3072, 2048, 1536},
      {4097, 100, 2048, 50},
      {2048, 2048, 2048, 2048},
      {600, 2400, 300, 1200},
      {8200, 100, 1025, 12},
      {5000, 3, 1250, 1},  // the short side stops at 1 instead of vanishing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const QImage src = Pattern(c.w, c.h);
    const QImage got = ShrinkAndMirror(src, false);
    // The hand-worked size is checked as well, so a mistake shared with the reference would still
    // show.
    EXPECT_EQ(got.size(), QSize(c.outW, c.outH));
    ExpectSamePixels(got, ReferenceShrink(src));
  }
}

TEST(PhotoShrink, MirrorPutsTheLeftColumnOnTheRightForEachSourceFormat) {
  for (auto format : {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_Indexed8,
                      QImage::Format_ARGB32}) {
    SCOPED_TRACE(format);
    QImage src = Pattern(4100, 10).convertToFormat(format);
    // The reference starts from the converted source, not from the pattern, because going to
    // Indexed8 loses colours that ShrinkAndMirror never sees.
    const QImage ref =
        ReferenceShrink(src.convertToFormat(QImage::Format_RGB32)).mirrored(true, false);
    ExpectSamePixels(ShrinkAndMirror(src, true), ref);
    // 5x3 needs no shrinking, so here mirroring is tested on its own.
    const QImage small = Pattern(5, 3).convertToFormat(format);
    ExpectSamePixels(ShrinkAndMirror(small, true),
                     small.convertToFormat(QImage::Format_RGB32).mirrored(true, false));
  }
}

TEST(PhotoLayers, NewPhotoResetsAllFiveLayersAndUploadsThem) {
  auto photo = std::make_unique<TTiledLayer>();
  auto selection = std::make_unique<TTiledLayer>();
  auto tint = std::make_unique<TTiledLayer>();
  auto area = std::make_unique<TTiledLayer>();
  auto paint = std::make_unique<TTiledLayer>();
  for (auto* l : {photo.get(), selection.get(), tint.get(), area.get(), paint.get()}) {
    l->Create(nullptr);
    // Opaque white and a dirty tile stand for leftovers of an earlier photo; anything that loading
    // fails to reset shows up in the checks below.
    l->Fill(0xFFFFFFFFu);
    l->MarkTileDirty(3, 3);
  }
  const QImage bmp = ShrinkAndMirror(Pattern(300, 200), false);
  LoadPhotoIntoLayers(bmp, *photo, *selection, *tint, *area, *paint, 0x00123456u);
  EXPECT_EQ(photo->Width, 300);
  EXPECT_EQ(photo->Pixel(299, 199)[3], 255);
  // Byte 0 of a pixel is red and byte 3 is alpha, so column 299 of the pattern gives 299 & 255 =
  // 43.
  EXPECT_EQ(photo->Pixel(299, 199)[0], 299 & 255);
  EXPECT_EQ(selection->Pixel(10, 10)[3], 0);
  // The colour 0x00123456 has its red in the lowest byte, hence 0x56. The pixel lies far outside
  // the 300x200 photo, so the tint has to cover the layer beyond the picture, with alpha 0.
  EXPECT_EQ(tint->Pixel(2048, 2048)[0], 0x56);
  EXPECT_EQ(tint->Pixel(2048, 2048)[3], 0);
  EXPECT_EQ(paint->Pixel(5, 5)[3], 0);
  EXPECT_EQ(area->Pixel(5, 5)[3], 0);
  // No tile may still be waiting for upload after loading, in any of the five layers.
  for (auto* l : {photo.get(), selection.get(), tint.get(), area.get(), paint.get()})
    for (bool d : l->Dirty) EXPECT_FALSE(d);
  // Tile 0 holds opaque photo pixels in one layer and nothing in the other, so its transparency
  // flag must differ between them.
  EXPECT_FALSE(photo->Transparent[0]);
  EXPECT_TRUE(paint->Transparent[0]);
}

class PhotoFiles : public ::testing::Test {
 protected:
  // The file is closed when f goes out of scope, so all the data is on disk before a caller opens
  // the path. Writing the same name again replaces the content.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  static QByteArray Encode(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buffer, format));
    return bytes;
  }
  QTemporaryDir dir_;
};

void AppendBigEndian(QByteArray& out, quint32 v) {
  for (int s = 24; s >= 0; s -= 8) out.append(static_cast<char>(v >> s));
}

// Takes the four type letters with the data behind them and needs at least those four bytes. The
// length counts the data alone, while the checksum covers type and data: "IDAT" on its own gives
// length 0.
QByteArray PngChunk(const QByteArray& typeAndData) {
  quint32 crc = 0xFFFFFFFFu;
  for (char ch : typeAndData) {
    crc ^= static_cast<uchar>(ch);
    // One step of the bitwise CRC-32 that PNG uses. Subtracting the low bit from zero gives a mask
    // of all ones or all zeros, so the polynomial is applied only when that bit is set.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  QByteArray chunk;
  AppendBigEndian(chunk, typeAndData.size() - 4);
  chunk.append(typeAndData);
  AppendBigEndian(chunk, crc ^ 0xFFFFFFFFu);
  return chunk;
}

// A valid PNG header declaring the given size, followed by an empty image data chunk.
QByteArray PngHeader(quint32 w, quint32 h) {
  QByteArray ihdr("IHDR");
  AppendBigEndian(ihdr, w);
  AppendBigEndian(ihdr, h);
  ihdr.append("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk(ihdr) + PngChunk("IDAT");
}

TEST_F(PhotoFiles, RefusesBadFilesWithTheirErrorAndLeavesTheImageAlone) {
  const QByteArray jpeg = Encode(Pattern(640, 480), "JPEG");
  QByteArray noise(5000, '\0');
  // The unsigned product wraps, giving the same bytes on each run. The first byte is 0, so the
  // data does not begin like a JPEG, PNG or BMP.
  for (int i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  struct Case {
    const char* name;
    QByteArray bytes;
    TPhotoError error;
    // The two limits are tested apart: 40000x10 is only 400,000 pixels but too wide, while
    // 12000x9000 has modest sides but 108 million pixels.
    QSize declared;  // the size the error reports, where the file gives one
  } cases[] = {
      {"empty.jpg", QByteArray(), TPhotoError::Empty, QSize()},
      {"truncated.jpg", jpeg.left(jpeg.size() / 2), TPhotoError::Damaged, QSize(640, 480)},
      {"header_only.jpg", jpeg.left(600), TPhotoError::NoSize, QSize()},
      {"noise.jpg", noise, TPhotoError::NotAPhoto, QSize()},
      {"huge.png", PngHeader(100000, 100000), TPhotoError::TooLarge, QSize(100000, 100000)},
      {"wide.png", PngHeader(40000, 10), TPhotoError::TooLarge, QSize(40000, 10)},
      {"many_pixels.png", PngHeader(12000, 9000), TPhotoError::TooLarge, QSize(12000, 9000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(1, 1, QImage::Format_RGB888);
    image.fill(Qt::red);
    const TPhotoStatus status = DecodePhotoFile(Write(c.name, c.bytes), image);
    EXPECT_EQ(status.Error, c.error);
    // A default QSize is invalid, so cases without a declared size skip this check.
    if (c.declared.isValid()) {
      EXPECT_EQ(status.DeclaredSize, c.declared);
    }
    EXPECT_EQ(image.size(), QSize(1, 1));
  }
  QImage image;
  EXPECT_EQ(DecodePhotoFile(dir_.filePath("missing.jpg"), image).Error, TPhotoError::CannotOpen);
}

TEST_F(PhotoFiles, AcceptsJpegBmpAndPngByContentWhateverTheExtension) {
  const QImage src = Pattern(64, 48);
  struct Case {
    const char* name;
    const char* format;
  } cases[] = {{"a.jpg", "JPEG"},        {"b.bmp", "BMP"},           {"c.png", "PNG"},
               {"bmp_named.jpg", "BMP"}, {"jpeg_named.bmp", "JPEG"}, {"no_extension", "PNG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = Encode(src, c.format);
    // Bytes after the end of a JPEG must not make it count as damaged.
    if (QByteArray(c.format) == "JPEG") bytes.append("trailing data after the image");
    QImage image;
    ASSERT_TRUE(DecodePhotoFile(Write(c.name, bytes), image).Ok());
    EXPECT_EQ(image.size(), src.size());
    // JPEG is lossy, so exact pixels are compared only for BMP and PNG.
    if (QByteArray(c.format) != "JPEG") {
      EXPECT_EQ(image.pixel(63, 47), src.pixel(63, 47));
    }
  }
}

TEST_F(PhotoFiles, AppliesTheExifOrientation) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
    GTEST_SKIP() << "this JPEG writer cannot store an orientation";
  // The pixels are stored as 64x32 with a rotation tag; a decoder that ignores the tag would
  // return 64x32 instead of 32x64.
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  ASSERT_TRUE(writer.write(Pattern(64, 32)));
  buffer.close();
  QImage image;
  ASSERT_TRUE(DecodePhotoFile(Write("rotated.jpg", bytes), image).Ok());
  EXPECT_EQ(image.size(), QSize(32, 64));
}

TEST_F(PhotoFiles, PreparedPhotoFitsTheView) {
  const QString path = Write("big.bmp", Encode(Pattern(4096, 3072), "BMP"));
  QImage bitmap;
  ASSERT_TRUE(PreparePhoto(path, true, bitmap).Ok());
  EXPECT_EQ(bitmap.size(), QSize(2048, 1536));
  // Mirroring puts source pixel (0, 0) in the last column; a one-pixel pattern supplies its
  // colour.
  EXPECT_EQ(bitmap.pixel(2047, 0), Pattern(1, 1).pixel(0, 0));
  TViewState view;
  FitPhoto(view, bitmap.width(), bitmap.height());
  // The height of 1536 decides the scale here, not the width of 2048.
  EXPECT_FLOAT_EQ(view.FitScale, 601.0f / 1536);
}

// JPEGs are decoded straight to their prepared size; the pixels must be those of decoding the
// whole picture and then shrinking and mirroring it.
TEST_F(PhotoFiles, JpegDecodedStraightToSizeMatchesTheGeneralPath) {
  struct Case {
    int w, h;
    bool mirror, gray;
  } cases[] = {{4096, 3072, true, false}, {4097, 100, false, false}, {300, 200, true, false},
               {640, 480, false, false},  {5000, 40, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.mirror ? " mirrored" : "")
                                    << (c.gray ? " grey" : ""));
    QImage src = Pattern(c.w, c.h);
    if (c.gray) src = src.convertToFormat(QImage::Format_Grayscale8);
    const QString path = Write("p.jpg", Encode(src, "JPEG"));
    QImage decoded, prepared;
    ASSERT_TRUE(DecodePhotoFile(path, decoded).Ok());
    ASSERT_TRUE(PreparePhoto(path, c.mirror, prepared).Ok());
    // The reference is decoded from the same file, so compression loss is equal on both sides and
    // the pixels must match exactly.
    ExpectSamePixels(prepared, ShrinkAndMirror(decoded, c.mirror));
  }
}

}  // namespace
