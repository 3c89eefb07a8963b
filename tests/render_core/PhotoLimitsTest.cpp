#include "Photo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

void AppendBe32(QByteArray& out, quint32 v) {
  for (int s = 24; s >= 0; s -= 8) out.append(static_cast<char>(v >> s));
}
void AppendLe(QByteArray& out, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>(v >> (8 * i)));
}

QByteArray Encode(const QImage& img, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buffer, format));
  return bytes;
}

QImage Small() {
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(qRgb(10, 200, 30));
  return img;
}

// A chunk header claiming `length` bytes, followed by only a few.
QByteArray ClaimingChunk(const char* type, quint32 length) {
  QByteArray chunk;
  AppendBe32(chunk, length);
  chunk.append(type, 4);
  chunk.append("Comment\0abc", 11);
  return chunk;
}

// A valid small PNG with the bytes inserted right after its header chunk (8 + 25 bytes).
QByteArray PngWithAfterHeader(const QByteArray& extra) {
  QByteArray png = Encode(Small(), "PNG");
  return png.insert(33, extra);
}

QByteArray PngSize(QByteArray png, quint32 w, quint32 h) {
  QByteArray be;
  AppendBe32(be, w);
  AppendBe32(be, h);
  return png.replace(16, 8, be);
}

// A BMP with a 40-byte info header, 24 bits a pixel, rows padded to four bytes.
QByteArray Bmp(qint32 w, qint32 h, const QByteArray& pixels) {
  QByteArray b("BM");
  AppendLe(b, 54 + pixels.size(), 4);
  AppendLe(b, 0, 4);
  AppendLe(b, 54, 4);
  AppendLe(b, 40, 4);
  AppendLe(b, quint32(w), 4);
  AppendLe(b, quint32(h), 4);
  AppendLe(b, 1, 2);
  AppendLe(b, 24, 2);
  AppendLe(b, 0, 4);  // uncompressed
  AppendLe(b, pixels.size(), 4);
  AppendLe(b, 2835, 4);
  AppendLe(b, 2835, 4);
  AppendLe(b, 0, 4);
  AppendLe(b, 0, 4);
  return b + pixels;
}

// A JPEG start with one frame header of the given size, a scan header and the end marker.
QByteArray JpegFrame(quint16 w, quint16 h) {
  QByteArray j("\xFF\xD8\xFF\xC0\x00\x0B\x08", 7);
  j.append(char(h >> 8)).append(char(h)).append(char(w >> 8)).append(char(w));
  j.append("\x01\x01\x11\x00", 4);
  j.append("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  j.append("\x00\x00\xFF\xD9", 4);
  return j;
}

class PhotoLimits : public ::testing::Test {
 protected:
  QString Write(const char* name, const QByteArray& bytes) {
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QTemporaryDir dir_;
};

// Files whose header claims more than the file holds are refused from the header alone, before
// any decoder allocates what they claim.
TEST_F(PhotoLimits, HostileHeadersAreRefusedWithTheirReason) {
  const QByteArray png = Encode(Small(), "PNG");
  const QByteArray bmp = Encode(Small(), "BMP");
  QByteArray jpegLongSegment("\xFF\xD8\xFF\xE1\x7F\xF0" "Exif", 10);
  struct Case {
    const char* name;
    QByteArray bytes;
    TPhotoError error;
    QSize declared;
  } cases[] = {
      {"text_2gb.png", PngWithAfterHeader(ClaimingChunk("tEXt", 0x7FFFFFF0u)),
       TPhotoError::Damaged, QSize(4, 3)},
      {"ztxt_2gb.png", PngWithAfterHeader(ClaimingChunk("zTXt", 0x7FFFFFF0u)),
       TPhotoError::Damaged, QSize(4, 3)},
      {"over_2g_chunk.png", PngWithAfterHeader(ClaimingChunk("tEXt", 0xFFFFFFF0u)),
       TPhotoError::Damaged, QSize(4, 3)},
      {"absurd_ihdr.png", PngSize(png, 0xFFFFFFFFu, 0xFFFFFFFFu), TPhotoError::NoSize, QSize()},
      {"zero_ihdr.png", PngSize(png, 0, 5), TPhotoError::ZeroSize, QSize(0, 5)},
      {"pixels_missing.png", PngSize(png, 9000, 9000), TPhotoError::Damaged, QSize(9000, 9000)},
      {"truncated.png", png.left(png.size() - 20), TPhotoError::Damaged, QSize(4, 3)},
      {"truncated.bmp", bmp.left(bmp.size() - 10), TPhotoError::Damaged, QSize(4, 3)},
      {"zero_height.bmp", Bmp(4, 0, QByteArray()), TPhotoError::ZeroSize, QSize(4, 0)},
      {"wide.bmp", Bmp(40000, -2, QByteArray(240000, '\0')), TPhotoError::TooLarge,
       QSize(40000, 2)},
      {"long_segment.jpg", jpegLongSegment, TPhotoError::NoSize, QSize()},
      {"huge_frame.jpg", JpegFrame(60000, 60000), TPhotoError::TooLarge, QSize(60000, 60000)},
      {"scan_too_short.jpg", JpegFrame(22819, 4211), TPhotoError::Damaged, QSize(22819, 4211)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write(c.name, c.bytes);
    QImage prepared(1, 1, QImage::Format_RGB888), decoded(1, 1, QImage::Format_RGB888);
    const TPhotoStatus status = PreparePhoto(path, false, prepared);
    EXPECT_EQ(status.Error, c.error);
    EXPECT_EQ(status.DeclaredSize, c.declared);
    EXPECT_EQ(DecodePhotoFile(path, decoded).Error, c.error);
    EXPECT_EQ(prepared.size(), QSize(1, 1));
    EXPECT_EQ(decoded.size(), QSize(1, 1));
  }
}

// Rows of a top-down BMP come first in the file; the picture must not come out upside down.
TEST_F(PhotoLimits, TopDownBmpOpensTheRightWayUp) {
  // Two rows of two pixels (blue, green, red bytes), each row padded to eight bytes.
  const QByteArray rows("\x00\x00\xFF" "\x00\xFF\x00" "\x00\x00"   // red, green
                        "\xFF\x00\x00" "\xFF\xFF\xFF" "\x00\x00",  // blue, white
                        16);
  for (bool prepare : {false, true}) {
    SCOPED_TRACE(prepare ? "PreparePhoto" : "DecodePhotoFile");
    const QString path = Write("top_down.bmp", Bmp(2, -2, rows));
    QImage image;
    const TPhotoStatus status =
        prepare ? PreparePhoto(path, false, image) : DecodePhotoFile(path, image);
    ASSERT_TRUE(status.Ok()) << int(status.Error);
    EXPECT_EQ(status.DeclaredSize, QSize(2, 2));
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
  }
}

// A pipe with no writer would block a plain open forever; it, and a folder, are refused.
TEST_F(PhotoLimits, OnlyRegularFilesAreRead) {
  const QString fifo = dir_.filePath("pipe.jpg");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = dir_.path();
  for (const QString& path : {fifo, folder}) {
    SCOPED_TRACE(path.toStdString());
    QImage image;
    EXPECT_EQ(PreparePhoto(path, false, image).Error, TPhotoError::NotAFile);
    EXPECT_EQ(DecodePhotoFile(path, image).Error, TPhotoError::NotAFile);
    EXPECT_TRUE(image.isNull());
  }
}

}  // namespace
