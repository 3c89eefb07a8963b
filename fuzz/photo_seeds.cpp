/*
 * Generates small JPEG, PNG and BMP files for the photo fuzzer. Qt's writer produces the common
 * kinds from a computed pattern, while the less common BMP layouts are put together field by
 * field, so their sizes and offsets must agree with the data appended.
 */
#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>

#include "../tests/common/PngChunks.h"
#include "ColourProfile.h"
#include "seeds.h"

namespace {

// Drawn in ARGB32 and converted last, so one formula serves every format, palette and grey ones
// included. Widths up to 16 keep x * 16 within a byte.
QImage Pattern(int w, int h, QImage::Format format) {
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgba(x * 16, y * 16, (x ^ y) * 8, 100 + x));
  return img.convertToFormat(format);
}

// Quality -1 leaves the choice to the format's writer. For JPEG, Qt stores the turn as an Exif
// orientation and leaves the pixels unturned.
QByteArray Write(const QImage& img, const char* format, int quality = -1, bool progressive = false,
                 QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.setProgressiveScanWrite(progressive);
  writer.setTransformation(turn);
  writer.write(img);
  return bytes;
}

// The picture tagged with a wide-gamut profile, which the file then carries.
QImage WithDisplayP3(QImage img) {
  // The numbers are x, y pairs for red, green, blue and white. Setting the colour space only tags
  // the image; pixel values are not converted.
  img.setColorSpace(QColorSpace::fromIccProfile(RgbIccProfile(
      {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290}, TToneCurve::Srgb)));
  return img;
}

// Appends the low bytes of v, lowest first, as BMP fields are stored: 54 in 4 bytes becomes 36 00
// 00 00.
void Put(QByteArray& b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(char(v >> (8 * i)));
}

// A 3 x 2 picture stored top-down: 24 bits a pixel, rows padded to 12 bytes.
QByteArray TopDownBmp() {
  QByteArray b("BM");
  // File size: 54 bytes of headers and two rows of 12, 78 in all.
  Put(b, 54 + 24, 4);
  Put(b, 0, 4);
  Put(b, 54, 4);
  Put(b, 40, 4);
  Put(b, 3, 4);
  // A negative height marks rows stored from the top; -2 is written as FE FF FF FF.
  Put(b, quint32(-2), 4);
  Put(b, 1, 2);
  Put(b, 24, 2);
  for (int i = 0; i < 6; ++i) Put(b, 0, 4);
  for (int i = 0; i < 24; ++i) b.append(char(i * 11));
  return b;
}

// A 4 x 3 picture with the 56-byte header: 16 bits a pixel in 5-6-5 bit fields, bottom-up.
QByteArray BitFieldBmp() {
  QByteArray b("BM");
  // Headers take 14 + 56 bytes. Three rows of four 2-byte pixels add 24, and 8-byte rows need no
  // padding.
  Put(b, 70 + 24, 4);
  Put(b, 0, 4);
  Put(b, 70, 4);
  Put(b, 56, 4);
  Put(b, 4, 4);
  Put(b, 3, 4);
  Put(b, 1, 2);
  Put(b, 16, 2);
  Put(b, 3, 4);  // bit fields
  Put(b, 24, 4);
  for (int i = 0; i < 4; ++i) Put(b, 0, 4);
  // Red, green, blue, then alpha; the zero mask means no alpha bits.
  for (const quint32 mask : {0xF800u, 0x07E0u, 0x001Fu, 0u}) Put(b, mask, 4);
  // Only two bytes are kept, so the last value, 11 * 0x1863 = 68673, wraps to 3137.
  for (int i = 0; i < 12; ++i) Put(b, quint32(i * 0x1863), 2);
  return b;
}

// A 5 x 3 picture of 8-bit run-length data over a palette of three: runs, a literal, a jump.
QByteArray RunLengthBmp() {
  // The length is given explicitly because the data contains zero bytes, which would otherwise end
  // it early.
  const QByteArray data("\x05\x02\x00\x00"
                        "\x00\x03\x01\x00\x02\x00\x02\x01\x00\x00"
                        "\x00\x02\x02\x00\x03\x00\x00\x01",
                        22);
  QByteArray b("BM");
  Put(b, 54 + 12 + quint32(data.size()), 4);
  Put(b, 0, 4);
  // Pixels start after the palette, three entries of 4 bytes that follow the headers.
  Put(b, 54 + 12, 4);
  Put(b, 40, 4);
  Put(b, 5, 4);
  Put(b, 3, 4);
  Put(b, 1, 2);
  Put(b, 8, 2);
  Put(b, 1, 4);  // RLE8
  Put(b, quint32(data.size()), 4);
  Put(b, 0, 4);
  Put(b, 0, 4);
  // Zero here would mean a full palette of 256 entries at this depth.
  Put(b, 3, 4);  // colours
  Put(b, 0, 4);
  // Low byte first turns 0xRRGGBB into blue, green, red, zero, the order of a BMP palette entry.
  for (const quint32 colour : {0x102030u, 0xA0B0C0u, 0xFF0000u}) Put(b, colour, 4);
  return b + data;
}

}  // namespace

SeedList Seeds() {
  const QImage rgb = Pattern(16, 12, QImage::Format_RGB32);
  return {
      {"plain.jpg", Write(rgb, "JPEG", 80)},
      {"progressive.jpg", Write(rgb, "JPEG", 60, true)},
      {"gray.jpg", Write(Pattern(8, 8, QImage::Format_Grayscale8), "JPEG", 90)},
      {"turned.jpg", Write(rgb, "JPEG", 70, false, QImageIOHandler::TransformationRotate90)},
      {"mirrored.jpg", Write(rgb, "JPEG", 70, false, QImageIOHandler::TransformationMirror)},
      {"p3.jpg", Write(WithDisplayP3(rgb), "JPEG", 80)},
      {"p3.png", Write(WithDisplayP3(rgb), "PNG")},
      {"rgb.png", Write(rgb, "PNG")},
      {"alpha.png", Write(Pattern(9, 7, QImage::Format_ARGB32), "PNG")},
      {"palette.png", Write(Pattern(8, 8, QImage::Format_Indexed8), "PNG")},
      {"gray16.png", Write(Pattern(5, 5, QImage::Format_Grayscale16), "PNG")},
      {"rgb.bmp", Write(Pattern(5, 3, QImage::Format_RGB32), "BMP")},
      {"mono.bmp", Write(Pattern(9, 4, QImage::Format_Mono), "BMP")},
      {"top_down.bmp", TopDownBmp()},
      {"bit_fields_56.bmp", BitFieldBmp()},
      {"rle8.bmp", RunLengthBmp()},
      {"text_chunks.png", png_chunks::WithTextChunks(Write(rgb, "PNG"), 8, 64 << 10)},
  };
}
