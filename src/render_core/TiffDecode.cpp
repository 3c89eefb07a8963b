/*
 * Reads TIFF data from memory through libtiff, using callbacks that serve the caller's bytes. Both
 * entry points open the data with TTiffFile and pass Header's checks first; decoding then goes on
 * to have libtiff convert the pixels into a QImage, reorders their channels in place and copies
 * the colour profile. The caller's bytes are not copied on opening, so they must stay valid until
 * the call returns.
 */
#include "TiffDecode.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "ColourProfile.h"
#include "PhotoHeader.h"

namespace {

// libtiff's largest single allocation: a strip or tile buffer, a tag's values.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t(256) << 20;

struct TMemoryFile {
  const uchar* Data;
  qint64 Size;
  qint64 Pos = 0;
};

tmsize_t ReadMemory(thandle_t h, void* buffer, tmsize_t size) {
  auto* f = static_cast<TMemoryFile*>(h);
  // A position at or beyond the end gives zero bytes, and a read across the end gives only what is
  // there; libtiff sees the short count.
  const qint64 n = std::clamp<qint64>(f->Size - f->Pos, 0, size);
  if (n > 0) std::memcpy(buffer, f->Data + f->Pos, size_t(n));
  f->Pos += n;
  return tmsize_t(n);
}
tmsize_t WriteNothing(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekMemory(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<TMemoryFile*>(h);
  qint64 base = whence == SEEK_CUR ? f->Pos : whence == SEEK_END ? f->Size : 0;
  // Tested before adding, so the sum cannot overflow. A position past the end is accepted, and
  // ReadMemory then delivers nothing.
  if (offset > toff_t(INT64_MAX - base)) return toff_t(-1);
  f->Pos = base + qint64(offset);
  return toff_t(f->Pos);
}
int CloseNothing(thandle_t) { return 0; }
toff_t SizeOfMemory(thandle_t h) { return toff_t(static_cast<TMemoryFile*>(h)->Size); }
int MapMemory(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<TMemoryFile*>(h);
  *base = const_cast<uchar*>(f->Data);
  *size = toff_t(f->Size);
  return 1;
}
void UnmapNothing(thandle_t, void*, toff_t) {}
// Messages of a damaged file are the decoder's business, never the terminal's.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The file opened from memory at its first directory; closed with the object.
class TTiffFile {
 public:
  TTiffFile(const uchar* data, qint64 size) : file_{data, size} {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // tiff_ stays null here, as it does when opening fails; Header turns that into NoSize.
    if (!options) return;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    // The "m" in the mode turns memory mapping off, so libtiff fetches its data through ReadMemory
    // and SeekMemory.
    tiff_ = TIFFClientOpenExt("photo", "rm", &file_, ReadMemory, WriteNothing, SeekMemory,
                              CloseNothing, SizeOfMemory, MapMemory, UnmapNothing, options);
    TIFFOpenOptionsFree(options);
  }
  ~TTiffFile() {
    if (tiff_) TIFFClose(tiff_);
  }
  TTiffFile(const TTiffFile&) = delete;
  TTiffFile& operator=(const TTiffFile&) = delete;
  TIFF* Get() const { return tiff_; }

 private:
  // libtiff holds a pointer to this member, so it must neither move nor die before TIFFClose; that
  // is why the class cannot be copied.
  TMemoryFile file_;
  TIFF* tiff_ = nullptr;
};

TPhotoStatus Header(TIFF* tiff, qint64 fileSize) {
  uint32_t w = 0, h = 0;
  if (!tiff || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h))
    return TPhotoStatus{TPhotoError::NoSize, {}};
  TPhotoStatus status = CheckPhotoSize(w, h);
  if (!status.Ok()) return status;
  uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // Rows round up to whole bytes: 100 pixels of three 8-bit samples take 300 bytes, so 50 rows
  // need a file of at least 15000. Compressed data has no such fixed size and is not tested.
  if (compression == COMPRESSION_NONE &&
      (qint64{w} * bits * samples + 7) / 8 * qint64{h} > fileSize)
    status.Error = TPhotoError::Damaged;
  return status;
}

}  // namespace

bool LooksLikeTiff(const uchar* data, qint64 size) {
  if (size < 8) return false;
  const bool little = data[0] == 'I' && data[1] == 'I';
  const bool big = data[0] == 'M' && data[1] == 'M';
  // The number follows the file's byte order: "II" 2A 00 and "MM" 00 2A both give 42. Any other
  // start gives 0 and is refused.
  const int magic = little ? data[2] | data[3] << 8 : big ? data[2] << 8 | data[3] : 0;
  return magic == 42 || magic == 43;  // classic or BigTIFF
}

TPhotoStatus TiffHeader(const uchar* data, qint64 size) {
  const TTiffFile file(data, size);
  return Header(file.Get(), size);
}

TDecodedPhoto DecodeTiffPhoto(const uchar* data, qint64 size) {
  TDecodedPhoto out;
  const TTiffFile file(data, size);
  TIFF* tiff = file.Get();
  const TPhotoStatus header = Header(tiff, size);
  if (!header.Ok()) {
    out.Error = header.Error;
    return out;
  }
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff, message)) {
    out.Error = TPhotoError::Unsupported;
    return out;
  }
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (orientation < 1 || orientation > 8) orientation = ORIENTATION_TOPLEFT;
  TIFFRGBAImage reader;
  // The 0 asks libtiff to carry on past strips or tiles it cannot read, so a partly damaged file
  // may still give a picture. Once this succeeds, each way out needs TIFFRGBAImageEnd.
  if (!TIFFRGBAImageBegin(&reader, tiff, 0, message)) {
    out.Error = TPhotoError::Unsupported;
    return out;
  }
  // Asking for the file's own orientation keeps the rows in their stored order; the turn is
  // made afterwards, with the other formats'.
  reader.req_orientation = orientation;
  QImage picture(header.DeclaredSize, QImage::Format_RGB32);
  if (picture.isNull()) {
    TIFFRGBAImageEnd(&reader);
    out.Error = TPhotoError::OutOfMemory;
    return out;
  }
  const int w = picture.width(), h = picture.height();
  // RGB32 rows are four bytes a pixel with no padding, so libtiff can fill the image as one block
  // of w * h words.
  auto* raster = reinterpret_cast<uint32_t*>(picture.bits());
  const int ok = TIFFRGBAImageGet(&reader, raster, uint32_t(w), uint32_t(h));
  TIFFRGBAImageEnd(&reader);
  if (!ok) {
    out.Error = TPhotoError::Damaged;
    return out;
  }
  // libtiff packs red in the low byte; the picture wants it in the third.
  for (qint64 i = 0, n = qint64{w} * h; i < n; ++i) {
    // For red 11, green 22 and blue 33 in hex, FF332211 becomes FF112233; the file's alpha is
    // replaced by FF.
    const uint32_t p = raster[i];
    raster[i] = 0xFF000000u | TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p);
  }
  // The profile's memory belongs to libtiff and goes when the file closes, hence the deep copy
  // into QByteArray. A missing or oversized profile is left out without failing the decode.
  uint32_t profileSize = 0;
  void* profile = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile &&
      profileSize <= kMaxIccProfileBytes)
    out.IccProfile = QByteArray(static_cast<const char*>(profile), qsizetype(profileSize));
  out.Orientation = orientation;
  out.Picture = std::move(picture);
  return out;
}
