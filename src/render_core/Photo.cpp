#include "Photo.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BmpDecode.h"
#include "ColourProfile.h"
#include "Exif.h"
#include "HeifDecode.h"
#include "JpegError.h"
#include "PhotoHeader.h"
#include "PhotoShrink.h"
#include "PngDecode.h"
#include "TiffDecode.h"
#include "TiledLayer.h"
#include "WebpDecode.h"

namespace {

// Walks the JPEG's segments and entropy-coded data up to the end-of-image marker. A file cut
// short has none: the decoder would then quietly fill the missing part with grey.
bool JpegHasEnd(const uchar* data, qint64 size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  qint64 pos = 2;
  while (pos < size) {
    if (data[pos] != 0xFF) return false;
    while (pos < size && data[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= size) return false;
    const uchar code = data[pos++];
    if (code == 0xD9) return true;
    if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) continue;
    if (pos + 2 > size) return false;
    const int length = (data[pos] << 8) | data[pos + 1];
    if (length < 2 || pos + length > size) return false;
    pos += length;
    if (code != 0xDA) continue;
    // Entropy-coded data: 0xFF is followed by 0x00 (a stuffed byte) or a restart marker.
    for (;;) {
      const void* ff = std::memchr(data + pos, 0xFF, static_cast<size_t>(size - pos));
      if (!ff) return false;
      pos = static_cast<const uchar*>(ff) - data;
      if (pos + 1 >= size) return false;
      const uchar next = data[pos + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        pos += 2;
        continue;
      }
      break;  // a real marker: back to the segment walk
    }
  }
  return false;
}

}  // namespace

namespace {

// Opens a photo for reading: only a regular file (or a resource) is read, so a FIFO, device or
// folder is refused without blocking. The bytes are mapped where possible.
class TPhotoFileBytes {
 public:
  TPhotoError Open(const QString& fileName) {
    if (!fileName.startsWith(u':') && !fileName.startsWith(QStringLiteral("qrc:"))) {
      const QByteArray name = QFile::encodeName(fileName);
      if (name.isEmpty()) return TPhotoError::CannotOpen;
      // O_NONBLOCK: a FIFO without a writer would otherwise block the open forever.
      const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return TPhotoError::CannotOpen;
      struct stat st {};
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TPhotoError::NotAFile;
      }
      if (!file_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return TPhotoError::CannotOpen;
      }
    } else {
      file_.setFileName(fileName);
      if (!file_.open(QIODevice::ReadOnly)) return TPhotoError::CannotOpen;
    }
    const qint64 size = file_.size();
    if (size == 0) return TPhotoError::None;
    if (uchar* map = file_.map(0, size)) {
      bytes_ = QByteArray::fromRawData(reinterpret_cast<const char*>(map), qsizetype(size));
    } else {
      bytes_ = file_.readAll();
      if (bytes_.size() != size) return TPhotoError::CannotOpen;
    }
    return TPhotoError::None;
  }
  const QByteArray& Bytes() const { return bytes_; }

 private:
  QFile file_;
  QByteArray bytes_;  // may point into file_'s mapping, so it goes first
};

// The header check, and for a JPEG that its data runs to the end-of-image marker.
TPhotoStatus InspectPhotoBytes(const QByteArray& bytes, TPhotoFormat& format) {
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  TPhotoStatus status = ReadPhotoHeader(data, bytes.size(), format);
  if (status.Ok() && format == TPhotoFormat::Jpeg && !JpegHasEnd(data, bytes.size()))
    status.Error = TPhotoError::Damaged;
  return status;
}

