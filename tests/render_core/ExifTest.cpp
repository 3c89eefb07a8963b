// JPEG photos turned upright by their Exif orientation, whatever the layout of the Exif data,
// on both decoding paths; malformed Exif data leaves the picture as stored.

#include "Exif.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "Photo.h"

namespace {

// Six colour blocks of 16 x 16 pixels, three across and two down, named by letter.
struct Swatch {
  char name;
  QColor color;
};
const Swatch kSwatches[] = {{'R', QColor(220, 30, 30)},  {'G', QColor(30, 200, 40)},
                            {'B', QColor(30, 40, 220)},  {'C', QColor(30, 200, 210)},
                            {'M', QColor(210, 40, 200)}, {'Y', QColor(230, 220, 40)}};
constexpr int kBlock = 16;

QImage StoredPattern() {  // rows "RGB" and "CMY"
  QImage img(3 * kBlock, 2 * kBlock, QImage::Format_RGB888);
  for (int i = 0; i < 6; ++i)
    for (int y = 0; y < kBlock; ++y)
      for (int x = 0; x < kBlock; ++x)
        img.setPixelColor((i % 3) * kBlock + x, (i / 3) * kBlock + y, kSwatches[i].color);
  return img;
}

// The blocks of a picture as rows of letters separated by '/', e.g. "RGB/CMY".
std::string Blocks(const QImage& img) {
  std::string out;
  for (int by = 0; by < img.height() / kBlock; ++by) {
    if (by) out += '/';
    for (int bx = 0; bx < img.width() / kBlock; ++bx) {
      const QColor c = img.pixelColor(bx * kBlock + kBlock / 2, by * kBlock + kBlock / 2);
      char best = '?';
      int bestDistance = 60;
      for (const Swatch& s : kSwatches) {
        const int d = std::abs(c.red() - s.color.red()) + std::abs(c.green() - s.color.green()) +
                      std::abs(c.blue() - s.color.blue());
        if (d < bestDistance) bestDistance = d, best = s.name;
      }
      out += best;
    }
  }
  return out;
}

QByteArray Jpeg(const QImage& img) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buffer, "JPEG", 100));
  return bytes;
}

void Put16(QByteArray& out, bool little, quint32 v) {
  if (little)
    out.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF));
  else
    out.append(char(v >> 8 & 0xFF)).append(char(v & 0xFF));
}

void Put32(QByteArray& out, bool little, quint32 v) {
  Put16(out, little, little ? v & 0xFFFF : v >> 16);
  Put16(out, little, little ? v >> 16 : v & 0xFFFF);
}

struct TiffSpec {
  bool little = true;
  quint32 orientation = 1;
  bool tagFirst = true;    // else after two other entries
  quint32 ifdOffset = 8;   // the directory may sit further on
  quint16 type = 3;        // SHORT; 4 is LONG
};

// A TIFF header and a first directory holding the orientation entry.
QByteArray Tiff(const TiffSpec& t) {
  QByteArray out(t.little ? "II" : "MM");
  Put16(out, t.little, 42);
  Put32(out, t.little, t.ifdOffset);
  while (quint32(out.size()) < t.ifdOffset) out.append('\0');
  auto entry = [&](quint16 tag, quint16 type, quint32 count, QByteArray value) {
    Put16(out, t.little, tag);
    Put16(out, t.little, type);
    Put32(out, t.little, count);
    while (value.size() < 4) value.append('\0');
    out.append(value);
  };
  QByteArray orientation;
  if (t.type == 4)
    Put32(orientation, t.little, t.orientation);
  else
    Put16(orientation, t.little, t.orientation);
  Put16(out, t.little, t.tagFirst ? 1 : 3);
  if (!t.tagFirst) {
    entry(0x010F, 2, 3, "ab");      // maker, text held in the entry
    entry(0x0110, 2, 3, "cd");      // model
  }
  entry(0x0112, t.type, 1, orientation);
  Put32(out, t.little, 0);  // no next directory
  return out;
}

QByteArray Segment(uchar marker, const QByteArray& payload) {
  QByteArray out;
  out.append(char(0xFF)).append(char(marker));
  Put16(out, false, quint32(payload.size() + 2));
  return out + payload;
}

