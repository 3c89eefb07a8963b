// Colour profiles that parse but describe no real screen are left out and told, and CMYK JPEGs
// (Adobe's inverted ones, YCCK, plain) come out in the colours lcms2 gives them, through their
// own profile or the standard press one, halved or at full size.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ColourProfile.h"
#include "IccSamples.h"
#include "Photo.h"

namespace {

QByteArray Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  QByteArray bytes;
  if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(qsizetype(size));
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile) cmsCloseProfile(profile);
  return bytes;
}

// An RGB profile of sRGB's primaries whose red, green and blue curves are given, then changed
// by edit (colourants rewritten, say) before it is saved.
QByteArray RgbProfile(const std::function<cmsToneCurve*()>& curve,
                      const std::function<void(cmsHPROFILE)>& edit = {}) {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* curves[3] = {curve(), curve(), curve()};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  for (cmsToneCurve* c : curves) cmsFreeToneCurve(c);
  if (profile && edit) edit(profile);
  return Saved(profile);
}

cmsToneCurve* Gamma(double g) { return cmsBuildGamma(nullptr, g); }

// A gamut far wider than sRGB's, which the tabulated conversion leaves to lcms2.
QByteArray ProPhotoProfile() {
  const cmsCIExyY white{0.3457, 0.3585, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
  cmsToneCurve* curve = Gamma(1.8);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return Saved(profile);
}
cmsToneCurve* Table(const std::vector<cmsUInt16Number>& values) {
  return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(values.size()), values.data());
}

void SetColourants(cmsHPROFILE profile, cmsCIEXYZ red, cmsCIEXYZ green, cmsCIEXYZ blue) {
  cmsWriteTag(profile, cmsSigRedColorantTag, &red);
  cmsWriteTag(profile, cmsSigGreenColorantTag, &green);
  cmsWriteTag(profile, cmsSigBlueColorantTag, &blue);
}

// sRGB's colourants adapted to D50, as lcms2 computes them.
void SrgbColourants(cmsCIEXYZ out[3]) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                   cmsSigBlueColorantTag};
  for (int c = 0; c < 3; ++c) out[c] = *static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, tags[c]));
  cmsCloseProfile(srgb);
}

QImage Ramps(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h - 2)));
  return img;
}

QByteArray JpegOf(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(95);
  writer.write(picture);
  return bytes;
}