// Decodes with Qt's reader once the header check has passed. Its allocation limit is left as it
// is (it holds for every reader in the process): a picture that would exceed it is refused here
// as OutOfMemory, from the checked size and the bytes a pixel the reader will use, before any
// reading. A PNG reaches the reader without its text and other ancillary chunks, which the reader
// would otherwise inflate in full.
QImage ReadWithQt(const QByteArray& bytes, TPhotoFormat format, QSize size, bool autoTransform,
                  TPhotoError& error) {
  const bool png = format == TPhotoFormat::Png;
  const bool wide = png && bytes.size() > 24 && bytes[24] == 16;  // sixteen bits a channel
  const qint64 limit = QImageReader::allocationLimit();
  if (limit > 0 && qint64{size.width()} * size.height() * (wide ? 8 : 4) > (limit << 20)) {
    error = TPhotoError::OutOfMemory;
    return QImage();
  }
  QBuffer buffer;
  buffer.setData(png ? PngWithoutAncillaryChunks(bytes, true) : bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  const char* name = format == TPhotoFormat::Jpeg ? "jpeg" : png ? "png" : "bmp";
  QImageReader reader(&buffer, name);
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(autoTransform);
  QImage decoded;
  if (!reader.read(&decoded)) {
    error = TPhotoError::Damaged;
    return QImage();
  }
  return decoded;
}

// A progressive JPEG may split its data into any number of scans, each a pass over the whole
// picture; real files have a dozen or so.
constexpr int kMaxJpegScans = 256;

// Decodes a JPEG scanline by scanline straight into the prepared picture, keeping only the
// pixels the halving keeps: no full-size picture is ever allocated. Returns a null picture when
// the file needs the general path (an unusual colour space) or, with *damaged set, when the
// decoder gave up on the data. Without shrink, the whole picture at its own size. A CMYK (or
// YCCK) JPEG is brought to sRGB here, through its own profile or the standard one: *cmyk is
// then Converted, or Ignored when the file's own profile could not be used; for other JPEGs it
// stays None, and the pixels are as the file stores them.
QImage DecodeJpegShrunk(const QByteArray& data, bool mirror, bool* damaged, bool shrink = true,
                        TProfileUse* cmyk = nullptr) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = JumpingJpegErrors(error);
  error.Mgr.output_message = [](j_common_ptr) {};
  QImage out;
  std::vector<JSAMPLE> row, kept;
  TCmykToSrgb inks;
  if (cmyk) *cmyk = TProfileUse::None;
  jpeg_create_decompress(&info);
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    *damaged = true;
    return QImage();
  }
  jpeg_progress_mgr progress{};
  progress.progress_monitor = [](j_common_ptr c) {
    if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxJpegScans)
      JumpOnJpegError(c);
  };
  info.progress = &progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  const bool fourInks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE &&
      info.jpeg_color_space != JCS_RGB && !fourInks) {
    jpeg_destroy_decompress(&info);
    return QImage();
  }
  const int channels = fourInks ? 4 : 3;
  if (fourInks) {
    // Adobe's programs, which write the marker, store the inks inverted (255 for none).
    const TProfileUse use = inks.Build(
        JpegIccProfile(reinterpret_cast<const uchar*>(data.constData()), data.size()),
        info.saw_Adobe_marker);
    if (cmyk) *cmyk = use == TProfileUse::None ? TProfileUse::Converted : use;
  }
  info.out_color_space = fourInks ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  const int step = shrink ? ShrinkStep(w, h) : 1;
  out = QImage(w, h, QImage::Format_RGB888);
  if (out.isNull() || info.output_components != channels) {
    jpeg_destroy_decompress(&info);
    return QImage();
  }
  row.resize(size_t(info.output_width) * size_t(channels));
  if (fourInks) kept.resize(size_t(w) * 4);
  JSAMPROW rows[1] = {row.data()};
  for (int y = 0; y < h; ++y) {
    // Rows between the kept ones are decoded but not converted to colour.
    if (step > 1 && y > 0) jpeg_skip_scanlines(&info, JDIMENSION(step - 1));
    jpeg_read_scanlines(&info, rows, 1);
    uchar* dst = out.scanLine(y);
    if (fourInks) {
      for (int x = 0; x < w; ++x)
        std::memcpy(&kept[size_t(x) * 4], row.data() + 4 * size_t(mirror ? w - 1 - x : x) * step, 4);
      inks.Convert(kept.data(), dst, w);
      continue;
    }
    if (step == 1 && !mirror) {
      std::memcpy(dst, row.data(), size_t(w) * 3);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const JSAMPLE* p = row.data() + 3 * size_t(mirror ? w - 1 - x : x) * step;
      dst[3 * x] = p[0];
      dst[3 * x + 1] = p[1];
      dst[3 * x + 2] = p[2];
    }
  }
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

