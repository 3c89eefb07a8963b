#include "PictureFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QStorageInfo>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <png.h>

#include "ColourProfile.h"
#include "JpegError.h"

namespace {

bool FormatOfExtension(const QString& extension, TPictureFormat& format) {
  const QString e = extension.toLower();
  if (e == QLatin1String("jpg") || e == QLatin1String("jpeg")) {
    format = TPictureFormat::Jpeg;
  } else if (e == QLatin1String("png")) {
    format = TPictureFormat::Png;
  } else if (e == QLatin1String("bmp")) {
    format = TPictureFormat::Bmp;
  } else {
    return false;
  }
  return true;
}

// Starts the compression of a picture of the size with the saved pictures' settings, the sRGB
// profile written.
void StartJpeg(jpeg_compress_struct& info, QSize size) {
  info.image_width = JDIMENSION(size.width());
  info.image_height = JDIMENSION(size.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kJpegQuality, TRUE);
  // Colour at full resolution: the default halves it both ways, which blurs coloured edges.
  for (int c = 0; c < info.num_components; ++c)
    info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  // The picture's colours are sRGB, said so for programs that would otherwise guess.
  const QByteArray& profile = SrgbIccProfile();
  jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(profile.constData()),
                         unsigned(profile.size()));
}

QByteArray EncodeJpeg(const QImage& picture) {
  const QImage rgb = picture.format() == QImage::Format_RGB888
                         ? picture
                         : picture.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct info;
  TJpegError error;
  info.err = JumpingJpegErrors(error);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_create_compress(&info);
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return {};
  }
  jpeg_mem_dest(&info, &buffer, &size);
  StartJpeg(info, rgb.size());
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
  std::free(buffer);
  return bytes;
}

QByteArray EncodeWithQt(const QImage& picture, const char* format) {
  QByteArray bytes;
  // The PNG writer stores the picture's colour space as its profile chunk.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  return writer.write(picture) ? bytes : QByteArray();
}

void PutLe(QByteArray& b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(char(v >> (8 * i)));
}

constexpr quint32 kBmpHeaders = 14 + 124;

qint64 BmpRowBytes(int width) { return (qint64{width} * 3 + 3) / 4 * 4; }

// The headers of a 24-bit BMP with the 124-byte info header, whose colour space field says sRGB:
// the one header that can, and one every current reader knows. Rows follow bottom-up, padded to
// four bytes. Empty when the file would exceed what the format's sizes hold.
QByteArray BmpHeaders(int width, int height) {
  const qint64 pixelBytes = BmpRowBytes(width) * height;
  if (kBmpHeaders + pixelBytes > 0x7FFFFFFF) return {};
  QByteArray b;
  b.reserve(kBmpHeaders);
  b.append("BM", 2);
  PutLe(b, quint32(kBmpHeaders + pixelBytes), 4);
  PutLe(b, 0, 4);
  PutLe(b, kBmpHeaders, 4);
  PutLe(b, 124, 4);
  PutLe(b, quint32(width), 4);
  PutLe(b, quint32(height), 4);
  PutLe(b, 1, 2);                    // planes
  PutLe(b, 24, 2);                   // bits a pixel
  PutLe(b, 0, 4);                    // no compression
  PutLe(b, quint32(pixelBytes), 4);
  PutLe(b, 2835, 4);                 // 72 dots an inch, as metres
  PutLe(b, 2835, 4);
  PutLe(b, 0, 4);                    // no palette
  PutLe(b, 0, 4);
  for (int i = 0; i < 4; ++i) PutLe(b, 0, 4);  // bit masks, unused without bit fields
  PutLe(b, 0x73524742, 4);           // colour space: 'sRGB'
  for (int i = 0; i < 9 + 3; ++i) PutLe(b, 0, 4);  // end points and gamma, unused for sRGB
  PutLe(b, 4, 4);                    // intent: pictures (perceptual)
  PutLe(b, 0, 4);                    // no profile data
  PutLe(b, 0, 4);
  PutLe(b, 0, 4);                    // reserved
  return b;
}