// A profile that parses but lies turns the photo black, white or strips a channel when it is
// applied; left out, the photo keeps its pixels (as sRGB) and the open says so. Real profiles,
// wide, linear or of another gamma, are still applied.
TEST(ColourProfiles, ProfilesNoRealScreenHasAreIgnoredAndTold) {
  cmsCIEXYZ srgb[3];
  SrgbColourants(srgb);
  const auto scaled = [](cmsCIEXYZ c, double f) { return cmsCIEXYZ{c.X * f, c.Y * f, c.Z * f}; };
  const cmsCIEXYZ third{0.9642 / 3, 1.0 / 3, 0.8249 / 3};
  const auto srgbCurve = [] {
    const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, p);
  };
  std::vector<cmsUInt16Number> zigzag(256), backwards(256), dim(256);
  for (int i = 0; i < 256; ++i) {
    zigzag[size_t(i)] = cmsUInt16Number(i * 257 / (i % 32 < 16 ? 1 : 2));
    backwards[size_t(i)] = cmsUInt16Number((255 - i) * 257);
    dim[size_t(i)] = cmsUInt16Number(i * 257 / 2);
  }
  struct Case {
    const char* what;
    QByteArray icc;
    bool applied;
  };
  const Case cases[] = {
      {"sRGB's curve", RgbProfile(srgbCurve), true},
      {"gamma 2.2", RgbProfile([] { return Gamma(2.2); }), true},
      {"gamma 1.8", RgbProfile([] { return Gamma(1.8); }), true},
      {"linear light", RgbProfile([] { return Gamma(1.0); }), true},
      {"red and green swapped",
       RgbProfile(srgbCurve, [&](cmsHPROFILE p) { SetColourants(p, srgb[1], srgb[0], srgb[2]); }),
       true},
      {"a wide gamut (ProPhoto's primaries, gamma 1.8)", ProPhotoProfile(), true},
      {"all-zero colourants",
       RgbProfile(srgbCurve, [](cmsHPROFILE p) { SetColourants(p, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}); }),
       false},
      {"colourants of +-32768",
       RgbProfile(srgbCurve,
                  [](cmsHPROFILE p) {
                    SetColourants(p, {32767.99, -32768, 32767.99}, {-32768, 32767.99, -32768},
                                  {-32768, -32768, 32767.99});
                  }),
       false},
      {"white at half the luminance",
       RgbProfile(srgbCurve,
                  [&](cmsHPROFILE p) {
                    SetColourants(p, scaled(srgb[0], 0.5), scaled(srgb[1], 0.5), scaled(srgb[2], 0.5));
                  }),
       false},
      {"colourants adding up far from D50",
       RgbProfile(srgbCurve,
                  [&](cmsHPROFILE p) { SetColourants(p, srgb[0], srgb[1], scaled(srgb[2], 3)); }),
       false},
      {"blue of negative luminance",
       RgbProfile(srgbCurve,
                  [&](cmsHPROFILE p) {
                    // The white stays where it belongs.
                    SetColourants(p, {srgb[0].X, srgb[0].Y + srgb[2].Y + 0.05, srgb[0].Z},
                                  srgb[1], {srgb[2].X, -0.05, srgb[2].Z});
                  }),
       false},
      {"three equal colourants (singular, white right)",
       RgbProfile(srgbCurve, [&](cmsHPROFILE p) { SetColourants(p, third, third, third); }), false},
      {"gamma 32767", RgbProfile([] { return Gamma(32767); }), false},
      {"a negative type-4 gamma",
       RgbProfile([] {
         const cmsFloat64Number p[5] = {-2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
         return cmsBuildParametricToneCurve(nullptr, 4, p);
       }),
       false},
      {"gamma 6: mid-grey near black", RgbProfile([] { return Gamma(6); }), false},
      {"gamma 0.2: mid-grey near white", RgbProfile([] { return Gamma(0.2); }), false},
      {"a curve that turns back", RgbProfile([&] { return Table(zigzag); }), false},
      {"a curve from white to black", RgbProfile([&] { return Table(backwards); }), false},
      {"a curve ending at half", RgbProfile([&] { return Table(dim); }), false},
  };
  const QImage source = Ramps(64, 48);
  const QByteArray plain = JpegOf(source);
  QImage plainPrepared;
  ASSERT_TRUE(PreparePhotoBytes(plain, false, plainPrepared).Ok());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_FALSE(k.icc.isEmpty()) << "lcms2 wrote no profile";
    QImage picture = source;
    EXPECT_EQ(ConvertToSrgb(picture, k.icc),
              k.applied ? TProfileUse::Converted : TProfileUse::Ignored);
    if (!k.applied) {
      EXPECT_EQ(picture, source) << "the pixels are kept";
    }

    // Through a photo file: the status carries the note, prepared and at full size alike.
    const QByteArray jpeg = icc_samples::JpegWithIccProfile(plain, k.icc);
    QImage prepared, decoded;
    const TPhotoStatus status = PreparePhotoBytes(jpeg, false, prepared);
    ASSERT_TRUE(status.Ok());
    EXPECT_EQ(status.ProfileIgnored, !k.applied);
    const TPhotoStatus full = DecodePhotoBytes(jpeg, decoded);
    ASSERT_TRUE(full.Ok());
    EXPECT_EQ(full.ProfileIgnored, !k.applied);
    if (!k.applied) {
      EXPECT_EQ(prepared, plainPrepared);
    }
  }
  // Unreadable bytes are told the same way; no profile at all is nothing to tell.
  QImage prepared;
  EXPECT_TRUE(PreparePhotoBytes(icc_samples::JpegWithIccProfile(plain, "not a profile"), false,
                                prepared)
                  .ProfileIgnored);
  EXPECT_FALSE(PreparePhotoBytes(plain, false, prepared).ProfileIgnored);
}

// ---- CMYK JPEGs ----

// Ink amounts of the patches, in percent: paper, each ink, overprints, greys, and the colours
// of cars and skin.
struct TInks {
  double C, M, Y, K;
};
const TInks kPatches[] = {
    {0, 0, 0, 0},     {100, 0, 0, 0},  {0, 100, 0, 0},   {0, 0, 100, 0},   {0, 0, 0, 100},
    {50, 0, 0, 0},    {0, 50, 0, 0},   {0, 0, 50, 0},    {0, 0, 0, 50},    {100, 100, 0, 0},
    {0, 100, 100, 0}, {100, 0, 100, 0}, {30, 20, 20, 10}, {5, 30, 40, 0},  {0, 95, 85, 5},
    {90, 60, 0, 10},  {60, 0, 90, 20}, {75, 68, 67, 90},
};
constexpr int kPatchCount = int(sizeof kPatches / sizeof kPatches[0]);