// Reads the PNG from memory. Past the image rows, a file that lacks only the final checksum
// gets the end chunk's, as Qt's reader does, so both accept the same files.
struct TPngSource {
  const uchar* data;
  size_t size;
  size_t pos;
  bool afterRows;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t length) {
  auto* src = static_cast<TPngSource*>(png_get_io_ptr(png));
  const size_t left = src->size - src->pos;
  if (src->afterRows && left < 4 && length == 4) {
    static const uchar kEndCrc[4] = {0xAE, 0x42, 0x60, 0x82};
    std::memcpy(out, kEndCrc, 4);
    src->pos = src->size;
    return;
  }
  if (length > left) png_error(png, "Read Error");
  std::memcpy(out, src->data + src->pos, length);
  src->pos += length;
}

// The colour of each stored value of a palette or grey picture of up to eight bits, as Qt's
// reader gives it: grey levels spread over 0..255, a palette index past the palette taking entry
// 0 (white for a one-bit palette with one colour), and the grey level that tRNS makes transparent
// stored as black.
// False when a palette picture has no palette.
bool PngColourTable(png_structp png, png_infop info, uchar table[256][3]) {
  const int depth = png_get_bit_depth(png, info);
  const int levels = 1 << depth;
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    if (count <= 0) return false;
    for (int i = 0; i < 256; ++i) {
      const int e = i < count ? i : depth == 1 ? -1 : 0;
      table[i][0] = e < 0 ? 255 : palette[e].red;
      table[i][1] = e < 0 ? 255 : palette[e].green;
      table[i][2] = e < 0 ? 255 : palette[e].blue;
    }
    return true;
  }
  for (int i = 0; i < 256; ++i) {
    const int c = i < levels ? i * 255 / (levels - 1) : 0;
    table[i][0] = table[i][1] = table[i][2] = static_cast<uchar>(c);
  }
  png_bytep alpha = nullptr;
  int count = 0;
  png_color_16p key = nullptr;
  if (depth > 1 && png_get_tRNS(png, info, &alpha, &count, &key) && key && key->gray < levels)
    table[key->gray][0] = table[key->gray][1] = table[key->gray][2] = 0;
  return true;
}

enum class TPngRead : uint8_t { Done, General, Damaged, OutOfMemory };

// Decodes the rows after the header has been read, keeping the pixels the halving keeps. out and
// row live in the caller, so the jump back from libpng skips no destructor.
TPngRead ReadPngRows(png_structp png, png_infop info, png_infop endInfo, TPngSource& src,
                     bool shrink, bool mirror, QImage& out, std::vector<uchar>& row) {
  if (setjmp(png_jmpbuf(png))) return TPngRead::Damaged;
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  // Interlaced passes and an Exif orientation go the general way; so does sixteen-bit colour
  // with a transparent key, which Qt's reader lays out in its own way.
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
      png_get_valid(png, info, PNG_INFO_eXIf) ||
      (type == PNG_COLOR_TYPE_RGB && depth == 16 && png_get_valid(png, info, PNG_INFO_tRNS)))
    return TPngRead::General;
  // Palette and low-depth grey: one byte a pixel, coloured by a table. Other types: 8-bit RGB,
  // sixteen bits rounded to eight, alpha dropped with the stored colour kept, no gamma.
  const bool indexed =
      type == PNG_COLOR_TYPE_PALETTE || (type == PNG_COLOR_TYPE_GRAY && depth <= 8);
  uchar table[256][3];
  if (indexed) {
    if (!PngColourTable(png, info, table)) return TPngRead::General;
    png_set_packing(png);
  } else {
    png_set_scale_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
  }
  png_read_update_info(png, info);
  const int width = static_cast<int>(png_get_image_width(png, info));
  const int height = static_cast<int>(png_get_image_height(png, info));
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != size_t(width) * (indexed ? 1 : 3)) return TPngRead::General;
  int w = width, h = height;
  const int step = shrink ? ShrinkStep(w, h) : 1;
  out = QImage(w, h, QImage::Format_RGB888);
  if (out.isNull()) return TPngRead::OutOfMemory;
  row.resize(rowBytes);
  for (int y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    if (y % step != 0 || y / step >= h) continue;
    uchar* dst = out.scanLine(y / step);
    for (int x = 0; x < w; ++x) {
      const size_t at = size_t(mirror ? w - 1 - x : x) * step;
      const uchar* p = indexed ? table[row[at]] : row.data() + 3 * at;
      dst[3 * x] = p[0];
      dst[3 * x + 1] = p[1];
      dst[3 * x + 2] = p[2];
    }
  }
  src.afterRows = true;
  png_read_end(png, endInfo);
  return TPngRead::Done;
}

