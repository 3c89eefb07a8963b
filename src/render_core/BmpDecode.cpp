#include "BmpDecode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Photo.h"
#include "PhotoShrink.h"

namespace {

quint32 Le32(const uchar* p) {
  return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint32 Le16(const uchar* p) { return quint32(p[0]) | (quint32(p[1]) << 8); }

constexpr quint32 kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// One colour channel of a 16- or 32-bit pixel. Up to 8 bits the value is multiplied by
// 256 / (largest value + 1), as Qt's reader does (five bits give 0 ... 248); wider channels are
// scaled to 0 ... 255.
struct TChannel {
  quint32 mask = 0;
  int shift = 0;
  quint32 max = 0;
  quint32 scale = 0;

  explicit TChannel(quint32 m = 0) : mask(m) {
    while (m && !(m & 1)) {
      m >>= 1;
      ++shift;
    }
    max = m;
    scale = max < 256 ? 256 / (max + 1) : 0;
  }
  uchar operator()(quint32 v) const {
    const quint32 c = (v & mask) >> shift;
    if (scale) return uchar(c * scale);
    return uchar((quint64(c) * 255 + max / 2) / max);
  }
};

struct TBmpLayout {
  qint64 w = 0, h = 0;
  bool topDown = false;
  int bits = 0;
  quint32 compression = kRgb;
  qint64 pixels = 0;      // where the pixel data starts
  qint64 rowBytes = 0;    // uncompressed rows, padded to four bytes
  std::array<uchar, 3 * 257> table{};  // palette colours; entry 256 is black, for RLE gaps
  TChannel red, green, blue;
};

// Reads the headers, the masks and the palette; false when the file cannot be decoded.
bool ReadLayout(const uchar* d, qint64 n, TBmpLayout& b) {
  if (n < 14 + 12) return false;
  const quint32 infoSize = Le32(d + 14);
  int planes = 0;
  quint32 colours = 0;
  int entryBytes = 4;
  if (infoSize == 12) {
    b.w = Le16(d + 18);
    b.h = Le16(d + 20);
    planes = int(Le16(d + 22));
    b.bits = int(Le16(d + 24));
    entryBytes = 3;
  } else {
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 &&
        infoSize != 108 && infoSize != 124)
      return false;
    if (n < 14 + qint64(infoSize)) return false;
    const qint32 h = qint32(Le32(d + 22));
    b.w = qint32(Le32(d + 18));
    b.topDown = h < 0;
    b.h = b.topDown ? -qint64(h) : qint64(h);
    planes = int(Le16(d + 26));
    b.bits = int(Le16(d + 28));
    b.compression = Le32(d + 30);
    colours = Le32(d + 46);
  }
  if (planes != 1 || b.w < 1 || b.h < 1 || b.w > kMaxPhotoSide || b.h > kMaxPhotoSide ||
      b.w * b.h > kMaxPhotoPixels)
    return false;
  qint64 pos = 14 + qint64(infoSize);

  switch (b.compression) {
    case kRgb:
      if (b.bits != 1 && b.bits != 2 && b.bits != 4 && b.bits != 8 && b.bits != 16 &&
          b.bits != 24 && b.bits != 32)
        return false;
      break;
    case kRle8:
    case kRle4:
      if (b.bits != (b.compression == kRle8 ? 8 : 4)) return false;
      break;
    case kBitFields:
    case kAlphaBitFields:
      // In the OS/2 header, 3 means Huffman coding.
      if ((b.bits != 16 && b.bits != 32) || infoSize == 64) return false;
      break;
    default:
      return false;
  }

  if (b.compression == kBitFields || b.compression == kAlphaBitFields) {
    // The 40-byte header is followed by the masks; the later ones hold them.
    const qint64 at = 14 + 40;
    if (infoSize == 40) {
      pos += b.compression == kAlphaBitFields ? 16 : 12;
      if (pos > n) return false;
    }
    b.red = TChannel(Le32(d + at));
    b.green = TChannel(Le32(d + at + 4));
    b.blue = TChannel(Le32(d + at + 8));
  } else if (b.bits == 16) {
    b.red = TChannel(0x7C00);
    b.green = TChannel(0x03E0);
    b.blue = TChannel(0x001F);
  } else if (b.bits == 32) {
    b.red = TChannel(0xFF0000);
    b.green = TChannel(0xFF00);
    b.blue = TChannel(0xFF);
  }

  if (b.bits <= 8) {
    const quint32 count = colours ? colours : 1u << b.bits;
    if (count > 256) return false;
    if (qint64(count) * entryBytes > n - pos) return false;
    for (quint32 i = 0; i < count; ++i) {
      const uchar* e = d + pos + qint64(i) * entryBytes;
      b.table[3 * i] = e[2];
      b.table[3 * i + 1] = e[1];
      b.table[3 * i + 2] = e[0];
    }
    // Indices past the palette are black, but a one-bit picture with a single colour shows
    // its other value white, as Qt's reader has it.
    if (b.bits == 1 && count == 1) b.table[3] = b.table[4] = b.table[5] = 255;
    pos += qint64(count) * entryBytes;
  }

  // An offset pointing into the headers is taken as "right after them".
  b.pixels = std::max<qint64>(pos, Le32(d + 10));
  if (b.pixels > n) return false;
  b.rowBytes = (b.w * b.bits + 31) / 32 * 4;
  if (b.compression != kRle8 && b.compression != kRle4 && b.rowBytes * b.h > n - b.pixels)
    return false;
  return true;
}

// Where each kept row and column of the prepared picture comes from.
struct TTarget {
  int w, h, step;
  bool mirror;
  qint64 SourceX(int x) const { return qint64(mirror ? w - 1 - x : x) * step; }
};

template <typename Pixel>
void CopyRows(const uchar* d, const TBmpLayout& b, const TTarget& t, QImage& out, Pixel pixel) {
  for (int y = 0; y < t.h; ++y) {
    const qint64 sy = qint64(y) * t.step;
    const uchar* row = d + b.pixels + (b.topDown ? sy : b.h - 1 - sy) * b.rowBytes;
    uchar* dst = out.scanLine(y);
    for (int x = 0; x < t.w; ++x, dst += 3) pixel(row, t.SourceX(x), dst);
  }
}

void DecodeUncompressed(const uchar* d, const TBmpLayout& b, const TTarget& t, QImage& out) {
  const auto indexed = [&b](const uchar* row, qint64 x, uchar* dst) {
    const qint64 bit = x * b.bits;
    const int index = (row[bit / 8] >> (8 - b.bits - int(bit % 8))) & ((1 << b.bits) - 1);
    std::memcpy(dst, &b.table[size_t(3 * index)], 3);
  };
  switch (b.bits) {
    case 24:
      CopyRows(d, b, t, out, [](const uchar* row, qint64 x, uchar* dst) {
        const uchar* p = row + 3 * x;
        dst[0] = p[2];
        dst[1] = p[1];
        dst[2] = p[0];
      });
      break;
    case 32:
      CopyRows(d, b, t, out, [&b](const uchar* row, qint64 x, uchar* dst) {
        const quint32 v = Le32(row + 4 * x);
        dst[0] = b.red(v);
        dst[1] = b.green(v);
        dst[2] = b.blue(v);
      });
      break;
    case 16:
      CopyRows(d, b, t, out, [&b](const uchar* row, qint64 x, uchar* dst) {
        const quint32 v = Le16(row + 2 * x);
        dst[0] = b.red(v);
        dst[1] = b.green(v);
        dst[2] = b.blue(v);
      });
      break;
    case 8:
      CopyRows(d, b, t, out, [&b](const uchar* row, qint64 x, uchar* dst) {
        std::memcpy(dst, &b.table[size_t(3 * row[x])], 3);
      });
      break;
    default:
      CopyRows(d, b, t, out, indexed);
      break;
  }
}

// Run-length data, decoded a row at a time into palette indices. Pixels the data skips (with a
// jump or an early end) are black. A run past its row, a jump past the picture or data that ends
// before the last row is damage.
bool DecodeRunLength(const uchar* d, qint64 n, const TBmpLayout& b, const TTarget& t,
                     QImage& out) {
  const bool four = b.compression == kRle4;
  const int w = int(b.w);
  std::vector<quint16> row(size_t(w), 256);
  qint64 fileRow = 0;
  int x = 0;
  out.fill(0);
  const auto emitRow = [&] {
    const qint64 y = b.topDown ? fileRow : b.h - 1 - fileRow;
    if (y % t.step == 0 && y / t.step < t.h) {
      uchar* dst = out.scanLine(int(y / t.step));
      for (int ox = 0; ox < t.w; ++ox)
        std::memcpy(dst + 3 * ox, &b.table[size_t(3 * row[size_t(t.SourceX(ox))])], 3);
    }
    std::fill(row.begin(), row.end(), quint16(256));
  };
  qint64 pos = b.pixels;
  while (fileRow < b.h) {
    if (n - pos < 2) return false;
    const int count = d[pos], value = d[pos + 1];
    pos += 2;
    if (count > 0) {
      if (count > w - x) return false;
      for (int i = 0; i < count; ++i)
        row[size_t(x + i)] = quint16(four ? (i & 1 ? value & 15 : value >> 4) : value);
      x += count;
    } else if (value == 0) {  // end of the row
      emitRow();
      ++fileRow;
      x = 0;
    } else if (value == 1) {  // end of the picture
      emitRow();
      return true;
    } else if (value == 2) {  // jump right and up
      if (n - pos < 2) return false;
      const int dx = d[pos], dy = d[pos + 1];
      pos += 2;
      if (dx > w - x || dy > b.h - fileRow) return false;
      if (dy > 0) {
        emitRow();
        fileRow += dy;
      }
      x += dx;
    } else {  // literal pixels, padded to an even number of bytes
      const qint64 bytes = four ? (value + 1) / 2 : value;
      if (value > w - x || bytes + (bytes & 1) > n - pos) return false;
      for (int i = 0; i < value; ++i)
        row[size_t(x + i)] =
            quint16(four ? (i & 1 ? d[pos + i / 2] & 15 : d[pos + i / 2] >> 4) : d[pos + i]);
      x += value;
      pos += bytes + (bytes & 1);
    }
  }
  return true;
}

}  // namespace

QImage DecodeBmpPhoto(const uchar* data, qint64 size, bool shrink, bool mirror, bool* damaged) {
  *damaged = true;
  TBmpLayout b;
  if (!ReadLayout(data, size, b)) return QImage();
  int w = int(b.w), h = int(b.h);
  const int step = shrink ? ShrinkStep(w, h) : 1;
  *damaged = false;
  QImage out(w, h, QImage::Format_RGB888);
  if (out.isNull()) return QImage();
  const TTarget target{w, h, step, mirror};
  if (b.compression == kRle8 || b.compression == kRle4) {
    if (!DecodeRunLength(data, size, b, target, out)) {
      *damaged = true;
      return QImage();
    }
  } else {
    DecodeUncompressed(data, b, target, out);
  }
  return out;
}
