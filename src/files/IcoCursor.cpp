/*
 * Turns the bytes of an icon or cursor file into one ARGB32 picture and its hotspot.
 * DecodeIcoCursor checks the directory, keeps the entries whose data lies inside the file, sorts
 * them by preference and tries them in that order until one decodes. The first bytes of an entry
 * decide whether DecodePng or DecodeDib gets it, and a null image from either sends the loop on to
 * the next entry. Offsets and sizes come from the file, so they are compared with the real length
 * before a pointer is formed from them.
 */
#include "IcoCursor.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kMaxSide = 256;
constexpr int kWanted = 32;

// hotX and hotY are read for both file types, but they count as a hotspot just for type 2; in an
// icon the same two words have another meaning.
struct Entry {
  int width, height;  // as the directory gives them
  int hotX, hotY;
  quint32 size, offset;
};

quint16 U16(const uchar* p) { return qFromLittleEndian<quint16>(p); }
quint32 U32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
qint32 I32(const uchar* p) { return qFromLittleEndian<qint32>(p); }

// fromRawData wraps the bytes without copying them, so d must stay valid until the read is done.
// The conversion gives both decoders' pictures the same pixel format.
QImage DecodePng(const uchar* d, quint32 size) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(d), qsizetype(size));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "png");
  // The size is checked from the header before anything is decoded. (The reader's allocation
  // limit is process-wide, not this reader's: it is left alone.)
  const QSize s = reader.size();
  if (s.width() <= 0 || s.height() <= 0 || s.width() > kMaxSide || s.height() > kMaxSide)
    return QImage();
  QImage img = reader.read();
  return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

// A DIB entry: header, palette (up to 8 bits per pixel), bottom-up colour rows, bottom-up mask.
QImage DecodeDib(const uchar* d, quint32 size) {
  if (size < 40) return QImage();
  const quint32 hdr = U32(d);
  const qint32 w = I32(d + 4), h2 = I32(d + 8);
  const int bpp = U16(d + 14);
  const quint32 compression = U32(d + 16);
  quint32 colors = U32(d + 32);
  // The stored height counts colour rows and mask rows together: a picture 32 high has h2 = 64.
  // Zero and negative heights fail the lower bound.
  if (hdr < 40 || hdr > size || w <= 0 || w > kMaxSide || h2 < 2 || h2 > 2 * kMaxSide)
    return QImage();
  if (compression != 0) return QImage();
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return QImage();
  const int h = h2 / 2;
  if (bpp <= 8) {
    // A count of 0 stands for the full palette, for example 16 colours at 4 bits per pixel; a
    // larger count than the depth can index is cut to the same number.
    if (colors == 0 || colors > (1u << bpp)) colors = 1u << bpp;
  } else {
    colors = 0;
  }
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so (120 + 31) / 32 *
  // 4 = 16 bytes. The sums are 64-bit so that a large header field cannot wrap past the size
  // check.
  const quint64 colorStride = (quint64(w) * bpp + 31) / 32 * 4;
  const quint64 maskStride = (quint64(w) + 31) / 32 * 4;
  const quint64 paletteAt = hdr, pixelsAt = paletteAt + quint64(colors) * 4;
  const quint64 maskAt = pixelsAt + colorStride * h;
  if (maskAt > size) return QImage();
  // Some writers leave out the mask of 32-bit entries, whose alpha makes it redundant.
  const bool hasMask = maskAt + maskStride * h <= size;
  if (!hasMask && bpp != 32) return QImage();

  // Palette entries are stored as blue, green, red and a fourth byte that is ignored. A short
  // palette can be indexed past its end, which gives black.
  auto paletteColor = [&](quint32 index) -> QRgb {
    if (index >= colors) return qRgb(0, 0, 0);
    const uchar* p = d + paletteAt + quint64(index) * 4;
    return qRgb(p[2], p[1], p[0]);
  };
  bool anyAlpha = false;
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    const uchar* row = d + pixelsAt + colorStride * quint64(h - 1 - y);
    auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      switch (bpp) {
        // The leftmost pixel is in the highest bit: x = 10 reads byte 1 shifted right by 5.
        case 1: out[x] = paletteColor((row[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: out[x] = paletteColor((row[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
        case 8: out[x] = paletteColor(row[x]); break;
        case 24: out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
        default:
          out[x] = qRgba(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]);
          anyAlpha = anyAlpha || row[x * 4 + 3] != 0;
      }
    }
  }
  // Without a mask, a 32-bit picture whose alpha is all 0 goes on to the loop below and comes out
  // opaque there.
  if (bpp == 32 && anyAlpha) return img;
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
    const uchar* mask = hasMask ? d + maskAt + maskStride * quint64(h - 1 - y) : nullptr;
    for (int x = 0; x < w; ++x) {
      const bool masked = mask && (mask[x / 8] >> (7 - x % 8)) & 1;
      const QRgb c = out[x] & 0xFFFFFF;
      // A masked white pixel, 0xFFFFFF, becomes opaque black, 0xFF000000; a masked black one
      // becomes 0, fully transparent.
      if (!masked)
        out[x] = 0xFF000000 | c;
      else
        out[x] = c == 0 ? 0 : (0xFF000000 | (~c & 0xFFFFFF));  // inverting: as over white
    }
  }
  return img;
}

}  // namespace

bool DecodeIcoCursor(const QByteArray& data, QImage* image, QPoint* hotspot) {
  const auto* d = reinterpret_cast<const uchar*>(data.constData());
  const quint64 n = quint64(data.size());
  if (n < 6) return false;
  const quint16 type = U16(d + 2), count = U16(d + 4);
  if (U16(d) != 0 || (type != 1 && type != 2) || count == 0 || 6 + 16 * quint64(count) > n)
    return false;
  std::vector<Entry> entries;
  for (int i = 0; i < count; ++i) {
    const uchar* e = d + 6 + 16 * i;
    Entry entry{e[0] ? e[0] : 256, e[1] ? e[1] : 256, U16(e + 4), U16(e + 6), U32(e + 8),
                U32(e + 12)};
    // Testing the offset first keeps n - entry.offset from going below zero. The minimum of 8
    // bytes leaves enough for the signature comparison.
    if (entry.offset > n || entry.size > n - entry.offset || entry.size < 8) continue;
    entries.push_back(entry);
  }
  auto distance = [](const Entry& e) {
    return std::abs(e.width - kWanted) + std::abs(e.height - kWanted);
  };
  // 16x16 and 48x48 are both at distance 32, so the larger area puts 48x48 first. Entries equal in
  // both respects keep their directory order.
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    const int da = distance(a), db = distance(b);
    return da != db ? da < db : a.width * a.height > b.width * b.height;
  });
  for (const Entry& e : entries) {
    const uchar* p = d + e.offset;
    static const uchar kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const bool png = e.size >= 8 && std::equal(kPng, kPng + 8, p);
    QImage img = png ? DecodePng(p, e.size) : DecodeDib(p, e.size);
    if (img.isNull()) continue;
    *image = img;
    *hotspot = type == 2 ? QPoint(std::min(e.hotX, img.width() - 1),
                                  std::min(e.hotY, img.height() - 1))
                         : QPoint(0, 0);
    return true;
  }
  return false;
}