// Decodes a PNG row by row straight into the prepared picture (with shrink; otherwise at full
// size): only one source row is held, and chunks the picture does not need are skipped unread.
// Each kept pixel has the colour Qt's reader gives it. Returns a null picture when the file needs
// the general path or, with *error set, when the decoder gave up on the data or the picture could
// not be allocated.
QImage DecodePngShrunk(const QByteArray& data, bool shrink, bool mirror, TPhotoError* error) {
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
      [](png_structp, png_const_charp) {});
  if (!png) return QImage();
  png_infop info = png_create_info_struct(png);
  png_infop endInfo = png_create_info_struct(png);
  QImage out;
  std::vector<uchar> row;
  TPngRead result = TPngRead::General;
  if (info && endInfo) {
    LimitPngChunks(png, true);
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
    // As Qt's reader: accept streams that declare too small a window.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
    TPngSource src{reinterpret_cast<const uchar*>(data.constData()), size_t(data.size()), 0,
                   false};
    png_set_read_fn(png, &src, ReadPngBytes);
    result = ReadPngRows(png, info, endInfo, src, shrink, mirror, out, row);
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
  *error = result == TPngRead::Damaged       ? TPhotoError::Damaged
           : result == TPngRead::OutOfMemory ? TPhotoError::OutOfMemory
                                             : TPhotoError::None;
  return result == TPngRead::Done ? out : QImage();
}

// A PNG or BMP through our own decoders, shrunk or at full size; null when a PNG needs the general path
// or, with *error set, when the file cannot be decoded.
QImage DecodeOwn(const QByteArray& bytes, TPhotoFormat format, bool shrink, bool mirror,
                 TPhotoError* error) {
  *error = TPhotoError::None;
  if (format == TPhotoFormat::Png) return DecodePngShrunk(bytes, shrink, mirror, error);
  if (format != TPhotoFormat::Bmp) return QImage();
  bool damaged = false;
  QImage out = DecodeBmpPhoto(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(),
                              shrink, mirror, &damaged);
  if (out.isNull()) *error = damaged ? TPhotoError::Damaged : TPhotoError::OutOfMemory;
  return out;
}

bool DecodedByLibrary(TPhotoFormat format) {
  return format == TPhotoFormat::Heif || format == TPhotoFormat::Webp ||
         format == TPhotoFormat::Tiff;
}

// Mirroring after the turn gives another Exif orientation value: the values pair up as mirror
// images (1 with 2, 3 with 4, 5 with 6, 7 with 8), so flipping the lowest bit of value - 1 adds
// the mirror.
int MirroredOrientation(int orientation) { return ((orientation - 1) ^ 1) + 1; }

