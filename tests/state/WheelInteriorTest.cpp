// A rim replaces the wheel it covers: over old wheels with bright spokes, a table of rims (opaque
// with a dark backing, with clear openings, thin spokes, a mesh, a catalog rim) is drawn lit as
// every view draws it, and nothing of the old spokes shows through its openings while the rim
// keeps its own fine detail.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "EditSession.h"
#include "ElementLight.h"
#include "Elements.h"
#include "TiledLayer.h"

namespace {

constexpr int kPhotoSide = 1400;
constexpr double kCentreX = 700, kCentreY = 650, kRadius = 240;

// The old wheel: a dark disc with bright spokes, its left part in an arch's shadow, a tyre around.
std::unique_ptr<TTiledLayer> OldWheelPhoto(int spokes, double turn) {
  auto photo = std::make_unique<TTiledLayer>();
  photo->Width = photo->Height = kPhotoSide;
  for (int y = 0; y < kPhotoSide; ++y)
    for (int x = 0; x < kPhotoSide; ++x) {
      const double dx = x + 0.5 - kCentreX, dy = y + 0.5 - kCentreY, r = std::hypot(dx, dy);
      int g = 25;  // tyre
      if (r > kRadius * 1.35) g = 120;  // body
      if (r < kRadius) {
        const double a = std::atan2(dy, dx) + turn;
        // Without spokes: a plain disc of the spoked wheel's mean lightness.
        g = spokes == 0 ? 118 : std::fmod(a * spokes / (2 * M_PI) + 100, 1.0) < 0.35 ? 215 : 45;
      }
      if (x < kCentreX - 0.5 * kRadius) g = g * 55 / 100;
      uint8_t* p = photo->Pixel(x, y);
      p[0] = p[1] = p[2] = uint8_t(g);
      p[3] = 255;
    }
  return photo;
}

bool OldSpoke(int spokes, double turn, double x, double y) {
  const double a = std::atan2(y - kCentreY, x - kCentreX) + turn;
  return std::fmod(a * spokes / (2 * M_PI) + 100, 1.0) < 0.35;
}

// A rim picture, side x side RGBA, texture rows (t up), and where its openings are.
struct TRimPicture {
  int Side = 512;
  std::vector<uint8_t> Rgba;
  std::vector<bool> Opening;
};

// opening(u, v) with u, v in [-1, 1] across the circle: true in a gap between spokes. Gaps are
// clear, or a dark opaque backing as the catalog's traced rims have.
TRimPicture DrawnRim(const std::function<bool(double, double)>& opening, bool clearGaps) {
  TRimPicture rim;
  const int n = rim.Side;
  rim.Rgba.assign(size_t(n) * n * 4, 0);
  rim.Opening.assign(size_t(n) * n, false);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double u = 2 * (i + 0.5) / n - 1, v = 2 * (j + 0.5) / n - 1, r = std::hypot(u, v);
      if (r >= 1) continue;
      uint8_t* p = &rim.Rgba[(size_t(j) * n + i) * 4];
      const bool gap = opening(u, v);
      rim.Opening[size_t(j) * n + i] = gap;
      // Machined metal: a fine brushed pattern on a bright face, which a blur would lose.
      const int metal = 175 + int(40 * std::sin(r * 260)) + ((i * 7 + j * 13) % 5) * 6;
      const int g = gap ? 18 : metal;
      p[0] = p[1] = p[2] = uint8_t(std::clamp(g, 0, 255));
      p[3] = gap && clearGaps ? 0 : 255;
    }
  return rim;
}

// A catalog rim: its gaps are where the traced backing is far darker than the metal.
TRimPicture CatalogRim(const char* file) {
  TRimPicture rim;
  const QImage image =
      QImage(QStringLiteral(CARSTYLER_SOURCE_DIR "/runtime/data/felgi/big/") + file)
          .convertToFormat(QImage::Format_RGBA8888)
          .mirrored();  // texture rows run bottom-up
  if (image.isNull() || image.width() != image.height()) return rim;
  rim.Side = image.width();
  const int n = rim.Side;
  rim.Rgba.assign(size_t(n) * n * 4, 0);
  rim.Opening.assign(size_t(n) * n, false);
  for (int j = 0; j < n; ++j) {
    const uint8_t* line = image.constScanLine(j);
    std::copy(line, line + 4 * n, &rim.Rgba[size_t(j) * n * 4]);
    for (int i = 0; i < n; ++i) rim.Opening[size_t(j) * n + i] = line[4 * i] + line[4 * i + 1] < 60;
  }
  return rim;
}

double Lightness(const uint8_t* rgb) {
  return std::cbrt(0.2126 * SrgbToLinear(rgb[0] / 255.0) + 0.7152 * SrgbToLinear(rgb[1] / 255.0) +
                   0.0722 * SrgbToLinear(rgb[2] / 255.0));
}

