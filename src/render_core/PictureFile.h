#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <chrono>
#include <memory>

// Writing the finished picture to a file, and fitting it to a page. No widgets: these run headless.

enum class TPictureFormat { Jpeg, Png, Bmp };

// The format of a save: a picture extension of the name (any letter case) decides; otherwise the
// first "*.ext" pattern of the save dialog's chosen filter; otherwise JPEG.
TPictureFormat PictureFormatFor(const QString& fileName, const QString& filter);
QString PictureExtension(TPictureFormat format);  // "jpg", "png", "bmp"
// The name with the format's extension added unless it already ends in one of that format's
// extensions: "car" and "car.gif" become "car.jpg" and "car.gif.jpg" for JPEG.
QString WithPictureExtension(const QString& fileName, TPictureFormat format);

constexpr int kJpegQuality = 92;

// The file's bytes: JPEG at kJpegQuality with full-resolution colour (4:4:4), PNG, or a 24-bit
// BMP; JPEG and PNG carry the sRGB profile, the BMP's header names sRGB as its colour space.
// Empty for a null picture.
QByteArray EncodePicture(const QImage& picture, TPictureFormat format);

// Why a save failed; each has its text in lang.ini.
enum class TSaveFailure { None, FolderMissing, TargetIsFolder, NotWritable, DiskFull, WriteFailed };
const char* SaveFailureKey(TSaveFailure failure);

// Writes the picture through a temporary file that replaces the target only once it is complete,
// so a failed save leaves an existing file as it was.
TSaveFailure SavePicture(const QImage& picture, const QString& fileName, TPictureFormat format);
// The same for bytes already encoded; empty bytes are a failure. A successful save removes the
// leftovers of interrupted saves to the same name.
TSaveFailure SaveFileBytes(const QByteArray& bytes, const QString& fileName);
// Removes "NAME.XXXXXX" temporary files of earlier saves to fileName that were never renamed,
// when older than olderThan.
void RemoveLeftoverSaves(const QString& fileName,
                         std::chrono::seconds olderThan = std::chrono::seconds(60));

// A picture written to its file row by row as it is made, through a temporary file that replaces
// the target only once the last row is in: Begin, every row in order with WriteRows, then Commit.
// Dropped before Commit, or after any failure, it leaves no file behind and the target as it was.
// The bytes are EncodePicture's for JPEG and BMP; a PNG holds the same pixels and profile. Used by
// one thread at a time.
class TPictureFileWriter {
 public:
  TPictureFileWriter();
  ~TPictureFileWriter();
  TPictureFileWriter(const TPictureFileWriter&) = delete;
  TPictureFileWriter& operator=(const TPictureFileWriter&) = delete;

  TSaveFailure Begin(const QString& fileName, TPictureFormat format, QSize size);
  // The next count rows, 24-bit RGB (Format_RGB888 lines), stride bytes apart; false once writing
  // failed (Failure says why).
  bool WriteRows(const uchar* first, qsizetype stride, int count);
  // Replaces the target with the written picture; a failure unless every row was written.
  TSaveFailure Commit();
  TSaveFailure Failure() const;
  int RowsWritten() const;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// The largest rectangle of the picture's proportions inside the page, centred in it.
QRectF FitPictureRect(QSizeF picture, const QRectF& page);
