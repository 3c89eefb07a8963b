#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

class TTiledLayer;

// Largest photo file accepted, before any shrinking: bigger ones would not fit in memory.
constexpr int kMaxPhotoSide = 32768;
constexpr qint64 kMaxPhotoPixels = 100'000'000;
// A prepared photo is at most this many pixels on each side.
constexpr int kPhotoLimit = 2048;

// Why a photo file was refused.
enum class TPhotoError : uint8_t {
  None,
  CannotOpen,   // the file cannot be opened for reading
  Empty,        // the file has no bytes
  NotAPhoto,    // none of the formats read (JPEG, PNG, BMP, HEIF, AVIF, WebP, TIFF)
  NoSize,       // the header does not give a size
  ZeroSize,     // the declared size is empty
  TooLarge,     // beyond kMaxPhotoSide or kMaxPhotoPixels
  Damaged,      // cut short or undecodable
  OutOfMemory,  // the picture could not be allocated, or is beyond what Qt's reader allocates
  NotAFile,     // a folder, pipe, device or socket rather than a regular file
  Unsupported,  // a known format, but a coding or kind of picture this program cannot decode
};

struct TPhotoStatus {
  TPhotoError Error = TPhotoError::None;
  QSize DeclaredSize;  // the size the file declares, once read
  // Decoded, but the file's colour profile could not be used: the photo is shown as sRGB (or,
  // for CMYK, through the standard press profile). Worth a note to the user.
  bool ProfileIgnored = false;
  bool Ok() const { return Error == TPhotoError::None; }
};

// Decodes a photo file (JPEG, BMP, PNG, HEIF, AVIF, WebP or TIFF, recognised by content; a Qt
// resource path works too), with its orientation applied (EXIF, or HEIF's own rotation and
// mirror) and its embedded colour profile converted to sRGB; BMPs, most PNGs and the newer
// formats come out as 24-bit pictures. On failure leaves image untouched and says why. Nothing is
// decoded when the declared size is empty or too large, or when the file cannot hold what its
// header declares. Only regular files are read: a folder, pipe or device is refused at once.
TPhotoStatus DecodePhotoFile(const QString& fileName, QImage& image);

// The same from the file's bytes in memory.
TPhotoStatus DecodePhotoBytes(const QByteArray& bytes, QImage& image);

// Halves the picture while a side exceeds 2048 (each target pixel takes one source pixel, no
// averaging; a side never drops below 1), optionally flips it left to right, and returns it as a
// 24-bit picture (Format_RGB888).
QImage ShrinkAndMirror(const QImage& decoded, bool mirror);

// Decoding and preparation together: what a photo file becomes before it enters the layers.
TPhotoStatus PreparePhoto(const QString& fileName, bool mirror, QImage& bitmap);
TPhotoStatus PreparePhotoBytes(const QByteArray& bytes, bool mirror, QImage& bitmap);
// The same through the general path alone: Qt's reader decodes the whole picture, then
// ShrinkAndMirror. PreparePhotoBytes gives the same pixels with less time and memory. Qt's
// reader keeps its default allocation limit: a picture beyond it is refused as OutOfMemory.
// HEIF, AVIF, WebP and TIFF have their libraries' path alone, which this takes too.
TPhotoStatus PreparePhotoBytesWithQt(const QByteArray& bytes, bool mirror, QImage& bitmap);

// The photo as the user's file holds it, kept beside the prepared (halved) picture so the
// finished picture can be made at the camera's own resolution: the file's bytes, read once, and
// whether the picture is now mirrored. Size is the decoded picture's upright size.
struct TPhotoSource {
  QByteArray Bytes;
  bool Mirrored = false;
  QSize Size;
  bool Present() const { return !Bytes.isEmpty() && Size.isValid(); }
  // How many source pixels one prepared pixel steps over (1, 2, 4, ...).
  int Step() const;
  // The prepared picture's size.
  QSize PreparedSize() const;
};

// PreparePhoto that also keeps the file's bytes and upright size in source (left untouched on
// failure).
TPhotoStatus PreparePhotoKeepingSource(const QString& fileName, bool mirror, QImage& bitmap,
                                       TPhotoSource& source);
// The source decoded at its own size, upright, in sRGB and mirrored as it is now, as a 24-bit
// picture (Format_RGB888). Fails (Damaged) when what the bytes hold is not source.Size.
TPhotoStatus DecodePhotoSource(const TPhotoSource& source, QImage& picture);
// The upright size of a photo whose header declares declared and which prepares to prepared:
// declared or declared turned a quarter; an invalid size when neither prepares to prepared.
QSize UprightSourceSize(QSize declared, QSize prepared);

// Resets the five layers for a new photo and uploads them in full: nothing selected, the photo
// opaque over its area, the tint layer holding tintColor at coverage 0, paint and paint area empty.
void LoadPhotoIntoLayers(const QImage& bitmap, TTiledLayer& photo,
                         TTiledLayer& selection, TTiledLayer& tint,
                         TTiledLayer& paintArea, TTiledLayer& paint,
                         uint32_t tintColor);
