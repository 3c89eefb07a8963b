#include "ColourProfile.h"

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

}  // namespace

// A matrix-and-curves RGB profile to sRGB, as lcms2 composes it (the intents coincide for such
// profiles: they have no tables of their own): the source curves to linear light, the profile's
// colourants and sRGB's inverted into one matrix, sRGB's curve back. Tabulated: 256 entries in,
// linear light in 16 bits, 65536 entries out; a pixel costs three look-ups and nine products,
// several times less than lcms2's general 8-bit path.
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

// sRGB's side of every conversion, from lcms2's sRGB profile, built once: the inverse of its
// colourants, and its curve from linear light back to 8-bit values, in 4096 steps a unit (finer
// than one output level but at the very darkest) from -1 to 2: the clipping of colours outside
// sRGB is in the table, not in the loop.
constexpr int kEncodeSteps = 4096;
constexpr qint64 kPixelsForTwoThreads = 1 << 20;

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
    t.Encode.resize(3 * kEncodeSteps);
    for (int i = 0; i < 3 * kEncodeSteps; ++i) {
      const double linear = std::clamp(double(i - kEncodeSteps) / kEncodeSteps, 0.0, 1.0);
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
// colourants and sRGB's inverted into one matrix, sRGB's curve back. Tabulated: 256 entries in,
// linear light in 16 bits, a table out, so a pixel costs look-ups and nine products.
class TMatrixShaperTransform {
 public:
  bool Build(cmsHPROFILE source) {
    const TSrgbTarget& target = SrgbTarget();
    if (!target.Valid || !cmsIsMatrixShaper(source)) return false;
    double from[3][3];
    if (!Colourants(source, from)) return false;
    static const cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                               cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
      const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, kCurves[c]));
      if (!curve) return false;
      for (int v = 0; v < 256; ++v)
        in_[c][v] = int32_t(std::lround(
            std::clamp(double(cmsEvalToneCurveFloat(curve, cmsFloat32Number(v / 255.0))), 0.0, 1.0) *
            65535));
    }
    // sRGB's inverse after the source's colourants, in 2.14 fixed point. A row whose weights
    // could overflow 32 bits (a gamut far wider than any photo's) goes the general way.
    for (int r = 0; r < 3; ++r) {
      double weight = 0;
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += target.FromXyz[r][k] * from[k][c];
        matrix_[r][c] = int32_t(std::lround(sum * 16384));
        weight += std::abs(sum);
      }
      if (weight >= 1.99) return false;
    }
    encode_ = target.Encode.data();
    return true;
  }

  // red, green, blue: where each channel sits in a pixel of `channels` bytes.
  void Apply(uchar* pixels, int width, int height, qsizetype line, int channels, int red,
             int green, int blue) const {
    // Locals: the pixel stores may alias anything the object holds, locals they cannot.
    const int32_t m00 = matrix_[0][0], m01 = matrix_[0][1], m02 = matrix_[0][2];
    const int32_t m10 = matrix_[1][0], m11 = matrix_[1][1], m12 = matrix_[1][2];
    const int32_t m20 = matrix_[2][0], m21 = matrix_[2][1], m22 = matrix_[2][2];
    const int32_t* const inR = in_[0];
    const int32_t* const inG = in_[1];
    const int32_t* const inB = in_[2];
    const uint8_t* const encode = encode_;
    // Linear light in 16 bits times the 2.14 matrix: 2^30 a unit; the table has 2^12 steps a unit
    // and starts at -1. Sums stay within -1 .. 2 for any real profile; beyond, they are clamped.
    const auto out = [encode](int32_t v) {
      return encode[std::clamp((v + (1 << 17)) >> 18, -kEncodeSteps, 2 * kEncodeSteps - 1) +
                    kEncodeSteps];
    };
    for (int y = 0; y < height; ++y) {
      uchar* p = pixels + line * y;
      for (int x = 0; x < width; ++x, p += channels) {
        const int32_t r = inR[p[red]], g = inG[p[green]], b = inB[p[blue]];
        const uint8_t outR = out(m00 * r + m01 * g + m02 * b);
        const uint8_t outG = out(m10 * r + m11 * g + m12 * b);
        const uint8_t outB = out(m20 * r + m21 * g + m22 * b);
        p[red] = outR;
        p[green] = outG;
        p[blue] = outB;
      }
    }
  }

 private:
  int32_t in_[3][256] = {};
  int32_t matrix_[3][3] = {};
  const uint8_t* encode_ = nullptr;
};

bool ConvertToSrgb(QImage& picture, const QByteArray& iccProfile) {
  const cmsUInt32Number type = PixelType(picture.format());
  if (iccProfile.isEmpty() || picture.isNull() || type == 0) return false;
  const TProfile source(cmsOpenProfileFromMem(iccProfile.constData(),
                                              cmsUInt32Number(iccProfile.size())));
  if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return false;
  const cmsProfileClassSignature kind = cmsGetDeviceClass(source.get());
  if (kind != cmsSigInputClass && kind != cmsSigDisplayClass && kind != cmsSigColorSpaceClass &&
      kind != cmsSigOutputClass)
    return false;
  // A shared picture (or one over another library's pixels) gets its own copy here, whose rows
  // may be laid out differently: the row length is read after.
  uchar* pixels = picture.bits();
  const cmsUInt32Number line = cmsUInt32Number(picture.bytesPerLine());
  TMatrixShaperTransform fast;
  if (fast.Build(source.get())) {
    const int w = picture.width(), h = picture.height();
    const auto rows = [&](int first, int count) {
      uchar* start = pixels + qsizetype(line) * first;
      if (type == TYPE_RGB_8) fast.Apply(start, w, count, line, 3, 0, 1, 2);
      else if (type == TYPE_RGBA_8) fast.Apply(start, w, count, line, 4, 0, 1, 2);
      else if (type == TYPE_BGRA_8) fast.Apply(start, w, count, line, 4, 2, 1, 0);
      else fast.Apply(start, w, count, line, 4, 1, 2, 3);
    };
    // A photo-sized picture is shared with a second thread: opening a photo waits on this.
    if (qint64{w} * h >= kPixelsForTwoThreads) {
      std::thread other(rows, h / 2, h - h / 2);
      rows(0, h / 2);
      other.join();
    } else {
      rows(0, h);
    }
    return true;
  }
  const TProfile srgb(cmsCreate_sRGBProfile());
  cmsHTRANSFORM transform =
      cmsCreateTransform(source.get(), type, srgb.get(), type, INTENT_PERCEPTUAL,
                         type == TYPE_RGB_8 ? 0 : cmsFLAGS_COPY_ALPHA);
  if (!transform) return false;
  cmsDoTransformLineStride(transform, pixels, pixels, cmsUInt32Number(picture.width()),
                           cmsUInt32Number(picture.height()), line, line, 0, 0);
  cmsDeleteTransform(transform);
  return true;
}
