#include "PhotoHeader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "HeifDecode.h"
#include "TiffDecode.h"
#include "WebpDecode.h"

namespace {

quint32 Be32(const uchar* p) {
  return (quint32{p[0]} << 24) | (quint32{p[1]} << 16) | (quint32{p[2]} << 8) | p[3];
}
quint32 Le32(const uchar* p) {
  return (quint32{p[3]} << 24) | (quint32{p[2]} << 16) | (quint32{p[1]} << 8) | p[0];
}
int Le16(const uchar* p) { return p[0] | (p[1] << 8); }

TPhotoStatus Refuse(TPhotoError error, QSize declared = QSize()) {
  return TPhotoStatus{error, declared};
}


// The size from the frame header. Segments are walked up to the first scan; a length that runs
// past the end of the file, or a file that ends before the scan, gives no size.
TPhotoStatus JpegHeader(const uchar* d, qint64 n) {
  qint64 pos = 2;
  qint64 w = -1, h = -1;
  bool arithmetic = false;
  while (pos < n) {
    if (d[pos] != 0xFF) return Refuse(TPhotoError::NoSize);
    while (pos < n && d[pos] == 0xFF) ++pos;
    if (pos >= n) break;
    const uchar code = d[pos++];
    if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) continue;
    if (code == 0xD9) break;
    if (pos + 2 > n) break;
    const int length = (d[pos] << 8) | d[pos + 1];
    if (length < 2 || pos + length > n) break;
    const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 &&
                       code != 0xCC;
    if (frame) {
      if (length < 8) break;
      h = (d[pos + 3] << 8) | d[pos + 4];
      w = (d[pos + 5] << 8) | d[pos + 6];
    }
    if (frame) arithmetic = code >= 0xC9;
    if (code == 0xDA) {
      if (w < 0) break;
      TPhotoStatus status = CheckPhotoSize(w, h);
      // Huffman coding spends at least one bit on every block of the most finely sampled
      // component; a few hundred bytes cannot hold a picture of millions of blocks, however the
      // decoder would fill them in (slowly, for a progressive file).
      const qint64 blocks = ((w + 7) / 8) * ((h + 7) / 8);
      if (status.Ok() && !arithmetic && (n - pos) * 8 < blocks) status.Error = TPhotoError::Damaged;
      return status;
    }
    pos += length;
  }
  return Refuse(TPhotoError::NoSize);
}

// Bits per pixel of a PNG colour type at a bit depth; 0 for combinations the format forbids.
int PngBitsPerPixel(int colourType, int depth) {
  switch (colourType) {
    case 0: return depth;
    case 2: return depth == 8 || depth == 16 ? 3 * depth : 0;
    case 3: return depth <= 8 ? depth : 0;
    case 4: return depth == 8 || depth == 16 ? 2 * depth : 0;
    case 6: return depth == 8 || depth == 16 ? 4 * depth : 0;
    default: return 0;
  }
}

// Deflate never packs more than 1032 bytes into one; a little margin on top.
constexpr qint64 kMaxDeflateRatio = 1100;

// The size from the IHDR chunk, which must come first. Every chunk's length must fit in the file
// (a text chunk claiming gigabytes would otherwise be allocated by the decoder), and the image
// data present must be able to inflate to the rows the header declares.
TPhotoStatus PngHeader(const uchar* d, qint64 n) {
  if (n < 8 + 8 + 13 + 4 || Be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0)
    return Refuse(TPhotoError::NoSize);
  const quint32 w = Be32(d + 16), h = Be32(d + 20);
  if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return Refuse(TPhotoError::NoSize);
  TPhotoStatus status = CheckPhotoSize(w, h);
  if (!status.Ok()) return status;
  const int bits = PngBitsPerPixel(d[25], d[24]);
  if (bits == 0) return Refuse(TPhotoError::Damaged, status.DeclaredSize);
  qint64 pos = 8, imageData = 0;
  bool end = false;
  while (!end && pos + 12 <= n) {
    const quint32 length = Be32(d + pos);
    if (length > 0x7FFFFFFFu || qint64{length} > n - pos - 12)
      return Refuse(TPhotoError::Damaged, status.DeclaredSize);
    if (std::memcmp(d + pos + 4, "IDAT", 4) == 0) imageData += length;
    end = std::memcmp(d + pos + 4, "IEND", 4) == 0;
    pos += 12 + qint64{length};
  }
  const qint64 rowBytes = (qint64{w} * bits + 7) / 8;
  if (imageData * kMaxDeflateRatio < rowBytes * h)
    return Refuse(TPhotoError::Damaged, status.DeclaredSize);
  return status;
}

