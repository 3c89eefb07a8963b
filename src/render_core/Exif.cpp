#include "Exif.h"

#include <algorithm>
#include <cstring>

namespace {

// Bounds-checked reads from a TIFF structure in its own byte order.
class TiffReader {
 public:
  TiffReader(const uchar* data, qint64 size, bool little) : d_(data), n_(size), le_(little) {}
  bool U16(qint64 at, quint32& v) const {
    if (at < 0 || at + 2 > n_) return false;
    v = le_ ? d_[at] | d_[at + 1] << 8 : d_[at] << 8 | d_[at + 1];
    return true;
  }
  bool U32(qint64 at, quint32& v) const {
    quint32 a = 0, b = 0;
    if (!U16(at, a) || !U16(at + 2, b)) return false;
    v = le_ ? a | b << 16 : a << 16 | b;
    return true;
  }

 private:
  const uchar* d_;
  qint64 n_;
  bool le_;
};

constexpr quint32 kOrientationTag = 0x0112;
constexpr quint32 kTypeShort = 3, kTypeLong = 4;

// The orientation in a TIFF header and its first directory; 0 when there is none.
int TiffOrientation(const uchar* tiff, qint64 size) {
  if (size < 8) return 0;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    little = false;
  else
    return 0;
  const TiffReader r(tiff, size, little);
  quint32 magic = 0, ifd = 0, count = 0;
  if (!r.U16(2, magic) || magic != 42 || !r.U32(4, ifd) || !r.U16(ifd, count)) return 0;
  for (quint32 i = 0; i < count; ++i) {
    const qint64 entry = qint64{ifd} + 2 + 12 * qint64{i};
    quint32 tag = 0, type = 0, n = 0, value = 0;
    if (!r.U16(entry, tag) || !r.U16(entry + 2, type) || !r.U32(entry + 4, n)) return 0;
    if (tag != kOrientationTag) continue;
    // One value, held in the entry itself.
    if (n != 1) return 0;
    if (type == kTypeShort) {
      if (!r.U16(entry + 8, value)) return 0;
    } else if (type == kTypeLong) {
      if (!r.U32(entry + 8, value)) return 0;
    } else {
      return 0;
    }
    return value >= 1 && value <= 8 ? int(value) : 0;
  }
  return 0;
}

}  // namespace

int JpegExifOrientation(const uchar* data, qint64 size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
  qint64 pos = 2;
  while (pos + 4 <= size) {
    if (data[pos] != 0xFF) return 1;
    const uchar code = data[pos + 1];
    if (code == 0xFF) {  // fill byte before a marker
      ++pos;
      continue;
    }
    pos += 2;
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) continue;  // markers without a length
    if (code == 0xDA || code == 0xD9) return 1;                     // image data: no more headers
    const qint64 length = qint64{data[pos]} << 8 | data[pos + 1];
    if (length < 2 || pos + length > size) return 1;
    // APP1: "Exif", two zero bytes, then a TIFF structure.
    static constexpr char kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (code == 0xE1 && length >= 2 + 6 && std::memcmp(data + pos + 2, kExif, 6) == 0) {
      if (const int o = TiffOrientation(data + pos + 8, length - 8)) return o;
    }
    pos += length;
  }
  return 1;
}

int ExifOrientation(const uchar* data, qint64 size) {
  if (!data) return 1;
  if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
    data += 6;
    size -= 6;
  }
  const int o = TiffOrientation(data, size);
  return o ? o : 1;
}

QImage OrientImage(const QImage& image, int orientation) {
  if (orientation < 2 || orientation > 8 || image.isNull()) return image;
  if (image.depth() != 24 && image.depth() != 32) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return rgb.isNull() ? rgb : OrientImage(rgb, orientation);
  }
  const int w = image.width(), h = image.height();
  const bool across = orientation >= 5;  // width and height trade places
  QImage out(across ? h : w, across ? w : h, image.format());
  if (out.isNull()) return out;
  const qsizetype px = image.depth() / 8, line = image.bytesPerLine();
  const uchar* const first = image.constScanLine(0);
  const uchar* const last = image.constScanLine(h - 1);
  // Each row of the result is a straight walk through the source: along a row for the
  // mirrors and the half turn, down or up a column for the others. The walk goes in tiles, so a
  // column walk touches few memory pages at a time.
  const auto rowStart = [&](int y, qsizetype& step) -> const uchar* {
    switch (orientation) {
      case 2: step = -px; return image.constScanLine(y) + (w - 1) * px;
      case 3: step = -px; return image.constScanLine(h - 1 - y) + (w - 1) * px;
      case 4: step = px; return image.constScanLine(h - 1 - y);
      case 5: step = line; return first + y * px;
      case 6: step = -line; return last + y * px;
      case 7: step = -line; return last + (w - 1 - y) * px;
      default: step = line; return first + (w - 1 - y) * px;  // 8
    }
  };
  constexpr int kTile = 64;
  const int outW = out.width(), outH = out.height();
  for (int y0 = 0; y0 < outH; y0 += kTile)
    for (int x0 = 0; x0 < outW; x0 += kTile)
      for (int y = y0; y < std::min(y0 + kTile, outH); ++y) {
        qsizetype step = 0;
        const uchar* src = rowStart(y, step) + x0 * step;
        uchar* dst = out.scanLine(y) + x0 * px;
        const int n = std::min(kTile, outW - x0);
        if (px == 3) {
          for (int x = 0; x < n; ++x, src += step, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
          }
        } else {
          for (int x = 0; x < n; ++x, src += step, dst += 4) std::memcpy(dst, src, 4);
        }
      }
  return out;
}