QByteArray Exif(const QByteArray& tiff) {
  return Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

enum class Place { First, AfterJfif, AfterXmpAndComment };

// The encoded picture with the given segment placed among its leading markers.
QByteArray WithSegment(const QByteArray& jpeg, const QByteArray& segment, Place place) {
  EXPECT_EQ(uchar(jpeg[2]), 0xFF);
  EXPECT_EQ(uchar(jpeg[3]), 0xE0) << "the encoder writes a JFIF segment first";
  const int jfifEnd = 4 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5]));
  switch (place) {
    case Place::First: return jpeg.left(2) + segment + jpeg.mid(2);
    case Place::AfterJfif: return jpeg.left(jfifEnd) + segment + jpeg.mid(jfifEnd);
    case Place::AfterXmpAndComment:
      return jpeg.left(jfifEnd) + Segment(0xFE, "made here") +
             Segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 33)) + segment +
             jpeg.mid(jfifEnd);
  }
  return jpeg;
}

class ExifFiles : public ::testing::Test {
 protected:
  QString Write(const QByteArray& bytes) {
    const QString path = dir_.filePath(QString("p%1.jpg").arg(n_++));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QTemporaryDir dir_;
  int n_ = 0;
};

// What a viewer shows for each orientation of the stored rows "RGB" / "CMY".
const char* const kUpright[9] = {nullptr,     "RGB/CMY",  "BGR/YMC",  "YMC/BGR", "CMY/RGB",
                                 "RC/GM/BY",  "CR/MG/YB", "YB/MG/CR", "BY/GM/RC"};

TEST_F(ExifFiles, EveryOrientationInEachLayoutIsTurnedUpright) {
  const QByteArray jpeg = Jpeg(StoredPattern());
  ASSERT_EQ(Blocks(QImage::fromData(jpeg)), "RGB/CMY");
  struct Layout {
    const char* name;
    bool little, tagFirst;
    quint32 ifdOffset;
    quint16 type;
    Place place;
  };
  const Layout layouts[] = {
      {"II, tag first, after JFIF", true, true, 8, 3, Place::AfterJfif},
      {"MM, tag third, before JFIF", false, false, 8, 3, Place::First},
      {"II, tag third, directory further on, after XMP", true, false, 26, 3,
       Place::AfterXmpAndComment},
      {"MM, long value, after XMP", false, true, 8, 4, Place::AfterXmpAndComment},
  };
  for (const Layout& l : layouts) {
    for (quint32 o = 1; o <= 8; ++o) {
      SCOPED_TRACE(testing::Message() << l.name << ", orientation " << o);
      const QByteArray file = WithSegment(
          jpeg, Exif(Tiff({l.little, o, l.tagFirst, l.ifdOffset, l.type})), l.place);
      EXPECT_EQ(JpegExifOrientation(reinterpret_cast<const uchar*>(file.constData()), file.size()),
                int(o));
      const QString path = Write(file);
      QImage prepared, decoded;
      ASSERT_TRUE(PreparePhoto(path, false, prepared).Ok());
      EXPECT_EQ(prepared.format(), QImage::Format_RGB888);
      EXPECT_EQ(Blocks(prepared), kUpright[o]) << "prepared";
      ASSERT_TRUE(DecodePhotoFile(path, decoded).Ok());
      EXPECT_EQ(Blocks(decoded), kUpright[o]) << "decoded";
    }
  }
}

// Opened mirrored, the upright picture is mirrored left to right.
TEST_F(ExifFiles, MirroringComesAfterTheTurn) {
  const char* const mirrored[9] = {nullptr,    "BGR/YMC",  "RGB/CMY",  "CMY/RGB", "YMC/BGR",
                                   "CR/MG/YB", "RC/GM/BY", "BY/GM/RC", "YB/MG/CR"};
  const QByteArray jpeg = Jpeg(StoredPattern());
  for (quint32 o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const QString path = Write(WithSegment(jpeg, Exif(Tiff({true, o})), Place::AfterJfif));
    QImage prepared;
    ASSERT_TRUE(PreparePhoto(path, true, prepared).Ok());
    EXPECT_EQ(prepared.format(), QImage::Format_RGB888);
    EXPECT_EQ(Blocks(prepared), mirrored[o]);
  }
}

// A big turned photo is still halved to fit the layers.
TEST_F(ExifFiles, TurnedPhotoIsShrunkToTheLimit) {
  QImage big(4100, 40, QImage::Format_RGB888);
  big.fill(QColor(30, 40, 220));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) big.setPixelColor(x, y, QColor(220, 30, 30));
  const QByteArray file = WithSegment(Jpeg(big), Exif(Tiff({false, 6})), Place::AfterJfif);
  QImage prepared;
  ASSERT_TRUE(PreparePhoto(Write(file), false, prepared).Ok());
  ASSERT_EQ(prepared.size(), QSize(10, 1025));
  // The red left end of the stored strip is at the top once turned clockwise.
  EXPECT_GT(prepared.pixelColor(5, 5).red(), 180);
  EXPECT_GT(prepared.pixelColor(5, 1000).blue(), 180);
}

