#pragma once

#include <QByteArray>
#include <QImage>
#include <QtGlobal>

// Colour profiles of photos: finding the ICC profile a file carries, and bringing the pixels
// into sRGB, the space the editor paints in and every screen is assumed to show.

// Longest profile taken from a file; real ones are a few kilobytes, a large camera one well
// under a megabyte.
constexpr qint64 kMaxIccProfileBytes = 4 << 20;

// The ICC profile of a JPEG: the "ICC_PROFILE" APP2 segments before the image data, joined in
// their sequence order. Empty when there is none, or when the pieces are missing or repeated.
QByteArray JpegIccProfile(const uchar* data, qint64 size);
// The ICC profile of a PNG: its iCCP chunk inflated (to at most kMaxIccProfileBytes). Empty when
// there is none or it does not inflate.
QByteArray PngIccProfile(const uchar* data, qint64 size);

// An RGB profile built from chromaticities (CIE xy of red, green, blue and white) and a tone
// curve, as a serialised ICC profile. Curves: the sRGB curve, the BT.709 camera curve, or a pure
// power law with the given gamma.
enum class TToneCurve : uint8_t { Srgb, Bt709, Gamma };
struct TRgbPrimaries {
  double RedX, RedY, GreenX, GreenY, BlueX, BlueY, WhiteX, WhiteY;
};
QByteArray RgbIccProfile(const TRgbPrimaries& primaries, TToneCurve curve, double gamma = 2.2);

// The standard sRGB profile, serialised; what saved pictures carry.
const QByteArray& SrgbIccProfile();

// What became of a picture's colour profile.
enum class TProfileUse : uint8_t {
  None,       // no profile, or one of a kind the picture does not need (a grey one): kept as sRGB
  Converted,  // the pixels were converted to sRGB through it
  Ignored,    // a profile that cannot be used (unreadable, of another colour space or kind, or a
              // matrix or curves no real display, camera or working space has): kept as sRGB
};

// Converts a picture (24-bit, or 32-bit with its alpha kept) in place from the colour space the
// profile describes to sRGB, perceptual intent. A picture without a profile is sRGB already; a
// profile that cannot be used is ignored the same way (the pixels are kept: a photo is never
// refused for its profile), and says so, so that the user can be told.
TProfileUse ConvertToSrgb(QImage& picture, const QByteArray& iccProfile);

// CMYK pixels (four bytes a pixel, as a JPEG stores them) to 24-bit sRGB. The file's own CMYK
// profile is used when it can be; otherwise the system's standard press profile (the SWOP one
// of the system's ICC profiles), or, on a system without it, the plain subtractive conversion
// (each ink takes its share of the light, black of all three). Inverted: the values Adobe's
// programs write, 255 for no ink.
class TCmykToSrgb {
 public:
  TCmykToSrgb() = default;
  TCmykToSrgb(const TCmykToSrgb&) = delete;
  TCmykToSrgb& operator=(const TCmykToSrgb&) = delete;
  ~TCmykToSrgb();
  // Converted when the file's profile is used, Ignored when it has one that cannot be, None
  // when it has none.
  TProfileUse Build(const QByteArray& iccProfile, bool inverted);
  void Convert(const uchar* cmyk, uchar* rgb, int pixels) const;

 private:
  void* transform_ = nullptr;  // lcms2's; none for the plain conversion
  bool inverted_ = false;
};

// The system's standard CMYK profile, read once; empty when the system has none.
const QByteArray& StandardCmykProfile();
