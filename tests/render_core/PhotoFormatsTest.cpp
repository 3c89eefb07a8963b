// HEIF, AVIF, WebP and TIFF photos: recognised by content, turned upright, refused before any
// decoding when their headers claim too much, and their colour profiles honoured like those of
// JPEG and PNG photos.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "PhotoSamples.h"
#include "ColourProfile.h"
#include "Exif.h"
#include "HeifBoxes.h"
#include "HeifDecode.h"
#include "Photo.h"
#include "PhotoHeader.h"

namespace {

namespace ps = photo_samples;
namespace hb = heif_boxes;

// Four flat quarters of distinct colours: every turn and mirror puts them somewhere else.
QImage Quarters(int w = 96, int h = 64) {
  // The default sides differ, so a quarter turn also swaps width and height, and a missed turn
  // already fails the size comparison.
  QImage img(w, h, QImage::Format_RGB888);
  const QRgb colours[4] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220),
                           qRgb(240, 240, 240)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, colours[(y >= h / 2) * 2 + (x >= w / 2)]);
  return img;
}

// Largest difference in a single channel, not the sum; alpha is ignored.
int ChannelDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

// The colour at the centre of each quarter.
void ExpectSameQuarters(const QImage& got, const QImage& want, int tolerance) {
  // A failed size check returns from this helper only, before pixels outside the smaller picture
  // could be read; the calling test carries on.
  ASSERT_EQ(got.size(), want.size());
  for (int qy = 0; qy < 2; ++qy)
    for (int qx = 0; qx < 2; ++qx) {
      // For a width of 96 the samples sit at x = 24 and 72, far from the borders between quarters,
      // where lossy coding blends neighbouring colours.
      const int x = want.width() / 4 + qx * want.width() / 2;
      const int y = want.height() / 4 + qy * want.height() / 2;
      EXPECT_LE(ChannelDistance(got.pixel(x, y), want.pixel(x, y)), tolerance)
          << "quarter " << qx << "," << qy;
    }
}

// One way of encoding a test picture, with the format the header reader must report for it. Make
// takes the Exif-style orientation 1 to 8 and a colour profile; the tests pass an empty array when
// they want none.
struct TFormat {
  const char* Name;
  TPhotoFormat Format;
  std::function<QByteArray(const QImage&, int orientation, const QByteArray& icc)> Make;
  int Tolerance;  // lossy codings move flat colours a little
};

const std::vector<TFormat>& Formats() {
  // HEIC and AVIF share one TPhotoFormat value because they use the same container; the second
  // argument of ps::Heif picks the coding. Tolerance 0 marks the codings that must return the
  // exact colours.
  static const std::vector<TFormat> formats = {
      {"heic", TPhotoFormat::Heif,
       [](const QImage& p, int o, const QByteArray& icc) { return ps::Heif(p, false, o, icc); }, 12},
      {"avif", TPhotoFormat::Heif,
       [](const QImage& p, int o, const QByteArray& icc) { return ps::Heif(p, true, o, icc); }, 12},
      {"webp", TPhotoFormat::Webp,
       [](const QImage& p, int o, const QByteArray& icc) { return ps::Webp(p, o, icc); }, 12},
      {"webp lossless", TPhotoFormat::Webp,
       [](const QImage& p, int o, const QByteArray& icc) { return ps::Webp(p, o, icc, true); }, 0},
      {"tiff", TPhotoFormat::Tiff,
       [](const QImage& p, int o, const QByteArray& icc) { return ps::Tiff(p, o, icc); }, 0},
      {"tiff uncompressed", TPhotoFormat::Tiff,
       [](const QImage& p, int o, const QByteArray& icc) { return ps::Tiff(p, o, icc, false); }, 0},
  };
  return formats;
}