TPlacedElement RimOverTheWheel(const TRimPicture& rim) {
  TPlacedElement e;
  e.Present = 1;
  e.Category = CategoryRims;
  e.Color.Color = 0xFFFFFF;
  const float l = float(kCentreX - kRadius), r = float(kCentreX + kRadius);
  const float t = float(kCentreY - kRadius), b = float(kCentreY + kRadius);
  e.Corners.c[0] = {l, b, 0, 0};
  e.Corners.c[1] = {r, b, 1, 0};
  e.Corners.c[2] = {r, t, 1, 1};
  e.Corners.c[3] = {l, t, 0, 1};
  QImage picture(rim.Side, rim.Side, QImage::Format_RGBA8888);
  for (int j = 0; j < rim.Side; ++j)
    std::copy(&rim.Rgba[size_t(j) * rim.Side * 4], &rim.Rgba[size_t(j + 1) * rim.Side * 4],
              picture.scanLine(rim.Side - 1 - j));
  e.Tone = std::make_shared<const TPictureTone>(MeasurePictureTone(picture));
  return e;
}

// The share of the old wheel's spoke edges that still show in the new rim's openings: of the
// pairs of pixels a few apart across an old spoke's edge, both in openings, those whose drawn
// lightness differs visibly more or less than the same rim's drawn over a plain old wheel (the
// rim's own backing has detail too; the photo's pixels differ by about 0.4). Drawn = the lit
// picture over the photo by its alpha, at the texel each pixel's centre takes.
constexpr int kAcrossEdge = 10;
constexpr double kVisibleLightness = 0.02;
double OldSpokeEdgesShowing(const TTiledLayer& photo, const TRimPicture& rim,
                            const TLitPicture& lit, const TTiledLayer& plainPhoto,
                            const TLitPicture& plainLit, int spokes, double turn) {
  auto drawn = [&rim](const TTiledLayer& photo, const TLitPicture& lit, int x, int y,
                      bool& opening) {
    const double s = (x + 0.5 - (kCentreX - kRadius)) / (2 * kRadius);
    const double t = 1 - (y + 0.5 - (kCentreY - kRadius)) / (2 * kRadius);
    const int i = std::clamp(int(s * rim.Side), 0, rim.Side - 1);
    const int j = std::clamp(int(t * rim.Side), 0, rim.Side - 1);
    opening = std::hypot(s - 0.5, t - 0.5) < 0.48 && rim.Opening[size_t(j) * rim.Side + i];
    const int li = std::clamp(int(s * lit.Width), 0, lit.Width - 1);
    const int lj = std::clamp(int(t * lit.Height), 0, lit.Height - 1);
    const uint8_t* texel = &lit.Texels[(size_t(lj) * lit.Width + li) * 4];
    const uint8_t* under = photo.Pixel(x, y);
    const double a = texel[3] / 255.0;
    uint8_t rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = uint8_t(std::lround(texel[k] * a + under[k] * (1 - a)));
    return Lightness(rgb);
  };
  int edges = 0, showing = 0;
  for (int y = int(kCentreY - kRadius); y < int(kCentreY + kRadius); ++y)
    for (int x = int(kCentreX - kRadius); x < int(kCentreX + kRadius) - kAcrossEdge; ++x) {
      const int x2 = x + kAcrossEdge;
      if (OldSpoke(spokes, turn, x + 0.5, y + 0.5) == OldSpoke(spokes, turn, x2 + 0.5, y + 0.5))
        continue;
      bool open1 = false, open2 = false;
      const double a = drawn(photo, lit, x, y, open1), b = drawn(photo, lit, x2, y, open2);
      if (!open1 || !open2) continue;
      const double plainA = drawn(plainPhoto, plainLit, x, y, open1);
      const double plainB = drawn(plainPhoto, plainLit, x2, y, open2);
      ++edges;
      showing += std::abs((a - b) - (plainA - plainB)) > kVisibleLightness;
    }
  return edges > 0 ? double(showing) / edges : 1.0;
}

// The rim's fine detail kept: the energy of the lightness's Laplacian over the rim's metal (away
// from its openings and the tyre), lit against its own.
double LaplacianEnergyRatio(const TRimPicture& rim, const TLitPicture& lit) {
  if (lit.Width != rim.Side || lit.Height != rim.Side) return 0;
  const int n = rim.Side;
  auto L = [n](const std::vector<uint8_t>& rgba, int i, int j) {
    return Lightness(&rgba[(size_t(j) * n + i) * 4]);
  };
  double own = 0, drawn = 0;
  for (int j = 2; j < n - 2; ++j)
    for (int i = 2; i < n - 2; ++i) {
      if (std::hypot((i + 0.5) / n - 0.5, (j + 0.5) / n - 0.5) > 0.44) continue;
      bool metal = true;
      for (int dj = -2; dj <= 2 && metal; ++dj)
        for (int di = -2; di <= 2 && metal; ++di)
          metal = !rim.Opening[size_t(j + dj) * n + i + di] &&
                  rim.Rgba[(size_t(j + dj) * n + i + di) * 4 + 3] == 255;
      if (!metal) continue;
      auto laplacian = [&](const std::vector<uint8_t>& rgba) {
        return L(rgba, i - 1, j) + L(rgba, i + 1, j) + L(rgba, i, j - 1) + L(rgba, i, j + 1) -
               4 * L(rgba, i, j);
      };
      const double a = laplacian(rim.Rgba), b = laplacian(lit.Texels);
      own += a * a;
      drawn += b * b;
    }
  return own > 0 ? drawn / own : 0;
}

