#include "ColourProfile.h"

#include <QFile>
#include <QFileInfo>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

quint32 Be32(const uchar* p) {
  return (quint32{p[0]} << 24) | (quint32{p[1]} << 16) | (quint32{p[2]} << 8) | p[3];
}

struct TProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using TProfile = std::unique_ptr<void, TProfileCloser>;

struct TCurveFree {
  void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};

QByteArray SaveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
  return bytes;
}

// Inflates a zlib stream, giving up past kMaxIccProfileBytes.
QByteArray Inflate(const uchar* data, qint64 size) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  QByteArray out;
  std::array<char, 16384> chunk;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = uInt(std::min<qint64>(size, UINT32_MAX));
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = uInt(chunk.size());
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    out.append(chunk.data(), qsizetype(chunk.size() - stream.avail_out));
    if (out.size() > kMaxIccProfileBytes) break;
    if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;  // cut short
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END && out.size() <= kMaxIccProfileBytes ? out : QByteArray();
}

}  // namespace

QByteArray JpegIccProfile(const uchar* data, qint64 size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return {};
  static constexpr char kTag[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  std::vector<QByteArray> pieces;
  qint64 pos = 2, total = 0;
  while (pos + 4 <= size) {
    if (data[pos] != 0xFF) break;
    const uchar code = data[pos + 1];
    if (code == 0xFF) {
      ++pos;
      continue;
    }
    pos += 2;
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) continue;
    if (code == 0xDA || code == 0xD9) break;
    const qint64 length = qint64{data[pos]} << 8 | data[pos + 1];
    if (length < 2 || pos + length > size) break;
    // APP2: the tag, this piece's number (from 1) and the number of pieces, then the bytes.
    if (code == 0xE2 && length > 2 + 14 && std::memcmp(data + pos + 2, kTag, 12) == 0) {
      const int number = data[pos + 14], count = data[pos + 15];
      if (count == 0 || number == 0 || number > count) return {};
      if (pieces.empty()) pieces.resize(size_t(count));
      if (size_t(count) != pieces.size() || !pieces[size_t(number - 1)].isNull()) return {};
      pieces[size_t(number - 1)] =
          QByteArray(reinterpret_cast<const char*>(data + pos + 16), qsizetype(length - 16));
      total += length - 16;
      if (total > kMaxIccProfileBytes) return {};
    }
    pos += length;
  }
  QByteArray profile;
  for (const QByteArray& piece : pieces) {
    if (piece.isNull()) return {};
    profile += piece;
  }
  return profile;
}

QByteArray PngIccProfile(const uchar* data, qint64 size) {
  if (!data || size < 8 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0) return {};
  qint64 pos = 8;
  while (pos + 12 <= size) {
    const quint32 length = Be32(data + pos);
    if (qint64{length} > size - pos - 12) return {};
    const uchar* type = data + pos + 4;
    const uchar* body = data + pos + 8;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return {};
    if (std::memcmp(type, "iCCP", 4) == 0) {
      // A name of 1 to 79 bytes, its terminating zero, the compression method (0: zlib), data.
      const void* end = std::memchr(body, 0, std::min<size_t>(length, 80));
      if (!end) return {};
      const qint64 nameLength = static_cast<const uchar*>(end) - body;
      if (nameLength + 2 > qint64{length} || body[nameLength + 1] != 0) return {};
      return Inflate(body + nameLength + 2, qint64{length} - nameLength - 2);
    }
    pos += 12 + qint64{length};
  }
  return {};
}

QByteArray RgbIccProfile(const TRgbPrimaries& p, TToneCurve curve, double gamma) {
  const cmsCIExyY white{p.WhiteX, p.WhiteY, 1.0};
  const cmsCIExyYTRIPLE primaries{{p.RedX, p.RedY, 1.0}, {p.GreenX, p.GreenY, 1.0},
                                  {p.BlueX, p.BlueY, 1.0}};
  // Type 4: Y = (a X + b)^g above d, c X below it.
  static const cmsFloat64Number kSrgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  static const cmsFloat64Number kBt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
  std::unique_ptr<cmsToneCurve, TCurveFree> tone(
      curve == TToneCurve::Gamma
          ? cmsBuildGamma(nullptr, gamma)
          : cmsBuildParametricToneCurve(nullptr, 4, curve == TToneCurve::Srgb ? kSrgb : kBt709));
  if (!tone) return {};
  cmsToneCurve* curves[3] = {tone.get(), tone.get(), tone.get()};
  const TProfile profile(cmsCreateRGBProfile(&white, &primaries, curves));
  return SaveProfile(profile.get());
}