TEST(PhotoFormats, EachFormatOpensUprightInEveryOrientation) {
  const QImage source = Quarters();
  for (const TFormat& f : Formats())
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(f.Name) + " orientation " + std::to_string(orientation));
      const QByteArray bytes = f.Make(source, orientation, {});
      ASSERT_FALSE(bytes.isEmpty());
      TPhotoFormat format;
      // The header is read on its own first, so a wrongly recognised format shows up apart from a
      // decoding error.
      const TPhotoStatus header =
          ReadPhotoHeader(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), format);
      EXPECT_EQ(format, f.Format);
      ASSERT_TRUE(header.Ok());
      // The expected picture is the source turned by OrientImage, so the container's own way of
      // storing the orientation must lead to the same result as the Exif rule.
      const QImage upright = OrientImage(source, orientation);
      QImage prepared, mirrored, decoded;
      ASSERT_TRUE(PreparePhotoBytes(bytes, false, prepared).Ok());
      EXPECT_EQ(prepared.format(), QImage::Format_RGB888);
      ExpectSameQuarters(prepared, upright, f.Tolerance);
      ASSERT_TRUE(PreparePhotoBytes(bytes, true, mirrored).Ok());
      // Mirroring applies to the upright picture. Mirroring before a quarter turn would flip top
      // and bottom instead and put the quarters elsewhere.
      ExpectSameQuarters(mirrored, upright.mirrored(true, false), f.Tolerance);
      ASSERT_TRUE(DecodePhotoBytes(bytes, decoded).Ok());
      ExpectSameQuarters(decoded, upright, f.Tolerance);
    }
}

TEST(PhotoFormats, LargePhotosAreHalvedToTheEditingSize) {
  const QImage source = Quarters(4000, 3000);
  for (const TFormat& f : Formats()) {
    if (f.Tolerance == 0 && f.Format == TPhotoFormat::Webp) continue;  // slow to encode
    SCOPED_TRACE(f.Name);
    QImage prepared;
    ASSERT_TRUE(PreparePhotoBytes(f.Make(source, 6, {}), false, prepared).Ok());
    // 4000 x 3000 is halved to 2000 x 1500, and orientation 6, a quarter turn, makes that 1500 x
    // 2000. Flat quarters look the same at either size, so the expected picture is simply drawn at
    // half size.
    ASSERT_EQ(prepared.size(), QSize(1500, 2000));
    ExpectSameQuarters(prepared, OrientImage(Quarters(2000, 1500), 6), f.Tolerance);
  }
}

// Overwrites four bytes in place, lowest byte first; the array must already reach at + 4. RIFF
// sizes use this order, while HEIF boxes need the big-endian variant below.
void PutLe32(QByteArray& b, qsizetype at, quint32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}
void PutBe32(QByteArray& b, qsizetype at, quint32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}
// Appends the lowest `bytes` bytes of v, lowest first: 258 in two bytes becomes 02 01.
void AppendLe(QByteArray& b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(char(v >> (8 * i)));
}

// A little-endian TIFF of one directory: 8-bit RGB, uncompressed, strips at `offset`.
QByteArray TiffHeaderOnly(quint32 w, quint32 h, quint32 dataBytes) {
  // The explicit length keeps the zero byte that ends the magic number, which a plain C string
  // would lose.
  QByteArray b("II*\0", 4);
  // Offset of the directory, which follows directly after this 8-byte header.
  AppendLe(b, 8, 4);
  // Tag, type and value, in the ascending tag order TIFF requires; type 3 is a 16-bit and type 4 a
  // 32-bit number. Rows per strip equals h, so the pixels form a single strip at offset 200, and
  // the last entry declares its full length whatever dataBytes really supplies.
  const quint32 entries[][3] = {{256, 4, w},     {257, 4, h},   {258, 3, 8},   {259, 3, 1},
                                {262, 3, 2},     {273, 4, 200}, {277, 3, 3},   {278, 4, h},
                                {279, 4, w * h * 3}};
  // The entry count must match the table above. With 12 bytes per entry the directory ends at 8 +
  // 2 + 9 * 12 + 4 = 122, which leaves room before offset 200.
  AppendLe(b, 9, 2);
  for (const auto& e : entries) {
    AppendLe(b, e[0], 2);
    AppendLe(b, e[1], 2);
    AppendLe(b, 1, 4);
    // A 16-bit value may be written as four bytes here, because in little-endian order its two
    // significant bytes come first in the field.
    AppendLe(b, e[2], 4);
  }
  AppendLe(b, 0, 4);
  b.resize(200, '\0');
  return b + QByteArray(qsizetype(dataBytes), '\x40');
}