// One BMP row: RGB turned to BGR, the padding left as it is (zero).
void BmpRow(const uchar* src, int width, uchar* dst) {
  for (int x = 0; x < width; ++x) {
    dst[3 * x] = src[3 * x + 2];
    dst[3 * x + 1] = src[3 * x + 1];
    dst[3 * x + 2] = src[3 * x];
  }
}

QByteArray EncodeBmp(const QImage& picture) {
  const QImage rgb = picture.format() == QImage::Format_RGB888
                         ? picture
                         : picture.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return {};
  QByteArray b = BmpHeaders(rgb.width(), rgb.height());
  if (b.isEmpty()) return {};
  const qint64 rowBytes = BmpRowBytes(rgb.width());
  const qsizetype start = b.size();
  b.resize(qsizetype(start + rowBytes * rgb.height()), '\0');
  for (int y = 0; y < rgb.height(); ++y)
    BmpRow(rgb.constScanLine(rgb.height() - 1 - y), rgb.width(),
           reinterpret_cast<uchar*>(b.data()) + start + rowBytes * y);
  return b;
}

// Why a write failed. A short write on a full disk comes without an error code, so the free
// space is checked too: less than what was still to be written means the disk is full.
TSaveFailure FailureOf(const QSaveFile& file, const QString& fileName, qint64 stillToWrite) {
  if (file.error() == QFileDevice::ResourceError) return TSaveFailure::DiskFull;
  const QFileInfo target(fileName);
  const QStorageInfo storage(target.absolutePath());
  if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < stillToWrite)
    return TSaveFailure::DiskFull;
  if (!QFileInfo(target.absolutePath()).isWritable() || (target.exists() && !target.isWritable()))
    return TSaveFailure::NotWritable;
  return TSaveFailure::WriteFailed;
}

}  // namespace

TPictureFormat PictureFormatFor(const QString& fileName, const QString& filter) {
  TPictureFormat format = TPictureFormat::Jpeg;
  if (FormatOfExtension(QFileInfo(fileName).suffix(), format)) return format;
  static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
  const QRegularExpressionMatch m = pattern.match(filter);
  if (m.hasMatch() && FormatOfExtension(m.captured(1), format)) return format;
  return TPictureFormat::Jpeg;
}

QString PictureExtension(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::Png: return QStringLiteral("png");
    case TPictureFormat::Bmp: return QStringLiteral("bmp");
    case TPictureFormat::Jpeg: break;
  }
  return QStringLiteral("jpg");
}

QString WithPictureExtension(const QString& fileName, TPictureFormat format) {
  if (fileName.isEmpty()) return fileName;
  // A name ending in another format's extension ("auto.gif") keeps it and gets the written
  // format's after it: the extension always tells what the bytes are.
  const QString suffix = QFileInfo(fileName).suffix();
  TPictureFormat named;
  if (FormatOfExtension(suffix, named) && named == format) return fileName;
  // "name." has an empty suffix too; it gets the extension without a second dot.
  return fileName.endsWith(QLatin1Char('.')) ? fileName + PictureExtension(format)
                                             : fileName + QLatin1Char('.') + PictureExtension(format);
}

QByteArray EncodePicture(const QImage& picture, TPictureFormat format) {
  if (picture.isNull()) return {};
  switch (format) {
    case TPictureFormat::Jpeg: return EncodeJpeg(picture);
    case TPictureFormat::Png: {
      QImage srgb = picture;
      srgb.setColorSpace(QColorSpace(QColorSpace::SRgb));
      return EncodeWithQt(srgb, "png");
    }
    case TPictureFormat::Bmp: return EncodeBmp(picture);
  }
  return {};
}

const char* SaveFailureKey(TSaveFailure failure) {
  switch (failure) {
    case TSaveFailure::FolderMissing: return "PowodBrakFolderu";
    case TSaveFailure::TargetIsFolder: return "PowodToFolder";
    case TSaveFailure::NotWritable: return "PowodBrakUprawnien";
    case TSaveFailure::DiskFull: return "PowodBrakMiejsca";
    case TSaveFailure::WriteFailed: return "PowodBladZapisu";
    case TSaveFailure::None: break;
  }
  return "";
}