uchar InkByte(double percent) { return uchar(std::lround(percent * 2.55)); }

enum class TCmykKind { AdobeCmyk, AdobeYcck, PlainCmyk };

// A CMYK JPEG of the patches side by side across w x h, written by libjpeg as the kind says:
// with Adobe's marker (transform 0 for CMYK, 2 for YCCK) the values inverted as Adobe's programs
// write them, without it as plain ink amounts. Quality 100, so flat patches keep their values.
QByteArray CmykJpeg(int w, int h, TCmykKind kind, const QByteArray& icc) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, kind == TCmykKind::AdobeYcck ? JCS_YCCK : JCS_CMYK);
  info.write_Adobe_marker = kind != TCmykKind::PlainCmyk;
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (!icc.isEmpty())
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc.constData()),
                           unsigned(icc.size()));
  std::vector<JSAMPLE> row(size_t(w) * 4);
  const bool inverted = kind != TCmykKind::PlainCmyk;
  for (int x = 0; x < w; ++x) {
    const TInks& p = kPatches[x * kPatchCount / w];
    const double inks[4] = {p.C, p.M, p.Y, p.K};
    for (int c = 0; c < 4; ++c) {
      const uchar ink = InkByte(inks[c]);
      row[size_t(x) * 4 + size_t(c)] = inverted ? uchar(255 - ink) : ink;
    }
  }
  JSAMPROW rows[1] = {row.data()};
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
  free(buffer);
  return bytes;
}

// A CMYK press profile made here, unlike the standard one: each ink absorbs its own light and
// a little of its neighbours'; Lab sampled on a 9-step grid, the paper at the white of the
// connection space as the perceptual table of a press profile has it.
QByteArray MadeCmykProfile() {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(
      grid,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
        const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0,
                     k = in[3] / 65535.0;
        // Linear light of sRGB's primaries, then to XYZ (D50) by sRGB's adapted matrix.
        const double dark = 1 - 0.85 * k;
        const double r = (1 - 0.9 * c) * (1 - 0.08 * m) * dark;
        const double g = (1 - 0.85 * m) * (1 - 0.2 * c) * (1 - 0.05 * y) * dark;
        const double b = (1 - 0.9 * y) * (1 - 0.25 * m) * (1 - 0.1 * c) * dark;
        const cmsCIEXYZ xyz{0.4361 * r + 0.3851 * g + 0.1431 * b,
                            0.2225 * r + 0.7169 * g + 0.0606 * b,
                            0.0139 * r + 0.0971 * g + 0.7141 * b};
        cmsCIELab lab;
        cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
        cmsFloat2LabEncoded(out, &lab);
        return TRUE;
      },
      nullptr, 0);
  cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(lut, cmsAT_END, grid);
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, lut);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(lut);
  return Saved(profile);
}

// lcms2's conversion of ink amounts through the profile to sRGB, in floating point, as Lab.
cmsCIELab ReferenceLab(const QByteArray& icc, const TInks& inks) {
  cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toSrgb =
      cmsCreateTransform(source, TYPE_CMYK_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  // The ink amounts the file holds, after their rounding to bytes.
  const double in[4] = {InkByte(inks.C) / 2.55, InkByte(inks.M) / 2.55, InkByte(inks.Y) / 2.55,
                        InkByte(inks.K) / 2.55};
  double rgb[3];
  cmsDoTransform(toSrgb, in, rgb, 1);
  for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);  // as sRGB shows it
  cmsCIELab out{};
  cmsDoTransform(toLab, rgb, &out, 1);
  cmsDeleteTransform(toLab);
  cmsDeleteTransform(toSrgb);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  return out;
}

cmsCIELab ShownLab(QRgb colour) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  const uchar rgb[3] = {uchar(qRed(colour)), uchar(qGreen(colour)), uchar(qBlue(colour))};
  cmsCIELab out{};
  cmsDoTransform(t, rgb, &out, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return out;
}