const QByteArray& SrgbIccProfile() {
  static const QByteArray bytes = [] {
    const TProfile profile(cmsCreate_sRGBProfile());
    return SaveProfile(profile.get());
  }();
  return bytes;
}

namespace {

// The lcms2 layout of a picture's pixels; 0 for layouts not converted.
cmsUInt32Number PixelType(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGB888: return TYPE_RGB_8;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8 : TYPE_ARGB_8;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888: return TYPE_RGBA_8;
    default: return 0;
  }
}

// The profile's colourants (relative to the D50 connection space) as matrix columns.
bool Colourants(cmsHPROFILE profile, double m[3][3]) {
  static const cmsTagSignature kTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                           cmsSigBlueColorantTag};
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, kTags[c]));
    if (!xyz) return false;
    m[0][c] = xyz->X, m[1][c] = xyz->Y, m[2][c] = xyz->Z;
  }
  return true;
}

bool Invert(const double m[3][3], double out[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (std::abs(det) < 1e-9) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  return true;
}

// Whether a matrix-and-curves profile's numbers are those of a real display, camera or working
// space. lcms2 reads profiles whose colourants are all zero or tens of thousands, or whose
// curves run backwards or raise to the 32767th power, and applies them: the photo turns black,
// white or loses a channel. Such profiles are ignored like unreadable ones. The bounds are wide:
// every display, camera and working-space profile photos carry lies far within them (only a
// space of imaginary primaries whose blue has negative luminance, made for film masters, is
// left out).
bool PlausibleMatrixShaper(cmsHPROFILE profile) {
  double m[3][3];
  if (!Colourants(profile, m)) return false;
  double white[3] = {0, 0, 0};
  double columnLengths = 1;
  for (int c = 0; c < 3; ++c) {
    double length = 0;
    for (int r = 0; r < 3; ++r) {
      // Real colourants are within 0 .. 1 or a little past it for imaginary primaries.
      if (!std::isfinite(m[r][c]) || std::abs(m[r][c]) > 1.5) return false;
      white[r] += m[r][c];
      length += m[r][c] * m[r][c];
    }
    // No light of negative luminance (a tiny one is rounding in the file).
    if (m[1][c] < -0.01) return false;
    columnLengths *= std::sqrt(length);
  }
  // The colourants add up to the connection space's white, D50, at luminance 1: a cast of a
  // profile left at D65 passes, a sum elsewhere does not.
  const double sum = white[0] + white[1] + white[2];
  if (white[1] < 0.9 || white[1] > 1.1 || sum <= 0) return false;
  if (std::hypot(white[0] / sum - 0.3457, white[1] / sum - 0.3585) > 0.05) return false;
  // Three independent colours: the volume they span, against that of three orthogonal ones of
  // their lengths, is above 0.5 for every real space; a swapped pair only turns its sign.
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(columnLengths > 0) || std::abs(det) / columnLengths < 0.1) return false;
  // Curves from black to white that never turn back, and that put mid-grey between a power of
  // about 0.4 and 4.5 (sRGB's gives 0.21, gamma 1.8 0.29, linear light 0.5).
  static const cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                             cmsSigBlueTRCTag};
  for (const cmsTagSignature tag : kCurves) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
    if (!curve) return false;
    double previous = 0;
    for (int v = 0; v < 256; ++v) {
      const double raw = cmsEvalToneCurveFloat(curve, cmsFloat32Number(v / 255.0));
      if (!std::isfinite(raw)) return false;
      const double linear = std::clamp(raw, 0.0, 1.0);
      if (v == 0 && linear > 0.2) return false;
      if (v > 0 && linear < previous - 1.0 / 255) return false;
      if (v == 128 && (linear < 0.04 || linear > 0.75)) return false;
      if (v == 255 && linear < 0.8) return false;
      previous = linear;
    }
  }
  return true;
}