TSaveFailure SavePicture(const QImage& picture, const QString& fileName, TPictureFormat format) {
  const QFileInfo target(fileName);
  if (!QFileInfo(target.absolutePath()).isDir()) return TSaveFailure::FolderMissing;
  if (target.isDir()) return TSaveFailure::TargetIsFolder;
  return SaveFileBytes(EncodePicture(picture, format), fileName);
}

TSaveFailure SaveFileBytes(const QByteArray& bytes, const QString& fileName) {
  const QFileInfo target(fileName);
  if (!QFileInfo(target.absolutePath()).isDir()) return TSaveFailure::FolderMissing;
  if (target.isDir()) return TSaveFailure::TargetIsFolder;
  if (bytes.isEmpty()) return TSaveFailure::WriteFailed;
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return FailureOf(file, fileName, 1);
  const qint64 written = file.write(bytes);
  if (written != bytes.size()) {
    const TSaveFailure failure = FailureOf(file, fileName, bytes.size() - std::max<qint64>(written, 0));
    file.cancelWriting();
    return failure;
  }
  // The temporary file is gone after a failed commit: the whole picture must fit again.
  if (!file.commit()) return FailureOf(file, fileName, bytes.size());
  RemoveLeftoverSaves(fileName);
  return TSaveFailure::None;
}

void RemoveLeftoverSaves(const QString& fileName, std::chrono::seconds olderThan) {
  // A save interrupted between writing its temporary file and renaming it (the program killed,
  // the power gone) leaves "NAME.XXXXXX" beside the file. Only such names, only regular files,
  // and only old ones: a save to the same name by another program running now stays untouched.
  const QFileInfo target(fileName);
  const QDir folder = target.absoluteDir();
  const QRegularExpression leftover(
      QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(target.fileName())));
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-olderThan.count());
  const QStringList candidates = folder.entryList({target.fileName() + QStringLiteral(".??????")},
                                                  QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : candidates) {
    if (!leftover.match(name).hasMatch()) continue;
    const QFileInfo info(folder.filePath(name));
    if (info.isSymLink() || !info.isFile() || info.lastModified().toUTC() > before) continue;
    QFile::remove(info.filePath());
  }
}

QRectF FitPictureRect(QSizeF picture, const QRectF& page) {
  if (picture.isEmpty() || page.isEmpty()) return {};
  const QSizeF size = picture.scaled(page.size(), Qt::KeepAspectRatio);
  return {page.x() + (page.width() - size.width()) / 2,
          page.y() + (page.height() - size.height()) / 2, size.width(), size.height()};
}

// The writer's state: the temporary file and the encoder writing into it. libjpeg and libpng end
// their errors (a failed write among them) with a jump back into the call that was running.
struct TPictureFileWriter::TState {
  QString FileName;
  TPictureFormat Format = TPictureFormat::Jpeg;
  QSize Size;
  std::optional<QSaveFile> File;
  TSaveFailure Failure = TSaveFailure::None;
  int Rows = 0;
  std::vector<uchar> Buffer;  // encoded bytes waiting for the file, or one BMP row

  bool JpegMade = false;
  jpeg_compress_struct Jpeg{};
  TJpegError JpegError{};
  jpeg_destination_mgr JpegDestination{};

  png_structp Png = nullptr;
  png_infop PngInfo = nullptr;

  ~TState() {
    if (JpegMade) jpeg_destroy_compress(&Jpeg);
    if (Png) png_destroy_write_struct(&Png, &PngInfo);
    // Never committed: the temporary file goes, the target stays.
    if (File && File->isOpen()) File->cancelWriting();
  }

  // Writes bytes to the file; false (the failure noted) when they did not all go.
  bool Put(const void* data, qint64 size) {
    const qint64 written = File->write(static_cast<const char*>(data), size);
    if (written == size) return true;
    Fail(size - std::max<qint64>(written, 0));
    return false;
  }
  void Fail(qint64 stillToWrite) {
    if (Failure == TSaveFailure::None) Failure = FailureOf(*File, FileName, stillToWrite);
  }

