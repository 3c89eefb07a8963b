/*
 * Assembles cursor and icon files in memory for the fuzzer to start from. Dib and Png make single
 * pictures, and Container puts a directory in front of them; Seeds combines these into files of
 * different depths, odd sizes and mixed entries.
 */
#include <QBuffer>
#include <QImage>

#include "seeds.h"

namespace {

void Put16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void Put32(QByteArray& b, quint32 v) {
  for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// A side x side bitmap entry of the given depth: a diagonal pattern, a mask with a hole.
QByteArray Dib(int side, int bpp) {
  QByteArray b;
  Put32(b, 40);
  Put32(b, quint32(side));
  // The header's height counts the colour rows and the mask rows together, so a 32-pixel picture
  // declares 64.
  Put32(b, quint32(side * 2));
  Put16(b, 1);
  Put16(b, bpp);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  const int colors = bpp <= 8 ? 1 << bpp : 0;
  for (int i = 0; i < colors; ++i) Put32(b, quint32(i * 0x010203) & 0xFFFFFF);
  // Rows are padded to whole 32-bit words: 13 pixels of 4 bits are 52 bits, which take 8 bytes.
  const int stride = (side * bpp + 31) / 32 * 4;
  for (int y = 0; y < side; ++y) {
    QByteArray row(stride, '\0');
    for (int i = 0; i < stride; ++i) row[i] = char((i + y) * 37);
    b += row;
  }
  const int maskStride = (side + 31) / 32 * 4;
  for (int y = 0; y < side; ++y) {
    QByteArray row(maskStride, '\0');
    if (y < side / 4) row[0] = '\xF0';
    b += row;
  }
  return b;
}

QByteArray Png(int side) {
  QImage img(side, side, QImage::Format_ARGB32);
  img.fill(qRgba(200, 40, 40, 180));
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return png;
}

QByteArray Container(int type, const std::vector<std::pair<int, QByteArray>>& entries) {
  QByteArray b;
  Put16(b, 0);
  Put16(b, type);
  Put16(b, int(entries.size()));
  // Picture data starts after the 6-byte header and 16 bytes per entry, at 54 for three entries.
  quint32 offset = 6 + 16 * quint32(entries.size());
  for (const auto& [side, image] : entries) {
    b.append(char(side & 0xFF)).append(char(side & 0xFF)).append('\0').append('\0');
    // In a cursor (type 2) these two fields are the hotspot, x then y; in an icon they hold planes
    // and bit depth.
    Put16(b, 5);
    Put16(b, 7);
    Put32(b, quint32(image.size()));
    Put32(b, offset);
    offset += quint32(image.size());
  }
  for (const auto& e : entries) b += e.second;
  return b;
}

}  // namespace

SeedList Seeds() {
  SeedList seeds;
  for (int bpp : {1, 4, 8, 24, 32})
    seeds.push_back({QString("bpp%1.cur").arg(bpp), Container(2, {{32, Dib(32, bpp)}})});
  seeds.push_back({"odd.cur", Container(2, {{13, Dib(13, 4)}, {7, Dib(7, 1)}})});
  seeds.push_back({"png.cur", Container(2, {{32, Png(32)}})});
  seeds.push_back({"sizes.ico", Container(1, {{16, Dib(16, 8)}, {48, Dib(48, 24)}, {32, Png(32)}})});
  return seeds;
}