// HEIF, AVIF, WebP and TIFF: decoded whole by their libraries, then (with shrink) halved to the
// prepared size before the turn, the mirror folded into the turn. The result is 24-bit; the
// file's colour profile goes to *iccProfile.
QImage DecodeByLibrary(const QByteArray& bytes, TPhotoFormat format, bool shrink, bool mirror,
                       QByteArray* iccProfile, TPhotoError* error) {
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  TDecodedPhoto decoded = format == TPhotoFormat::Heif   ? DecodeHeifPhoto(data, bytes.size())
                          : format == TPhotoFormat::Webp ? DecodeWebpPhoto(data, bytes.size())
                                                         : DecodeTiffPhoto(data, bytes.size());
  *error = decoded.Error;
  if (decoded.Error != TPhotoError::None) return QImage();
  *iccProfile = std::move(decoded.IccProfile);
  const int orientation = decoded.Orientation;
  QImage out = shrink ? ShrinkAndMirror(decoded.Picture, mirror && orientation == 1)
                      : decoded.Picture.format() == QImage::Format_RGB888
                          ? decoded.Picture
                          : decoded.Picture.convertToFormat(QImage::Format_RGB888);
  decoded.Picture = QImage();  // the full-size picture goes before the turn allocates
  if (!out.isNull() && orientation != 1)
    out = OrientImage(out, mirror && shrink ? MirroredOrientation(orientation) : orientation);
  if (out.isNull()) *error = TPhotoError::OutOfMemory;
  return out;
}

// The colour profile a JPEG or PNG carries; the other formats' come from their decoders.
QByteArray EmbeddedProfile(const QByteArray& bytes, TPhotoFormat format) {
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  if (format == TPhotoFormat::Jpeg) return JpegIccProfile(data, bytes.size());
  if (format == TPhotoFormat::Png) return PngIccProfile(data, bytes.size());
  return {};
}

// Brings the picture to sRGB through the file's profile, noting in status when the profile
// could not be used.
void ApplyProfile(QImage& picture, const QByteArray& iccProfile, TPhotoStatus& status) {
  if (ConvertToSrgb(picture, iccProfile) == TProfileUse::Ignored) status.ProfileIgnored = true;
}

}  // namespace

TPhotoStatus DecodePhotoBytes(const QByteArray& bytes, QImage& image) {
  TPhotoFormat format;
  TPhotoStatus status = InspectPhotoBytes(bytes, format);
  if (!status.Ok()) return status;
  if (DecodedByLibrary(format)) {
    QByteArray profile;
    QImage decoded = DecodeByLibrary(bytes, format, false, false, &profile, &status.Error);
    if (!status.Ok()) return status;
    ApplyProfile(decoded, profile, status);
    image = std::move(decoded);
    return status;
  }
  // A JPEG's orientation is read by our own parser, which knows more layouts than the reader.
  const bool jpeg = format == TPhotoFormat::Jpeg;
  QImage decoded;
  TProfileUse cmyk = TProfileUse::None;
  if (jpeg) {
    // Straight into a 24-bit picture, with no allocation limit but the size checks'.
    bool damaged = false;
    decoded = DecodeJpegShrunk(bytes, false, &damaged, false, &cmyk);
    if (damaged) {
      status.Error = TPhotoError::Damaged;
      return status;
    }
  } else {
    decoded = DecodeOwn(bytes, format, false, false, &status.Error);
    if (!status.Ok()) return status;
  }
  if (decoded.isNull()) {
    decoded = ReadWithQt(bytes, format, status.DeclaredSize, !jpeg, status.Error);
    if (!status.Ok()) return status;
  }
  if (jpeg)
    decoded = OrientImage(decoded, JpegExifOrientation(
                                       reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()));
  if (cmyk == TProfileUse::None)
    ApplyProfile(decoded, EmbeddedProfile(bytes, format), status);
  else
    status.ProfileIgnored = cmyk == TProfileUse::Ignored;  // converted from CMYK already
  image = std::move(decoded);
  return status;
}

TPhotoStatus DecodePhotoFile(const QString& fileName, QImage& image) {
  TPhotoFileBytes file;
  if (const TPhotoError error = file.Open(fileName); error != TPhotoError::None)
    return TPhotoStatus{error, QSize()};
  return DecodePhotoBytes(file.Bytes(), image);
}