TEST_F(ExifFiles, MalformedExifLeavesThePictureAsStored) {
  const QByteArray jpeg = Jpeg(StoredPattern());
  QByteArray pointsOutside = Tiff({true, 6});
  pointsOutside[4] = char(0xF0);  // directory offset far past the segment
  // Three entries announced, the segment ends after the first, before the orientation.
  const QByteArray cutShort = Tiff({false, 6, false}).left(8 + 2 + 12);
  struct Case {
    const char* name;
    QByteArray segment;
  } cases[] = {
      {"directory outside the segment", Exif(pointsOutside)},
      {"directory cut short", Exif(cutShort)},
      {"orientation 9", Exif(Tiff({true, 9}))},
      {"orientation 0", Exif(Tiff({false, 0}))},
      {"two values", Exif(Tiff({true, 6}).replace(QByteArray("\x12\x01\x03\x00\x01", 5),
                                                  QByteArray("\x12\x01\x03\x00\x02", 5)))},
      {"no byte order", Segment(0xE1, QByteArray("Exif\0\0XX*\0\x08\0\0\0", 14))},
      {"header cut short", Segment(0xE1, QByteArray("Exif\0\0II*\0", 10))},
      {"not Exif", Segment(0xE1, QByteArray("Exig\0\0", 6) + Tiff({true, 6}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file = WithSegment(jpeg, c.segment, Place::AfterJfif);
    EXPECT_EQ(JpegExifOrientation(reinterpret_cast<const uchar*>(file.constData()), file.size()),
              1);
    QImage prepared;
    ASSERT_TRUE(PreparePhoto(Write(file), false, prepared).Ok());
    EXPECT_EQ(Blocks(prepared), "RGB/CMY");
  }
}

// Every prefix and every single-byte change of a file's header: the parser reads only what it is
// given (each copy is exactly that long) and answers an orientation in 1 ... 8.
TEST(ExifParser, CutOrDamagedHeadersAreReadWithinBounds) {
  const QByteArray jpeg = Jpeg(StoredPattern());
  const QByteArray file =
      WithSegment(jpeg, Exif(Tiff({false, 8, false})), Place::AfterXmpAndComment);
  const int header = int(file.indexOf(QByteArray("\xFF\xDB", 2)));
  ASSERT_GT(header, 0);
  for (int n = 0; n <= header; ++n) {
    auto copy = std::make_unique<uchar[]>(size_t(n) + 1);
    std::memcpy(copy.get(), file.constData(), size_t(n));
    const int o = JpegExifOrientation(copy.get(), n);
    EXPECT_TRUE(o == 1 || o == 8) << n;
  }
  for (int i = 0; i < header; ++i)
    for (uchar v : {uchar(0x00), uchar(0xFF), uchar(0x7F)}) {
      QByteArray damaged = file.left(header);
      damaged[i] = char(v);
      auto copy = std::make_unique<uchar[]>(size_t(header));
      std::memcpy(copy.get(), damaged.constData(), size_t(header));
      const int o = JpegExifOrientation(copy.get(), header);
      EXPECT_TRUE(o >= 1 && o <= 8) << i;
    }
  EXPECT_EQ(JpegExifOrientation(reinterpret_cast<const uchar*>(file.constData()), header), 8);
}

}  // namespace