struct TRimCase {
  const char* Name;
  std::function<TRimPicture()> Make;
};

double Angle(double u, double v) { return std::atan2(v, u); }
bool SpokeGap(double u, double v, int spokes, double share) {
  const double r = std::hypot(u, v);
  if (r < 0.3 || r > 0.86) return false;  // hub and lip are solid
  return std::fmod(Angle(u, v) * spokes / (2 * M_PI) + 100, 1.0) < share;
}

const TRimCase kRims[] = {
    {"five spokes, dark backing",
     [] { return DrawnRim([](double u, double v) { return SpokeGap(u, v, 5, 0.6); }, false); }},
    {"seven spokes, clear openings",
     [] { return DrawnRim([](double u, double v) { return SpokeGap(u, v, 7, 0.55); }, true); }},
    {"twenty thin spokes, clear openings",
     [] { return DrawnRim([](double u, double v) { return SpokeGap(u, v, 20, 0.75); }, true); }},
    {"mesh, clear openings",
     [] {
       return DrawnRim(
           [](double u, double v) {
             const double r = std::hypot(u, v);
             if (r < 0.3 || r > 0.86) return false;
             const double a = std::fmod((u + v) * 9 + 100, 1.0), b = std::fmod((u - v) * 9 + 100, 1.0);
             return a > 0.25 && b > 0.25;
           },
           true);
     }},
    {"catalog rim felga01", [] { return CatalogRim("felga01.png"); }},
    {"catalog rim felga07", [] { return CatalogRim("felga07.png"); }},
};

}  // namespace

TEST(WheelInterior, NoOldSpokeShowsThroughTheNewRimsOpenings) {
  struct TOldWheel {
    int Spokes;
    double Turn;
  };
  const auto plainPhoto = OldWheelPhoto(0, 0);
  for (const TOldWheel old : {TOldWheel{5, 0.2}, TOldWheel{6, 0.9}}) {
    const auto photo = OldWheelPhoto(old.Spokes, old.Turn);
    for (const TRimCase& rimCase : kRims) {
      SCOPED_TRACE(testing::Message() << rimCase.Name << " over " << old.Spokes << " spokes");
      const TRimPicture rim = rimCase.Make();
      ASSERT_FALSE(rim.Rgba.empty());
      const TPlacedElement e = RimOverTheWheel(rim);
      const auto light = AnalyseElementLight(*photo, photo->Width, photo->Height, e);
      const TLitPicture lit = LitElementPicture(*light, rim.Rgba.data(), rim.Side, rim.Side, true);
      const auto plainLight =
          AnalyseElementLight(*plainPhoto, plainPhoto->Width, plainPhoto->Height, e);
      const TLitPicture plainLit =
          LitElementPicture(*plainLight, rim.Rgba.data(), rim.Side, rim.Side, true);
      const double showing =
          OldSpokeEdgesShowing(*photo, rim, lit, *plainPhoto, plainLit, old.Spokes, old.Turn);
      EXPECT_LE(showing, 0.05);
      const double detail = LaplacianEnergyRatio(rim, lit);
      EXPECT_GE(detail, 0.8);
      EXPECT_LE(detail, 1.25);
      // The whole circle within the lip is covered: nothing of the old wheel shows between the
      // spokes.
      int clear = 0;
      for (int j = 0; j < lit.Height; ++j)
        for (int i = 0; i < lit.Width; ++i)
          if (std::hypot((i + 0.5) / lit.Width - 0.5, (j + 0.5) / lit.Height - 0.5) < 0.46)
            clear += lit.Texels[(size_t(j) * lit.Width + i) * 4 + 3] != 255;
      EXPECT_EQ(clear, 0);
      std::printf("%-36s over %d spokes: old spoke edges showing %.3f, Laplacian energy %.3f\n",
                  rimCase.Name, old.Spokes, showing, detail);
    }
  }
}

// The interior is dark and smooth, and the rim darkens toward the tyre and the openings.
TEST(WheelInterior, TheInteriorIsDarkAndTheRimDarkensWhereItMeetsTheTyre) {
  for (double r = 0; r < 0.5; r += 0.01) {
    EXPECT_LT(WheelInteriorShare(r), 0.6) << r;
    EXPECT_GT(WheelInteriorShare(r), 0.05) << r;
    EXPECT_LT(std::abs(WheelInteriorShare(r + 0.01) - WheelInteriorShare(r)), 0.05) << r;
  }
  EXPECT_DOUBLE_EQ(WheelContactShade(0.3, 0), 1.0);
  EXPECT_LT(WheelContactShade(0.499, 0), 0.9);
  EXPECT_LT(WheelContactShade(0.3, 1), 0.8);
  EXPECT_GT(WheelContactShade(0.3, 0.2), WheelContactShade(0.3, 0.6));
}