QImage ShrinkAndMirror(const QImage& decoded, bool mirror) {
  int w = decoded.width(), h = decoded.height();
  if (w <= 0 || h <= 0) return QImage();
  // Halving n times, each target pixel taking source pixel (2x, 2y), is one pass that takes
  // pixel (x * 2^n, y * 2^n).
  const int step = ShrinkStep(w, h);
  const QImage::Format f = decoded.format();
  if (step == 1 && !mirror) {
    return f == QImage::Format_RGB888 ? decoded : decoded.convertToFormat(QImage::Format_RGB888);
  }
  const bool words = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32;
  QImage source = decoded;
  if (!words && f != QImage::Format_RGB888) source = decoded.convertToFormat(QImage::Format_RGB32);
  const bool fromWords = source.format() != QImage::Format_RGB888;

  QImage out(w, h, QImage::Format_RGB888);
  if (out.isNull()) return out;
  for (int y = 0; y < h; ++y) {
    const uchar* srcLine = source.constScanLine(y * step);
    uchar* dst = out.scanLine(y);
    if (fromWords) {
      const QRgb* src = reinterpret_cast<const QRgb*>(srcLine);
      for (int x = 0; x < w; ++x) {
        const QRgb p = src[(mirror ? w - 1 - x : x) * step];
        dst[3 * x] = static_cast<uchar>(p >> 16);
        dst[3 * x + 1] = static_cast<uchar>(p >> 8);
        dst[3 * x + 2] = static_cast<uchar>(p);
      }
    } else {
      for (int x = 0; x < w; ++x) {
        const uchar* p = srcLine + 3 * (mirror ? w - 1 - x : x) * step;
        dst[3 * x] = p[0];
        dst[3 * x + 1] = p[1];
        dst[3 * x + 2] = p[2];
      }
    }
  }
  return out;
}

namespace {

// The general path: the whole picture decoded by Qt's reader, turned upright, then shrunk.
TPhotoStatus PrepareWithQt(const QByteArray& bytes, TPhotoFormat format, int orientation,
                           bool mirror, TPhotoStatus status, QImage& bitmap) {
  const QImage decoded = ReadWithQt(bytes, format, status.DeclaredSize,
                                    format != TPhotoFormat::Jpeg, status.Error);
  if (!status.Ok()) return status;
  QImage prepared = ShrinkAndMirror(OrientImage(decoded, orientation), mirror);
  if (prepared.isNull()) {
    status.Error = TPhotoError::OutOfMemory;
    return status;
  }
  ApplyProfile(prepared, EmbeddedProfile(bytes, format), status);
  bitmap = std::move(prepared);
  return status;
}

}  // namespace

