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
  info.image_width = JDIMENSION(rgb.width());
  info.image_height = JDIMENSION(rgb.height());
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

// A 24-bit BMP with the 124-byte info header, whose colour space field says sRGB: the one
// header that can, and one every current reader knows. Rows bottom-up, padded to four bytes.
QByteArray EncodeBmp(const QImage& picture) {
  const QImage rgb = picture.format() == QImage::Format_RGB888
                         ? picture
                         : picture.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return {};
  constexpr quint32 kHeaders = 14 + 124;
  const qint64 rowBytes = (qint64{rgb.width()} * 3 + 3) / 4 * 4;
  const qint64 pixelBytes = rowBytes * rgb.height();
  if (kHeaders + pixelBytes > 0x7FFFFFFF) return {};
  QByteArray b;
  b.reserve(qsizetype(kHeaders + pixelBytes));
  b.append("BM", 2);
  PutLe(b, quint32(kHeaders + pixelBytes), 4);
  PutLe(b, 0, 4);
  PutLe(b, kHeaders, 4);
  PutLe(b, 124, 4);
  PutLe(b, quint32(rgb.width()), 4);
  PutLe(b, quint32(rgb.height()), 4);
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
  const qsizetype start = b.size();
  b.resize(qsizetype(kHeaders + pixelBytes), '\0');
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* src = rgb.constScanLine(rgb.height() - 1 - y);
    uchar* dst = reinterpret_cast<uchar*>(b.data()) + start + rowBytes * y;
    for (int x = 0; x < rgb.width(); ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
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