// Fixed point of the tabulated conversion. Each input channel's value stands for its share of
// all three output channels at once: three sums packed into one 64-bit word, 21 bits each, in
// linear light with 2^16 a unit. A share lies within -2 .. 2 units (no matrix weight reaches 2:
// wider matrices go the general way) and is stored biased by +2 units, so the packed sums stay
// within 0 .. 12 units and never carry into their neighbours. A pixel is then three look-ups
// and two additions to its three linear values, and three look-ups to its 8-bit ones.
constexpr int kShareBits = 21;
constexpr uint64_t kShareMask = (uint64_t{1} << kShareBits) - 1;
constexpr int kUnitBits = 16;
constexpr int64_t kShareBias = int64_t{2} << kUnitBits;
// sRGB's curve from linear light back to 8-bit values, in 4096 steps a unit (finer than one
// output level but at the very darkest), over the whole biased range of a packed sum: the
// clipping of colours outside sRGB is in the table, not in the loop.
constexpr int kEncodeStepBits = 12;
constexpr int kEncodeShift = kUnitBits - kEncodeStepBits;
constexpr int kEncodeSteps = 1 << kEncodeStepBits;
constexpr int kEncodeZero = 3 * 2 * kEncodeSteps;  // the index of linear 0: three biases
constexpr int kEncodeSize = 3 * 4 * kEncodeSteps + 1;  // three shares of at most 4 units
constexpr qint64 kPixelsForTwoThreads = 1 << 20;

// sRGB's side of every conversion, from lcms2's sRGB profile, built once: the inverse of its
// colourants, and the table to its 8-bit values.
struct TSrgbTarget {
  bool Valid = false;
  double FromXyz[3][3] = {};
  std::vector<uint8_t> Encode;
};

const TSrgbTarget& SrgbTarget() {
  static const TSrgbTarget target = [] {
    TSrgbTarget t;
    const TProfile srgb(cmsCreate_sRGBProfile());
    double to[3][3];
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), cmsSigRedTRCTag));
    if (!srgb || !Colourants(srgb.get(), to) || !Invert(to, t.FromXyz) || !curve) return t;
    cmsToneCurve* back = cmsReverseToneCurve(curve);
    if (!back) return t;
    t.Encode.resize(size_t(kEncodeSize));
    for (int i = 0; i < kEncodeSize; ++i) {
      const double linear = std::clamp(double(i - kEncodeZero) / kEncodeSteps, 0.0, 1.0);
      t.Encode[size_t(i)] = uint8_t(std::lround(
          std::clamp(double(cmsEvalToneCurveFloat(back, cmsFloat32Number(linear))), 0.0, 1.0) * 255));
    }
    cmsFreeToneCurve(back);
    t.Valid = true;
    return t;
  }();
  return target;
}

// A matrix-and-curves RGB profile to sRGB, as lcms2 composes it (the intents coincide for such
// profiles: they have no tables of their own): the source curves to linear light, the source's
// colourants and sRGB's inverted into one matrix, sRGB's curve back. Tabulated: for each channel
// and 8-bit value its packed shares of the three linear outputs (the curve and the matrix
// column in one), then the sRGB table; no products, powers or divisions per pixel.
class TMatrixShaperTransform {
 public:
  bool Build(cmsHPROFILE source) {
    const TSrgbTarget& target = SrgbTarget();
    if (!target.Valid || !cmsIsMatrixShaper(source)) return false;
    double from[3][3];
    if (!Colourants(source, from)) return false;
    double matrix[3][3];
    for (int r = 0; r < 3; ++r) {
      double weight = 0;
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += target.FromXyz[r][k] * from[k][c];
        matrix[r][c] = sum;
        weight += std::abs(sum);
      }
      // A gamut far wider than any photo's: its shares could leave their fields.
      if (weight >= 1.99) return false;
    }
    static const cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                               cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
      const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, kCurves[c]));
      if (!curve) return false;
      for (int v = 0; v < 256; ++v) {
        const double linear =
            std::clamp(double(cmsEvalToneCurveFloat(curve, cmsFloat32Number(v / 255.0))), 0.0, 1.0);
        uint64_t packed = 0;
        for (int r = 0; r < 3; ++r) {
          // The red input's shares also carry the rounding of the table index.
          const int64_t share = std::llround(matrix[r][c] * linear * (1 << kUnitBits)) +
                                kShareBias + (c == 0 ? (1 << kEncodeShift) / 2 : 0);
          packed |= uint64_t(share) << (kShareBits * r);
        }
        shares_[c][v] = packed;
      }
    }
    encode_ = target.Encode.data();
    return true;
  }

  // Channels: the bytes of a pixel; Red, Green, Blue: where each channel sits in it.
  template <int Channels, int Red, int Green, int Blue>
  void Apply(uchar* pixels, int width, int height, qsizetype line) const {
    // Locals: the pixel stores may alias anything the object holds, locals they cannot.
    const uint64_t* const sharesR = shares_[0];
    const uint64_t* const sharesG = shares_[1];
    const uint64_t* const sharesB = shares_[2];
    const uint8_t* const encode = encode_;
    for (int y = 0; y < height; ++y) {
      uchar* p = pixels + line * y;
      for (int x = 0; x < width; ++x, p += Channels) {
        const uint64_t sums = sharesR[p[Red]] + sharesG[p[Green]] + sharesB[p[Blue]];
        const uint8_t outR = encode[(sums & kShareMask) >> kEncodeShift];
        const uint8_t outG = encode[((sums >> kShareBits) & kShareMask) >> kEncodeShift];
        const uint8_t outB = encode[(sums >> (2 * kShareBits)) >> kEncodeShift];
        p[Red] = outR;
        p[Green] = outG;
        p[Blue] = outB;
      }
    }
  }

 private:
  uint64_t shares_[3][256] = {};
  const uint8_t* encode_ = nullptr;
};

}  // namespace