TEST(PhotoFormats, HeadersClaimingTooMuchAreRefusedBeforeDecoding) {
  const QImage source = Quarters(64, 48);
  const QByteArray heic = ps::Heif(source, false);
  // The primary picture's declared size lives in its "ispe" property.
  QByteArray hugeHeic = heic;
  for (qsizetype ispe = hugeHeic.indexOf("ispe"); ispe > 0; ispe = hugeHeic.indexOf("ispe", ispe + 4)) {
    PutBe32(hugeHeic, ispe + 8, 30000);
    PutBe32(hugeHeic, ispe + 12, 30000);
  }
  // A lossless WebP header declaring 16383 x 16383 pixels before a few bytes of data.
  QByteArray hugeWebp("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2f", 21);
  AppendLe(hugeWebp, 16382u | 16382u << 14, 4);
  hugeWebp.append(QByteArray(32, '\0'));
  PutLe32(hugeWebp, 4, quint32(hugeWebp.size() - 8));
  PutLe32(hugeWebp, 16, quint32(hugeWebp.size() - 20));
  const QByteArray webp = ps::Webp(source, 6);
  // Found by fuzzing: a 16 x 12 primary picture built as a grid whose canvas claims
  // 28019 x 26161 pixels, which the HEIF library would reserve before decoding its one tile.
  QFile hugeGridFile(
      QStringLiteral(CARSTYLER_SOURCE_DIR "/tests/fixtures/photos/heic-grid-canvas-28019x26161.heic"));
  ASSERT_TRUE(hugeGridFile.open(QIODevice::ReadOnly));
  const QByteArray hugeGrid = hugeGridFile.readAll();
  // Coded pictures libheif wrote, put into files box by box.
  const hb::TCodedPicture tile = hb::CodedPictureOf(ps::Heif(ps::Pattern(64, 64), false, 1, {}, 50));
  const hb::TCodedPicture tile256 =
      hb::CodedPictureOf(ps::Heif(ps::Pattern(256, 256), false, 1, {}, 50));
  const hb::TCodedPicture av1 = hb::CodedPictureOf(ps::Heif(ps::Pattern(256, 256), true, 1, {}, 50));
  hb::TCodedPicture coded16384 = tile;
  coded16384.Config = hb::HevcConfigCodedAs(tile.Config, 16384, 16384);
  // The configuration says 64 x 64, the picture's own bytes carry parameter sets of 16384.
  hb::TCodedPicture ownSets16384 = tile;
  ownSets16384.Data = hb::ConfigUnits(coded16384.Config) + tile.Data;
  // A 2 x 2 grid naming one tile four times.
  hb::TItem sameTileGrid;
  sameTileGrid.Id = 2;
  sameTileGrid.Type = "grid";
  sameTileGrid.Data = hb::GridData(2, 2, 128, 128);
  sameTileGrid.Properties = {hb::Ispe(128, 128)};
  sameTileGrid.Tiles = {1, 1, 1, 1};
  const QByteArray sameTile = hb::File({hb::CodedItem(1, tile, {64, 64}), sameTileGrid}, 2);
  const auto single = [](const hb::TCodedPicture& coded, QSize declared, bool isAv1 = false) {
    return hb::File({hb::CodedItem(1, coded, declared, isAv1)}, 1, isAv1 ? "avif" : "heic");
  };

  struct Case {
    const char* name;
    QByteArray bytes;
    TPhotoError error;
    QSize declared;
  } cases[] = {
      {"heic claiming 30000 x 30000", hugeHeic, TPhotoError::TooLarge, QSize(30000, 30000)},
      {"heic cut short", heic.left(heic.size() / 2), TPhotoError::NoSize, QSize()},
      {"heic brand, no boxes", heic.left(40), TPhotoError::NoSize, QSize()},
      {"heic grid canvas of 733 megapixels", hugeGrid, TPhotoError::TooLarge, QSize(28019, 26161)},
      {"heic grid of 2 + 6 bytes, canvas 30000 x 30000",
       hb::Grid(tile, {64, 64}, 1, 1, {30000, 30000}, {32, 32}, {2, 6}), TPhotoError::TooLarge,
       QSize(30000, 30000)},
      {"heic grid of 2 + 6 bytes, canvas 9000 x 9000 declared 32 x 32",
       hb::Grid(tile, {64, 64}, 1, 1, {9000, 9000}, {32, 32}, {2, 6}), TPhotoError::Damaged,
       QSize(32, 32)},
      {"heic grid of 4 + 4 bytes in the file, canvas 9000 x 9000 declared 32 x 32",
       hb::Grid(tile, {64, 64}, 1, 1, {9000, 9000}, {32, 32}, {4, 4}, false),
       TPhotoError::Damaged, QSize(32, 32)},
      {"heic grid of 2 x 2 tiles that one tile covers",
       hb::Grid(tile, {64, 64}, 2, 2, {64, 64}, {64, 64}), TPhotoError::Damaged, QSize(64, 64)},
      {"heic grid naming one tile four times", sameTile, TPhotoError::Damaged, QSize(128, 128)},
      {"heic coded 16384 x 16384, declared 64 x 64", single(coded16384, {64, 64}),
       TPhotoError::Damaged, QSize(64, 64)},
      {"heic whose own parameter sets code 16384 x 16384", single(ownSets16384, {64, 64}),
       TPhotoError::Damaged, QSize(64, 64)},
      {"heic grid whose tile's own parameter sets code 16384 x 16384",
       hb::Grid(ownSets16384, {64, 64}, 1, 1, {64, 64}, {64, 64}), TPhotoError::Damaged,
       QSize(64, 64)},
      {"heic coded 256 x 256, declared 64 x 64", single(tile256, {64, 64}), TPhotoError::Damaged,
       QSize(64, 64)},
      {"avif coded 256 x 256, declared 64 x 64", single(av1, {64, 64}, true),
       TPhotoError::Damaged, QSize(64, 64)},
      {"webp claiming 16383 x 16383", hugeWebp, TPhotoError::TooLarge, QSize(16383, 16383)},
      {"webp cut short", webp.left(webp.size() - 40), TPhotoError::NoSize, QSize()},
      {"tiff claiming 40000 wide", TiffHeaderOnly(40000, 10, 0), TPhotoError::TooLarge,
       QSize(40000, 10)},
      {"tiff without its pixels", TiffHeaderOnly(3000, 2000, 100), TPhotoError::Damaged,
       QSize(3000, 2000)},
      {"tiff of 0 rows", TiffHeaderOnly(30, 0, 0), TPhotoError::NoSize, QSize()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage untouched(2, 2, QImage::Format_RGB888);
    untouched.fill(Qt::red);
    QImage image = untouched;
    const TPhotoStatus status = PreparePhotoBytes(c.bytes, false, image);
    EXPECT_EQ(status.Error, c.error);
    if (c.declared.isValid()) {
      EXPECT_EQ(status.DeclaredSize, c.declared);
    }
    EXPECT_EQ(image, untouched);
    EXPECT_EQ(DecodePhotoBytes(c.bytes, image).Error, c.error);
  }
}

// Files that libheif reads as they are, put together box by box: an item's bytes spread over
// several extents (in the item data box or in the file) are joined in order, a grid's tiles are
// cut to its canvas, and parameter sets may come in the picture's own bytes.
TEST(PhotoFormats, HeifItemsOverSeveralExtentsAndGridsOfTilesOpen) {
  const QImage quarters = Quarters(64, 64);
  const hb::TCodedPicture tile = hb::CodedPictureOf(ps::Heif(quarters, false));
  const hb::TCodedPicture av1 = hb::CodedPictureOf(ps::Heif(quarters, true));
  hb::TItem threeExtents = hb::CodedItem(1, tile, {64, 64});
  threeExtents.Extents = {10, 20, tile.Data.size() - 30};
  hb::TCodedPicture ownSets = tile;
  ownSets.Data = hb::ConfigUnits(tile.Config) + tile.Data;
  const struct {
    const char* name;
    QByteArray bytes;
    QSize size;
  } cases[] = {
      {"a picture over three extents", hb::File({threeExtents}, 1), {64, 64}},
      {"a grid of 2 + 6 bytes in the item data box",
       hb::Grid(tile, {64, 64}, 1, 1, {64, 64}, {64, 64}, {2, 6}), {64, 64}},
      {"a grid of 3 + 5 bytes in the file",
       hb::Grid(tile, {64, 64}, 1, 1, {64, 64}, {64, 64}, {3, 5}, false), {64, 64}},
      {"a grid of 2 x 3 tiles cut to 150 x 100",
       hb::Grid(tile, {64, 64}, 2, 3, {150, 100}, {150, 100}), {150, 100}},
      {"parameter sets in the picture's own bytes",
       hb::File({hb::CodedItem(1, ownSets, {64, 64})}, 1), {64, 64}},
      {"an avif put together", hb::File({hb::CodedItem(1, av1, {64, 64}, true)}, 1, "avif"),
       {64, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage decoded;
    const TPhotoStatus status = DecodePhotoBytes(c.bytes, decoded);
    ASSERT_TRUE(status.Ok()) << int(status.Error);
    EXPECT_EQ(status.DeclaredSize, c.size);
    ASSERT_EQ(decoded.size(), c.size);
    // Every tile shows the quarters: the last one cut by the canvas.
    for (int x = 0; x < c.size.width(); x += 64)
      for (int y = 0; y < c.size.height(); y += 64)
        EXPECT_LE(ChannelDistance(decoded.pixel(x + 16, y + 16), quarters.pixel(16, 16)), 12)
            << x << "," << y;
    EXPECT_LE(ChannelDistance(decoded.pixel(48, 48), quarters.pixel(48, 48)), 12);
  }
}

// libheif and its codecs allocate as the coded stream goes, so the decoding runs held to a
// budget: beyond it the photo is refused as not fitting in memory. The child that decodes may
// also use the free part of the heap it starts with, so the refusal is watched from a fresh
// process (this test run again), whose heap holds little.
TEST(PhotoFormats, HeifDecodingBeyondItsBudgetIsRefused) {
  const QByteArray heic = ps::Heif(Quarters(1024, 768), false);
  const auto* data = reinterpret_cast<const uchar*>(heic.constData());
  const TDecodedPhoto within = DecodeHeifPhoto(data, heic.size());
  ASSERT_EQ(within.Error, TPhotoError::None);
  ExpectSameQuarters(within.Picture, Quarters(1024, 768), 12);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto refusal = [&] {
    const TDecodedPhoto beyond = DecodeHeifPhoto(data, heic.size(), 256 << 10);
    std::fprintf(stderr, "refused as %d\n", int(beyond.Error));
    std::_Exit(beyond.Picture.isNull() ? 0 : 1);
  };
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's allocator ends the child its own way when memory runs out.
  EXPECT_EXIT(refusal(), ::testing::ExitedWithCode(0), "refused as [1-9]");
#else
  EXPECT_EXIT(refusal(), ::testing::ExitedWithCode(0),
              "refused as " + std::to_string(int(TPhotoError::OutOfMemory)));
#endif
}

// An AVIF whose colour description libheif hands out together with an error (found by fuzzing):
// opening it must release that description too, which the sanitizer run checks.
TEST(PhotoFormats, ABrokenColourDescriptionIsReleased) {
  // The source directory is a compile-time macro, so the fixture is found whatever the working
  // directory is.
  QFile file(QStringLiteral(CARSTYLER_SOURCE_DIR "/tests/fixtures/photos/avif-bad-colour-box.avif"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QImage picture;
  PreparePhotoBytes(bytes, false, picture);  // opened or refused: either way nothing is left over
  SUCCEED();
}

TEST(PhotoFormats, NewFormatsAreReadOnlyFromRegularFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder with a photo's extension: the name alone must not get it as far as a decoder.
  const QString folder = dir.filePath("photo.heic");
  ASSERT_TRUE(QDir().mkdir(folder));
  QImage image;
  EXPECT_EQ(PreparePhoto(folder, false, image).Error, TPhotoError::NotAFile);
  const QString file = dir.filePath("photo.webp");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(ps::Webp(Quarters(), 3));
  // Closing flushes the buffered bytes; without it PreparePhoto could read an incomplete file
  // while `out` is still open.
  out.close();
  ASSERT_TRUE(PreparePhoto(file, false, image).Ok());
  ExpectSameQuarters(image, OrientImage(Quarters(), 3), 12);
}

// ---- Colour profiles ----

// lcms2's own conversion of one colour, in floating point, to CIE Lab.
cmsCIELab ReferenceLab(const QByteArray& icc, QRgb colour) {
  // lcms2 handles are plain C resources, so the transform and both profiles are released by hand
  // before returning. Floating-point RGB runs from 0 to 1, hence the division by 255.
  cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  const double rgb[3] = {qRed(colour) / 255.0, qGreen(colour) / 255.0, qBlue(colour) / 255.0};
  cmsCIELab out{};
  cmsDoTransform(t, rgb, &out, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(source);
  return out;
}
// An sRGB colour in CIE Lab: what the converted photo shows. The reference goes out to sRGB
// too, so colours outside sRGB compare as sRGB shows them.
cmsCIELab SrgbLab(QRgb colour) { return ReferenceLab(SrgbIccProfile(), colour); }
// The sRGB value a correct conversion should give for one colour, rounded to 8 bits as a picture
// stores it. ExpectConvertedLikeLcms compares the prepared patch with this.
QRgb ThroughSrgb(const QByteArray& icc, QRgb colour) {
  cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
  const double in[3] = {qRed(colour) / 255.0, qGreen(colour) / 255.0, qBlue(colour) / 255.0};
  double out[3] = {};
  cmsDoTransform(t, in, out, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  // Floating-point transforms can leave 0 to 1 for colours outside sRGB, so the value is clamped
  // before rounding; 1.08 becomes 255 instead of overflowing into the next channel.
  const auto c = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return qRgb(c(out[0]), c(out[1]), c(out[2]));
}

// A saturated patch over the left half, a grey ramp of 16 steps over the right.
QImage PatchAndRamp(int w, int h, QRgb patch) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Integer division first yields the step, then 17 spreads the steps over 0 to 255. At width
      // 250, x = 140 gives 15 * 16 / 125 = 1, so grey 17, and x = 249 gives step 15, so 255. The
      // limit matters for odd widths, where the last column would reach step 16. In the left half
      // g is negative but unused.
      const int g = std::min(255, (x - w / 2) * 16 / (w / 2) * 17);
      img.setPixel(x, y, x < w / 2 ? patch : qRgb(g, g, g));
    }
  return img;
}

QByteArray WithQt(const QImage& picture, const QByteArray& icc, const char* format) {
  QImage tagged = picture;
  // Setting the colour space only labels the picture: the pixel values stay as they are and the
  // writer embeds the profile beside them. Converting here would leave nothing for the code under
  // test to do.
  tagged.setColorSpace(QColorSpace::fromIccProfile(icc));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(97);
  writer.write(tagged);
  return bytes;
}

// Expects a PatchAndRamp picture with the patch on the left, so a mirrored one must be flipped
// back first. The patch must also be a colour that the profile visibly moves, or the check against
// the unconverted colour fails.
void ExpectConvertedLikeLcms(const QImage& prepared, const QByteArray& icc, QRgb patch) {
  const int w = prepared.width(), h = prepared.height();
  const QRgb got = prepared.pixel(w / 4, h / 2);
  const cmsCIELab gotLab = SrgbLab(got);
  const cmsCIELab wantLab = SrgbLab(ThroughSrgb(icc, patch));
  // The distance is CIEDE2000, where 2 is a barely visible difference; this leaves room for lossy
  // coding and 8-bit rounding.
  EXPECT_LE(cmsCIE2000DeltaE(&gotLab, &wantLab, 1, 1, 1), 2.0)
      << "got " << qRed(got) << "," << qGreen(got) << "," << qBlue(got);
  // Far from lcms2's answer is far from the unconverted colour: the test sees a missed profile.
  const QRgb unconverted = patch;
  const cmsCIELab rawLab = SrgbLab(unconverted);
  EXPECT_GT(cmsCIE2000DeltaE(&rawLab, &wantLab, 1, 1, 1), 2.0);
  for (int step = 0; step < 16; ++step) {
    // Samples the middle of each grey step: at width 250 the first is at 125 + 250 / 64 = 128 and
    // the last at 125 + 31 * 250 / 64 = 246. Equal channels must stay nearly equal, which exposes
    // a colour cast or swapped channels, though not a wrong brightness.
    const QRgb grey = prepared.pixel(w / 2 + (step * 2 + 1) * w / 64, h / 2);
    EXPECT_LE(std::abs(qRed(grey) - qGreen(grey)), 2) << "step " << step;
    EXPECT_LE(std::abs(qBlue(grey) - qGreen(grey)), 2) << "step " << step;
  }
}

TEST(ColourProfiles, WideGamutPhotosAreConvertedToSrgbInEveryFormat) {
  struct Profile {
    const char* name;
    QByteArray icc;
    QRgb patch;
  } profiles[] = {{"Display P3", ps::DisplayP3Profile(), qRgb(40, 210, 60)},
                  {"Adobe RGB", ps::AdobeRgbProfile(), qRgb(90, 160, 90)}};
  // JPEG and PNG go through Qt's writer, the others through the sample encoders, with lossless
  // WebP and high HEIF quality so that coding losses stay small beside the profile's effect.
  const std::pair<const char*, std::function<QByteArray(const QImage&, const QByteArray&)>>
      makers[] = {
          {"jpeg", [](const QImage& p, const QByteArray& icc) { return WithQt(p, icc, "jpeg"); }},
          {"png", [](const QImage& p, const QByteArray& icc) { return WithQt(p, icc, "png"); }},
          {"heic", [](const QImage& p, const QByteArray& icc) { return ps::Heif(p, false, 1, icc, 95); }},
          {"avif", [](const QImage& p, const QByteArray& icc) { return ps::Heif(p, true, 1, icc, 95); }},
          {"webp", [](const QImage& p, const QByteArray& icc) { return ps::Webp(p, 1, icc, true); }},
          {"tiff", [](const QImage& p, const QByteArray& icc) { return ps::Tiff(p, 1, icc); }},
      };
  for (const Profile& profile : profiles)
    for (const auto& [name, make] : makers) {
      SCOPED_TRACE(std::string(profile.name) + " " + name);
      // An odd row length: the decoders' rows and the picture's are laid out differently.
      const QImage source = PatchAndRamp(250, 64, profile.patch);
      // Rows of 250 pixels take 750 bytes, which QImage pads to 752. Code that ignores the padding
      // would shift each row further and spoil the samples taken at half height.
      QImage prepared, decoded;
      const QByteArray bytes = make(source, profile.icc);
      ASSERT_TRUE(PreparePhotoBytes(bytes, false, prepared).Ok());
      ExpectConvertedLikeLcms(prepared, profile.icc, profile.patch);
      ASSERT_TRUE(DecodePhotoBytes(bytes, decoded).Ok());
      ExpectConvertedLikeLcms(decoded.convertToFormat(QImage::Format_RGB888), profile.icc,
                              profile.patch);
    }
}

// The tabulated matrix-and-curves path gives lcms2's own 8-bit answers, over the whole cube.
TEST(ColourProfiles, ConversionMatchesLcmsAcrossTheColourCube) {
  for (const QByteArray& icc : {ps::DisplayP3Profile(), ps::AdobeRgbProfile()}) {
    QImage picture(32 * 32, 32, QImage::Format_RGB888);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32 * 32; ++x)
        picture.setPixel(x, y, qRgb((x % 32) * 255 / 31, (x / 32) * 255 / 31, y * 255 / 31));
    QImage reference = picture;
    ASSERT_EQ(ConvertToSrgb(picture, icc), TProfileUse::Converted);
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    for (int y = 0; y < reference.height(); ++y)
      cmsDoTransform(t, reference.constScanLine(y), reference.scanLine(y), cmsUInt32Number(reference.width()));
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        worst = std::max(worst, ChannelDistance(picture.pixel(x, y), reference.pixel(x, y)));
    EXPECT_LE(worst, 2);
  }
}

TEST(ColourProfiles, ARealSizeJpegIsConvertedWhenPrepared) {
  const QByteArray p3 = ps::DisplayP3Profile();
  const QRgb patch = qRgb(200, 60, 40);
  const QByteArray jpeg = WithQt(PatchAndRamp(4000, 3000, patch), p3, "jpeg");
  // Confirms first that the encoder embedded the profile byte for byte; otherwise a failure below
  // could come from the sample instead of the conversion.
  ASSERT_EQ(JpegIccProfile(reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size()), p3);
  QImage prepared;
  ASSERT_TRUE(PreparePhotoBytes(jpeg, false, prepared).Ok());
  ASSERT_EQ(prepared.size(), QSize(2000, 1500));
  ExpectConvertedLikeLcms(prepared, p3, patch);
}

// A tagged JPEG prepares to pixel for pixel what the same JPEG untagged gives once converted:
// the profile is applied once, to every row, halved or not, mirrored or not.
TEST(ColourProfiles, APreparedJpegIsConvertedOnceOverEveryRow) {
  const QByteArray p3 = ps::DisplayP3Profile();
  for (const QSize size : {QSize(250, 64), QSize(4000, 3000)}) {
    const QImage source = PatchAndRamp(size.width(), size.height(), qRgb(200, 60, 40));
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(97);
    writer.write(source);
    const QByteArray tagged = WithQt(source, p3, "jpeg");
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(std::to_string(size.width()) + (mirror ? " mirrored" : ""));
      QImage converted, afterwards;
      ASSERT_TRUE(PreparePhotoBytes(tagged, mirror, converted).Ok());
      ASSERT_TRUE(PreparePhotoBytes(plain, mirror, afterwards).Ok());
      ASSERT_EQ(ConvertToSrgb(afterwards, p3), TProfileUse::Converted);
      EXPECT_EQ(converted, afterwards);
      ExpectConvertedLikeLcms(mirror ? converted.mirrored(true, false) : converted, p3,
                              qRgb(200, 60, 40));
    }
  }
}

TEST(ColourProfiles, PhotosWithoutAProfileOrWithABrokenOneKeepTheirColours) {
  const QImage source = PatchAndRamp(128, 32, qRgb(40, 210, 60));
  QByteArray broken = ps::DisplayP3Profile();
  broken.truncate(60);
  for (const QByteArray& icc : {QByteArray(), broken, QByteArray("not a profile at all")}) {
    QImage picture = source;
    EXPECT_EQ(ConvertToSrgb(picture, icc), icc.isEmpty() ? TProfileUse::None : TProfileUse::Ignored);
    EXPECT_EQ(picture, source);
  }
  QImage prepared;
  ASSERT_TRUE(PreparePhotoBytes(ps::Tiff(source), false, prepared).Ok());
  EXPECT_EQ(prepared, source);
}

}  // namespace