// Each patch's centre against lcms2's conversion through profile; mirrored, the patches run
// from the right.
void ExpectPatchesLike(const QImage& picture, const QByteArray& profile, bool mirrored) {
  ASSERT_FALSE(picture.isNull());
  const int w = picture.width();
  double worst = 0;
  for (int i = 0; i < kPatchCount; ++i) {
    const int x = (2 * i + 1) * w / (2 * kPatchCount);
    const QRgb got = picture.pixel(mirrored ? w - 1 - x : x, picture.height() / 2);
    const cmsCIELab gotLab = ShownLab(got), wantLab = ReferenceLab(profile, kPatches[i]);
    const double difference = cmsCIE2000DeltaE(&gotLab, &wantLab, 1, 1, 1);
    worst = std::max(worst, difference);
    EXPECT_LE(difference, 3.0) << "patch " << i << ": got " << qRed(got) << "," << qGreen(got)
                               << "," << qBlue(got);
  }
  ::testing::Test::RecordProperty("worst_delta_e", std::to_string(worst));
}

TEST(CmykJpegs, ComeOutAsLcmsConvertsThemThroughTheirProfileOrTheStandardOne) {
  const QByteArray& standard = StandardCmykProfile();
  ASSERT_FALSE(standard.isEmpty()) << "the system's standard CMYK profile (libgs-common)";
  const QByteArray made = MadeCmykProfile();
  ASSERT_FALSE(made.isEmpty());
  // The two profiles differ where it shows: a decoder taking the wrong one fails.
  double apart = 0;
  for (const TInks& p : kPatches) {
    const cmsCIELab a = ReferenceLab(made, p), b = ReferenceLab(standard, p);
    apart = std::max(apart, double(cmsCIE2000DeltaE(&a, &b, 1, 1, 1)));
  }
  ASSERT_GT(apart, 10.0);

  const std::pair<const char*, TCmykKind> kinds[] = {{"Adobe CMYK", TCmykKind::AdobeCmyk},
                                                      {"Adobe YCCK", TCmykKind::AdobeYcck},
                                                      {"plain CMYK", TCmykKind::PlainCmyk}};
  struct Embedded {
    const char* what;
    QByteArray icc;
    const QByteArray& expected;  // the profile the colours must come through
    bool told;
  };
  const Embedded profiles[] = {
      {"its own profile", made, made, false},
      {"no profile", {}, standard, false},
      {"an RGB profile", SrgbIccProfile(), standard, true},
      {"unreadable bytes", "not a profile", standard, true},
  };
  for (const auto& [kindName, kind] : kinds)
    for (const Embedded& e : profiles) {
      SCOPED_TRACE(std::string(kindName) + ", " + e.what);
      const QByteArray jpeg = CmykJpeg(18 * 16, 16, kind, e.icc);
      QImage prepared, decoded;
      const TPhotoStatus status = PreparePhotoBytes(jpeg, false, prepared);
      ASSERT_TRUE(status.Ok());
      EXPECT_EQ(status.ProfileIgnored, e.told);
      EXPECT_EQ(prepared.format(), QImage::Format_RGB888);
      ExpectPatchesLike(prepared, e.expected, false);
      const TPhotoStatus full = DecodePhotoBytes(jpeg, decoded);
      ASSERT_TRUE(full.Ok());
      EXPECT_EQ(full.ProfileIgnored, e.told);
      ExpectPatchesLike(decoded, e.expected, false);
    }
}

// A CMYK photo larger than the editing size is halved as it is decoded, mirrored or not, and
// decoded whole at its own size for the finished picture, in the same colours.
TEST(CmykJpegs, AreHalvedMirroredAndDecodedAtFullSize) {
  const QByteArray made = MadeCmykProfile();
  for (const TCmykKind kind : {TCmykKind::AdobeCmyk, TCmykKind::AdobeYcck}) {
    const QByteArray jpeg = CmykJpeg(4400, 40, kind, made);
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(std::to_string(int(kind)) + (mirror ? " mirrored" : ""));
      QImage prepared;
      ASSERT_TRUE(PreparePhotoBytes(jpeg, mirror, prepared).Ok());
      EXPECT_EQ(prepared.size(), QSize(1100, 10));
      ExpectPatchesLike(prepared, made, mirror);
    }
    TPhotoSource source;
    source.Bytes = jpeg;
    source.Size = QSize(4400, 40);
    QImage full;
    ASSERT_TRUE(DecodePhotoSource(source, full).Ok());
    EXPECT_EQ(full.size(), QSize(4400, 40));
    ExpectPatchesLike(full, made, false);
  }
}

}  // namespace