TProfileUse ConvertToSrgb(QImage& picture, const QByteArray& iccProfile) {
  const cmsUInt32Number type = PixelType(picture.format());
  if (iccProfile.isEmpty() || picture.isNull() || type == 0) return TProfileUse::None;
  const TProfile source(cmsOpenProfileFromMem(iccProfile.constData(),
                                              cmsUInt32Number(iccProfile.size())));
  if (!source) return TProfileUse::Ignored;
  // A grey profile on a grey photo: its curve is near enough sRGB's.
  if (cmsGetColorSpace(source.get()) == cmsSigGrayData) return TProfileUse::None;
  if (cmsGetColorSpace(source.get()) != cmsSigRgbData) return TProfileUse::Ignored;
  const cmsProfileClassSignature kind = cmsGetDeviceClass(source.get());
  if (kind != cmsSigInputClass && kind != cmsSigDisplayClass && kind != cmsSigColorSpaceClass &&
      kind != cmsSigOutputClass)
    return TProfileUse::Ignored;
  if (cmsIsMatrixShaper(source.get()) && !PlausibleMatrixShaper(source.get()))
    return TProfileUse::Ignored;
  // A shared picture (or one over another library's pixels) gets its own copy here, whose rows
  // may be laid out differently: the row length is read after.
  uchar* pixels = picture.bits();
  const cmsUInt32Number line = cmsUInt32Number(picture.bytesPerLine());
  TMatrixShaperTransform fast;
  if (fast.Build(source.get())) {
    const int w = picture.width(), h = picture.height();
    const auto rows = [&](int first, int count) {
      uchar* start = pixels + qsizetype(line) * first;
      if (type == TYPE_RGB_8) fast.Apply<3, 0, 1, 2>(start, w, count, line);
      else if (type == TYPE_RGBA_8) fast.Apply<4, 0, 1, 2>(start, w, count, line);
      else if (type == TYPE_BGRA_8) fast.Apply<4, 2, 1, 0>(start, w, count, line);
      else fast.Apply<4, 1, 2, 3>(start, w, count, line);
    };
    // A photo-sized picture is shared with a second thread: opening a photo waits on this.
    if (qint64{w} * h >= kPixelsForTwoThreads) {
      std::thread other(rows, h / 2, h - h / 2);
      rows(0, h / 2);
      other.join();
    } else {
      rows(0, h);
    }
    return TProfileUse::Converted;
  }
  const TProfile srgb(cmsCreate_sRGBProfile());
  cmsHTRANSFORM transform =
      cmsCreateTransform(source.get(), type, srgb.get(), type, INTENT_PERCEPTUAL,
                         type == TYPE_RGB_8 ? 0 : cmsFLAGS_COPY_ALPHA);
  if (!transform) return TProfileUse::Ignored;
  cmsDoTransformLineStride(transform, pixels, pixels, cmsUInt32Number(picture.width()),
                           cmsUInt32Number(picture.height()), line, line, 0, 0);
  cmsDeleteTransform(transform);
  return TProfileUse::Converted;
}

