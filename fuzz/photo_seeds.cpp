#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "seeds.h"

namespace {

QImage Pattern(int w, int h, QImage::Format format) {
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgba(x * 16, y * 16, (x ^ y) * 8, 100 + x));
  return img.convertToFormat(format);
}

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

void Put(QByteArray& b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(char(v >> (8 * i)));
}

// A 3 x 2 picture stored top-down: 24 bits a pixel, rows padded to 12 bytes.
QByteArray TopDownBmp() {
  QByteArray b("BM");
  Put(b, 54 + 24, 4);
  Put(b, 0, 4);
  Put(b, 54, 4);
  Put(b, 40, 4);
  Put(b, 3, 4);
  Put(b, quint32(-2), 4);
  Put(b, 1, 2);
  Put(b, 24, 2);
  for (int i = 0; i < 6; ++i) Put(b, 0, 4);
  for (int i = 0; i < 24; ++i) b.append(char(i * 11));
  return b;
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
      {"rgb.png", Write(rgb, "PNG")},
      {"alpha.png", Write(Pattern(9, 7, QImage::Format_ARGB32), "PNG")},
      {"palette.png", Write(Pattern(8, 8, QImage::Format_Indexed8), "PNG")},
      {"gray16.png", Write(Pattern(5, 5, QImage::Format_Grayscale16), "PNG")},
      {"rgb.bmp", Write(Pattern(5, 3, QImage::Format_RGB32), "BMP")},
      {"mono.bmp", Write(Pattern(9, 4, QImage::Format_Mono), "BMP")},
      {"top_down.bmp", TopDownBmp()},
  };
}