// The size from the info header: the old 12-byte one or any of the later ones, whose height is
// negative for pictures stored top-down. Uncompressed pixels must all be in the file.
TPhotoStatus BmpHeader(const uchar* d, qint64 n) {
  if (n < 14 + 12) return Refuse(TPhotoError::NoSize);
  const quint32 infoSize = Le32(d + 14);
  qint64 w, h;
  int bits;
  quint32 compression = 0;
  if (infoSize == 12) {
    w = Le16(d + 18);
    h = Le16(d + 20);
    bits = Le16(d + 24);
  } else {
    if (infoSize < 40 || n < 14 + 40) return Refuse(TPhotoError::NoSize);
    const qint32 sw = qint32(Le32(d + 18)), sh = qint32(Le32(d + 22));
    if (sw < 0 || sh == INT32_MIN) return Refuse(TPhotoError::NoSize);
    w = sw;
    h = std::llabs(qint64{sh});
    bits = Le16(d + 28);
    compression = Le32(d + 30);
  }
  TPhotoStatus status = CheckPhotoSize(w, h);
  if (!status.Ok()) return status;
  // Uncompressed (0) and bit-field (3, 6) pictures store every row, padded to four bytes.
  if (compression == 0 || compression == 3 || compression == 6) {
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
      return Refuse(TPhotoError::Damaged, status.DeclaredSize);
    const qint64 rowBytes = ((w * bits + 31) / 32) * 4;
    const qint64 offset = Le32(d + 10);
    if (offset > n || rowBytes * h > n - offset)
      return Refuse(TPhotoError::Damaged, status.DeclaredSize);
  }
  return status;
}

}  // namespace

TPhotoStatus CheckPhotoSize(qint64 w, qint64 h) {
  if (w < 0 || h < 0) return Refuse(TPhotoError::NoSize);
  if (w > kMaxPhotoSide || h > kMaxPhotoSide || w * h > kMaxPhotoPixels)
    return Refuse(TPhotoError::TooLarge,
                  QSize(int(std::min<qint64>(w, INT32_MAX)), int(std::min<qint64>(h, INT32_MAX))));
  const QSize size(static_cast<int>(w), static_cast<int>(h));
  if (w == 0 || h == 0) return Refuse(TPhotoError::ZeroSize, size);
  return TPhotoStatus{TPhotoError::None, size};
}

TPhotoStatus ReadPhotoHeader(const uchar* data, qint64 size, TPhotoFormat& format) {
  format = TPhotoFormat::Unknown;
  if (size == 0) return Refuse(TPhotoError::Empty);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    format = TPhotoFormat::Jpeg;
    return JpegHeader(data, size);
  }
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
    format = TPhotoFormat::Png;
    return PngHeader(data, size);
  }
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    format = TPhotoFormat::Bmp;
    return BmpHeader(data, size);
  }
  if (LooksLikeHeif(data, size)) {
    format = TPhotoFormat::Heif;
    return HeifHeader(data, size);
  }
  if (LooksLikeWebp(data, size)) {
    format = TPhotoFormat::Webp;
    return WebpHeader(data, size);
  }
  if (LooksLikeTiff(data, size)) {
    format = TPhotoFormat::Tiff;
    return TiffHeader(data, size);
  }
  return Refuse(TPhotoError::NotAPhoto);
}