  static TState* OfJpeg(j_compress_ptr info) { return static_cast<TState*>(info->client_data); }
};

namespace {

constexpr size_t kJpegBufferBytes = 256 << 10;

}  // namespace

TPictureFileWriter::TPictureFileWriter() = default;
TPictureFileWriter::~TPictureFileWriter() = default;

TSaveFailure TPictureFileWriter::Begin(const QString& fileName, TPictureFormat format, QSize size) {
  state_ = std::make_unique<TState>();
  TState& s = *state_;
  s.FileName = fileName;
  s.Format = format;
  s.Size = size;
  const QFileInfo target(fileName);
  if (!QFileInfo(target.absolutePath()).isDir()) return s.Failure = TSaveFailure::FolderMissing;
  if (target.isDir()) return s.Failure = TSaveFailure::TargetIsFolder;
  if (size.isEmpty()) return s.Failure = TSaveFailure::WriteFailed;
  s.File.emplace(fileName);
  if (!s.File->open(QIODevice::WriteOnly)) return s.Failure = FailureOf(*s.File, fileName, 1);
  switch (format) {
    case TPictureFormat::Jpeg: {
      s.Jpeg.err = JumpingJpegErrors(s.JpegError);
      jpeg_create_compress(&s.Jpeg);
      s.JpegMade = true;
      s.Jpeg.client_data = &s;
      s.Buffer.resize(kJpegBufferBytes);
      s.JpegDestination.init_destination = [](j_compress_ptr info) {
        TState& state = *TState::OfJpeg(info);
        info->dest->next_output_byte = state.Buffer.data();
        info->dest->free_in_buffer = state.Buffer.size();
      };
      s.JpegDestination.empty_output_buffer = [](j_compress_ptr info) -> boolean {
        TState& state = *TState::OfJpeg(info);
        // libjpeg asks with the whole buffer full, whatever free_in_buffer says.
        if (!state.Put(state.Buffer.data(), qint64(state.Buffer.size())))
          JumpOnJpegError(reinterpret_cast<j_common_ptr>(info));
        info->dest->next_output_byte = state.Buffer.data();
        info->dest->free_in_buffer = state.Buffer.size();
        return TRUE;
      };
      s.JpegDestination.term_destination = [](j_compress_ptr info) {
        TState& state = *TState::OfJpeg(info);
        const qint64 used = qint64(state.Buffer.size() - info->dest->free_in_buffer);
        if (used > 0 && !state.Put(state.Buffer.data(), used))
          JumpOnJpegError(reinterpret_cast<j_common_ptr>(info));
      };
      if (setjmp(s.JpegError.Jump)) {
        if (s.Failure == TSaveFailure::None) s.Failure = TSaveFailure::WriteFailed;
        return s.Failure;
      }
      s.Jpeg.dest = &s.JpegDestination;
      StartJpeg(s.Jpeg, size);
      break;
    }
    case TPictureFormat::Png: {
      s.Png = png_create_write_struct(
          PNG_LIBPNG_VER_STRING, &s,
          [](png_structp png, png_const_charp) { png_longjmp(png, 1); },
          [](png_structp, png_const_charp) {});
      if (s.Png) s.PngInfo = png_create_info_struct(s.Png);
      if (!s.PngInfo) return s.Failure = TSaveFailure::WriteFailed;
      if (setjmp(png_jmpbuf(s.Png))) {
        if (s.Failure == TSaveFailure::None) s.Failure = TSaveFailure::WriteFailed;
        return s.Failure;
      }
      png_set_write_fn(
          s.Png, &s,
          [](png_structp png, png_bytep data, size_t length) {
            auto* state = static_cast<TState*>(png_get_io_ptr(png));
            if (!state->Put(data, qint64(length))) png_error(png, "write failed");
          },
          [](png_structp) {});
      png_set_IHDR(s.Png, s.PngInfo, png_uint_32(size.width()), png_uint_32(size.height()), 8,
                   PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
      const QByteArray& profile = SrgbIccProfile();
      png_set_iCCP(s.Png, s.PngInfo, "sRGB", PNG_COMPRESSION_TYPE_BASE,
                   reinterpret_cast<png_const_bytep>(profile.constData()),
                   png_uint_32(profile.size()));
      png_write_info(s.Png, s.PngInfo);
      break;
    }
    case TPictureFormat::Bmp: {
      const QByteArray headers = BmpHeaders(size.width(), size.height());
      if (headers.isEmpty()) return s.Failure = TSaveFailure::WriteFailed;
      const qint64 total = kBmpHeaders + BmpRowBytes(size.width()) * size.height();
      // The file's whole length first: the rows come top-down and are written where they lie,
      // bottom-up.
      if (!s.File->resize(total)) {
        s.Fail(total);
        return s.Failure;
      }
      if (!s.Put(headers.constData(), headers.size())) return s.Failure;
      s.Buffer.assign(size_t(BmpRowBytes(size.width())), 0);
      break;
    }
  }
  return TSaveFailure::None;
}

bool TPictureFileWriter::WriteRows(const uchar* first, qsizetype stride, int count) {
  if (!state_ || state_->Failure != TSaveFailure::None || !state_->File) return false;
  TState& s = *state_;
  count = std::min(count, s.Size.height() - s.Rows);
  if (count <= 0) return count == 0;
  switch (s.Format) {
    case TPictureFormat::Jpeg:
      if (setjmp(s.JpegError.Jump)) {
        if (s.Failure == TSaveFailure::None) s.Failure = TSaveFailure::WriteFailed;
        return false;
      }
      for (int r = 0; r < count; ++r) {
        JSAMPROW row = const_cast<JSAMPROW>(first + stride * r);
        jpeg_write_scanlines(&s.Jpeg, &row, 1);
      }
      break;
    case TPictureFormat::Png:
      if (setjmp(png_jmpbuf(s.Png))) {
        if (s.Failure == TSaveFailure::None) s.Failure = TSaveFailure::WriteFailed;
        return false;
      }
      for (int r = 0; r < count; ++r) png_write_row(s.Png, first + stride * r);
      break;
    case TPictureFormat::Bmp: {
      const qint64 rowBytes = BmpRowBytes(s.Size.width());
      for (int r = 0; r < count; ++r) {
        const qint64 at = kBmpHeaders + rowBytes * (s.Size.height() - 1 - (s.Rows + r));
        if (!s.File->seek(at)) {
          s.Fail(rowBytes);
          return false;
        }
        BmpRow(first + stride * r, s.Size.width(), s.Buffer.data());
        if (!s.Put(s.Buffer.data(), rowBytes)) return false;
      }
      break;
    }
  }
  s.Rows += count;
  return true;
}

TSaveFailure TPictureFileWriter::Commit() {
  if (!state_) return TSaveFailure::WriteFailed;
  TState& s = *state_;
  if (s.Failure != TSaveFailure::None) return s.Failure;
  if (!s.File || s.Rows != s.Size.height()) return s.Failure = TSaveFailure::WriteFailed;
  if (s.Format == TPictureFormat::Jpeg) {
    if (setjmp(s.JpegError.Jump)) {
      if (s.Failure == TSaveFailure::None) s.Failure = TSaveFailure::WriteFailed;
      return s.Failure;
    }
    jpeg_finish_compress(&s.Jpeg);
  } else if (s.Format == TPictureFormat::Png) {
    if (setjmp(png_jmpbuf(s.Png))) {
      if (s.Failure == TSaveFailure::None) s.Failure = TSaveFailure::WriteFailed;
      return s.Failure;
    }
    png_write_end(s.Png, nullptr);
  }
  if (!s.File->flush()) {
    s.Fail(1);
    return s.Failure;
  }
  // The temporary file is gone after a failed commit.
  if (!s.File->commit()) {
    s.Fail(s.File->size());
    return s.Failure;
  }
  RemoveLeftoverSaves(s.FileName);
  return TSaveFailure::None;
}

TSaveFailure TPictureFileWriter::Failure() const {
  return state_ ? state_->Failure : TSaveFailure::None;
}

int TPictureFileWriter::RowsWritten() const { return state_ ? state_->Rows : 0; }