TPhotoStatus PreparePhotoBytes(const QByteArray& bytes, bool mirror, QImage& bitmap) {
  TPhotoFormat format;
  TPhotoStatus status = InspectPhotoBytes(bytes, format);
  if (!status.Ok()) return status;
  QImage prepared;
  int orientation = 1;
  TProfileUse cmyk = TProfileUse::None;
  // Most photos are JPEGs: those are decoded straight to their final size, which saves a
  // full-size picture and a pass over it, then turned upright (and mirrored after the turn).
  // PNGs and BMPs are decoded the same way, row by row.
  if (format == TPhotoFormat::Jpeg) {
    orientation =
        JpegExifOrientation(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    bool damaged = false;
    prepared = DecodeJpegShrunk(bytes, mirror && orientation == 1, &damaged, true, &cmyk);
    if (damaged) {
      status.Error = TPhotoError::Damaged;
      return status;
    }
    if (!prepared.isNull() && orientation != 1)
      prepared = OrientImage(prepared, mirror ? MirroredOrientation(orientation) : orientation);
  } else if (DecodedByLibrary(format)) {
    QByteArray profile;
    prepared = DecodeByLibrary(bytes, format, true, mirror, &profile, &status.Error);
    if (!status.Ok()) return status;
    ApplyProfile(prepared, profile, status);
    bitmap = std::move(prepared);
    return status;
  } else {
    prepared = DecodeOwn(bytes, format, true, mirror, &status.Error);
    if (!status.Ok()) return status;
  }
  if (prepared.isNull()) return PrepareWithQt(bytes, format, orientation, mirror, status, bitmap);
  // The colour profile is applied to the prepared picture: a quarter of the pixels of a photo
  // that was halved, and the same result as converting before the halving, which keeps pixels.
  // A CMYK JPEG was brought to sRGB as it was decoded.
  if (cmyk == TProfileUse::None)
    ApplyProfile(prepared, EmbeddedProfile(bytes, format), status);
  else
    status.ProfileIgnored = cmyk == TProfileUse::Ignored;
  bitmap = std::move(prepared);
  return status;
}

TPhotoStatus PreparePhotoBytesWithQt(const QByteArray& bytes, bool mirror, QImage& bitmap) {
  TPhotoFormat format;
  const TPhotoStatus status = InspectPhotoBytes(bytes, format);
  if (!status.Ok()) return status;
  // The newer formats have their libraries' path alone.
  if (DecodedByLibrary(format)) return PreparePhotoBytes(bytes, mirror, bitmap);
  const int orientation =
      format == TPhotoFormat::Jpeg
          ? JpegExifOrientation(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size())
          : 1;
  return PrepareWithQt(bytes, format, orientation, mirror, status, bitmap);
}

TPhotoStatus PreparePhoto(const QString& fileName, bool mirror, QImage& bitmap) {
  TPhotoFileBytes file;
  if (const TPhotoError error = file.Open(fileName); error != TPhotoError::None)
    return TPhotoStatus{error, QSize()};
  return PreparePhotoBytes(file.Bytes(), mirror, bitmap);
}

QSize UprightSourceSize(QSize declared, QSize prepared) {
  for (const QSize candidate : {declared, declared.transposed()}) {
    int w = candidate.width(), h = candidate.height();
    if (w < 1 || h < 1) continue;
    ShrinkStep(w, h);
    if (QSize(w, h) == prepared) return candidate;
  }
  return {};
}

int TPhotoSource::Step() const {
  int w = Size.width(), h = Size.height();
  return Size.isValid() ? ShrinkStep(w, h) : 1;
}

QSize TPhotoSource::PreparedSize() const {
  int w = Size.width(), h = Size.height();
  if (!Size.isValid()) return {};
  ShrinkStep(w, h);
  return {w, h};
}

TPhotoStatus PreparePhotoKeepingSource(const QString& fileName, bool mirror, QImage& bitmap,
                                       TPhotoSource& source) {
  TPhotoFileBytes file;
  if (const TPhotoError error = file.Open(fileName); error != TPhotoError::None)
    return TPhotoStatus{error, QSize()};
  QImage prepared;
  const TPhotoStatus status = PreparePhotoBytes(file.Bytes(), mirror, prepared);
  if (!status.Ok()) return status;
  // The mapping goes with the file: the source keeps a copy of its own.
  source.Bytes = QByteArray(file.Bytes().constData(), file.Bytes().size());
  source.Mirrored = mirror;
  source.Size = UprightSourceSize(status.DeclaredSize, prepared.size());
  if (!source.Size.isValid()) source = TPhotoSource();
  bitmap = std::move(prepared);
  return status;
}

TPhotoStatus DecodePhotoSource(const TPhotoSource& source, QImage& picture) {
  QImage decoded;
  TPhotoStatus status = DecodePhotoBytes(source.Bytes, decoded);
  if (!status.Ok()) return status;
  if (decoded.size() != source.Size) return TPhotoStatus{TPhotoError::Damaged, status.DeclaredSize};
  if (decoded.format() != QImage::Format_RGB888) decoded.convertTo(QImage::Format_RGB888);
  if (decoded.isNull()) return TPhotoStatus{TPhotoError::OutOfMemory, status.DeclaredSize};
  if (source.Mirrored) decoded.mirror(true, false);
  picture = std::move(decoded);
  return status;
}

void LoadPhotoIntoLayers(const QImage& bitmap, TTiledLayer& photo,
                         TTiledLayer& selection, TTiledLayer& tint,
                         TTiledLayer& paintArea, TTiledLayer& paint,
                         uint32_t tintColor) {
  selection.Fill(0);
  selection.UploadTiles(false);
  photo.LoadFromBitmap(bitmap);
  photo.InvertAlphaFrom(selection);
  photo.UploadTiles(false);
  tint.Fill(tintColor);
  tint.UploadTiles(false);
  paintArea.Fill(0);
  paintArea.UploadTiles(false);
  paint.Fill(0);
  paint.UploadTiles(false);
}
