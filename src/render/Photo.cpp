#include "Photo.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "Exif.h"
#include "dbuff.h"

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

// Reads through its own handle, so the decoder's position in the file stays where it was.
bool JpegComplete(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const qint64 size = file.size();
  if (uchar* map = file.map(0, size)) {
    const bool ok = JpegHasEnd(map, size);
    file.unmap(map);
    return ok;
  }
  const QByteArray all = file.readAll();
  return JpegHasEnd(reinterpret_cast<const uchar*>(all.constData()), all.size());
}

// The Exif orientation of a JPEG file, read through its own handle.
int JpegFileOrientation(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return 1;
  const qint64 size = file.size();
  if (uchar* map = file.map(0, size)) {
    const int o = JpegExifOrientation(map, size);
    file.unmap(map);
    return o;
  }
  const QByteArray all = file.readAll();
  return JpegExifOrientation(reinterpret_cast<const uchar*>(all.constData()), all.size());
}

}  // namespace

namespace {

// Everything that can be learned about a photo file before decoding it; an error when it is not
// one we accept. The reader is left ready to read the picture.
TPhotoStatus InspectPhotoFile(const QString& fileName, QFile& file, QImageReader& reader,
                              QByteArray& format) {
  TPhotoStatus status;
  auto refuse = [&status](TPhotoError error) {
    status.Error = error;
    return status;
  };
  if (!file.open(QIODevice::ReadOnly)) return refuse(TPhotoError::CannotOpen);
  if (file.size() == 0) return refuse(TPhotoError::Empty);
  reader.setDevice(&file);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  format = reader.format();
  if (format != "jpeg" && format != "bmp" && format != "png") return refuse(TPhotoError::NotAPhoto);
  // A JPEG's orientation is read by our own parser, which knows more layouts than the reader.
  if (format == "jpeg") reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!size.isValid()) return refuse(TPhotoError::NoSize);
  status.DeclaredSize = size;
  if (size.isEmpty()) return refuse(TPhotoError::ZeroSize);
  if (size.width() > kMaxPhotoSide || size.height() > kMaxPhotoSide ||
      qint64{size.width()} * size.height() > kMaxPhotoPixels)
    return refuse(TPhotoError::TooLarge);
  if (format == "jpeg" && !JpegComplete(fileName)) return refuse(TPhotoError::Damaged);
  // Qt refuses decoded images above its allocation limit; ours is the pixel limit above.
  const int neededMb = static_cast<int>(qint64{size.width()} * size.height() * 4 / (1 << 20)) + 1;
  if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < neededMb)
    QImageReader::setAllocationLimit(neededMb);
  return status;
}

// How many halvings a picture of this size needs, as the step between the source pixels kept.
int ShrinkStep(int& w, int& h) {
  int step = 1;
  while (w > kPhotoLimit || h > kPhotoLimit) {
    w = std::max(w / 2, 1);
    h = std::max(h / 2, 1);
    step *= 2;
  }
  return step;
}

struct TJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Decodes a JPEG scanline by scanline straight into the prepared picture, keeping only the
// pixels the halving keeps: no full-size picture is ever allocated. Returns a null picture when
// the file needs the general path (an unusual colour space, or a decoding error).
QImage DecodeJpegShrunk(const QByteArray& data, bool mirror) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<TJpegError*>(c->err)->jump, 1);
  };
  error.mgr.output_message = [](j_common_ptr) {};
  QImage out;
  std::vector<JSAMPLE> row;
  jpeg_create_decompress(&info);
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return QImage();
  }
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE &&
      info.jpeg_color_space != JCS_RGB) {
    jpeg_destroy_decompress(&info);
    return QImage();
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  const int step = ShrinkStep(w, h);
  out = QImage(w, h, QImage::Format_RGB888);
  if (out.isNull() || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return QImage();
  }
  row.resize(size_t(info.output_width) * 3);
  JSAMPROW rows[1] = {row.data()};
  for (int y = 0; y < h; ++y) {
    // Rows between the kept ones are decoded but not converted to colour.
    if (step > 1 && y > 0) jpeg_skip_scanlines(&info, JDIMENSION(step - 1));
    jpeg_read_scanlines(&info, rows, 1);
    uchar* dst = out.scanLine(y);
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

}  // namespace

TPhotoStatus DecodePhotoFile(const QString& fileName, QImage& image) {
  QFile file(fileName);
  QImageReader reader;
  QByteArray format;
  TPhotoStatus status = InspectPhotoFile(fileName, file, reader, format);
  if (!status.Ok()) return status;
  QImage decoded;
  if (!reader.read(&decoded) || decoded.isNull()) {
    status.Error = TPhotoError::Damaged;
    return status;
  }
  if (format == "jpeg") decoded = OrientImage(decoded, JpegFileOrientation(fileName));
  image = std::move(decoded);
  return status;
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

TPhotoStatus PreparePhoto(const QString& fileName, bool mirror, QImage& bitmap) {
  QFile file(fileName);
  QImageReader reader;
  QByteArray format;
  TPhotoStatus status = InspectPhotoFile(fileName, file, reader, format);
  if (!status.Ok()) return status;
  QImage prepared;
  int orientation = 1;
  // Most photos are JPEGs: those are decoded straight to their final size, which saves a
  // full-size picture and a pass over it, then turned upright (and mirrored after the turn).
  if (format == "jpeg") {
    // The reader has read the header already; it goes on from where it stopped.
    const qint64 readerPos = file.pos();
    file.seek(0);
    const QByteArray data = file.readAll();
    file.seek(readerPos);
    orientation = JpegExifOrientation(reinterpret_cast<const uchar*>(data.constData()), data.size());
    prepared = DecodeJpegShrunk(data, mirror && orientation == 1);
    // Mirroring after the turn is one more of the eight orientations: 1 and 2, 3 and 4, 5 and
    // 6, 7 and 8 are each other mirrored.
    if (!prepared.isNull() && orientation != 1)
      prepared = OrientImage(prepared, mirror ? ((orientation - 1) ^ 1) + 1 : orientation);
  }
  if (prepared.isNull()) {
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
      status.Error = TPhotoError::Damaged;
      return status;
    }
    prepared = ShrinkAndMirror(OrientImage(decoded, orientation), mirror);
  }
  if (prepared.isNull()) {
    status.Error = TPhotoError::OutOfMemory;
    return status;
  }
  bitmap = std::move(prepared);
  return status;
}

void LoadPhotoIntoLayers(const QImage& bitmap, TBuffor_Rysowania& photo,
                         TBuffor_Rysowania& selection, TBuffor_Rysowania& tint,
                         TBuffor_Rysowania& paintArea, TBuffor_Rysowania& paint,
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
