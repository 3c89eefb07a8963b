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

// Converts a picture (24-bit, or 32-bit with its alpha kept) in place from the colour space the profile describes
// to sRGB, perceptual intent. A picture without a profile is sRGB already; a profile that is not
// a readable RGB input profile is ignored the same way (the pixels are kept: a photo is never
// refused for its profile). True when the pixels were converted.
bool ConvertToSrgb(QImage& picture, const QByteArray& iccProfile);