namespace {

// A CMYK profile to sRGB; null when the profile is not a usable CMYK one: no ink must give a
// light colour, all inks a dark one, and more black never a lighter one.
cmsHTRANSFORM CmykTransform(const QByteArray& iccProfile, bool inverted) {
  if (iccProfile.isEmpty()) return nullptr;
  const TProfile source(cmsOpenProfileFromMem(iccProfile.constData(),
                                              cmsUInt32Number(iccProfile.size())));
  if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData) return nullptr;
  const cmsProfileClassSignature kind = cmsGetDeviceClass(source.get());
  if (kind != cmsSigInputClass && kind != cmsSigDisplayClass && kind != cmsSigColorSpaceClass &&
      kind != cmsSigOutputClass)
    return nullptr;
  const TProfile srgb(cmsCreate_sRGBProfile());
  cmsHTRANSFORM transform = cmsCreateTransform(source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                               srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  if (!transform) return nullptr;
  constexpr int kSteps = 17;
  uchar inks[kSteps + 1][4] = {};
  for (int i = 0; i < kSteps; ++i) inks[i][3] = uchar(i * 255 / (kSteps - 1));  // black ramp
  std::memset(inks[kSteps], 255, 4);                                               // all inks
  if (inverted)
    for (auto& pixel : inks)
      for (uchar& ink : pixel) ink = uchar(255 - ink);
  uchar rgb[kSteps + 1][3];
  cmsDoTransform(transform, inks, rgb, kSteps + 1);
  const auto light = [](const uchar* p) { return p[0] + p[1] + p[2]; };
  bool plausible = light(rgb[0]) >= 3 * 150 && light(rgb[kSteps]) <= 3 * 100;
  for (int i = 1; i < kSteps; ++i) plausible = plausible && light(rgb[i]) <= light(rgb[i - 1]) + 3;
  if (!plausible) {
    cmsDeleteTransform(transform);
    return nullptr;
  }
  return transform;
}

}  // namespace

const QByteArray& StandardCmykProfile() {
  static const QByteArray bytes = [] {
    // The system's data folders, as the desktop's base directories name them.
    QString folders = qEnvironmentVariable("XDG_DATA_DIRS");
    if (folders.isEmpty()) folders = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& folder : folders.split(u':', Qt::SkipEmptyParts)) {
      const QString path = folder + QStringLiteral("/color/icc/ghostscript/default_cmyk.icc");
      const QFileInfo info(path);
      if (!info.isFile() || info.size() > kMaxIccProfileBytes) continue;
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QByteArray read = file.read(kMaxIccProfileBytes + 1);
      if (read.size() > kMaxIccProfileBytes) continue;
      if (cmsHTRANSFORM check = CmykTransform(read, false)) {
        cmsDeleteTransform(check);
        return read;
      }
    }
    return QByteArray();
  }();
  return bytes;
}

TCmykToSrgb::~TCmykToSrgb() {
  if (transform_) cmsDeleteTransform(transform_);
}

TProfileUse TCmykToSrgb::Build(const QByteArray& iccProfile, bool inverted) {
  if (transform_) cmsDeleteTransform(transform_);
  inverted_ = inverted;
  transform_ = CmykTransform(iccProfile, inverted);
  if (transform_) return TProfileUse::Converted;
  transform_ = CmykTransform(StandardCmykProfile(), inverted);
  return iccProfile.isEmpty() ? TProfileUse::None : TProfileUse::Ignored;
}

void TCmykToSrgb::Convert(const uchar* cmyk, uchar* rgb, int pixels) const {
  if (transform_) {
    cmsDoTransform(transform_, cmyk, rgb, cmsUInt32Number(pixels));
    return;
  }
  // Each ink keeps the share of the light it does not absorb, black of all three.
  for (int i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
    const int flip = inverted_ ? 0 : 255;
    const int keep = cmyk[3] ^ flip;  // 255 - ink for values written as ink
    for (int c = 0; c < 3; ++c) rgb[c] = uchar(((cmyk[c] ^ flip) * keep + 127) / 255);
  }
}
