#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Brush.h"
#include "NaturalPaint.h"
#include "TiledLayer.h"

namespace {

int Channel(uint32_t c, int k) { return static_cast<int>((c >> (8 * k)) & 0xFF); }

// The grey level whose lightness is closest to L.
int GreyOf(double L) {
  int best = 0;
  for (int g = 1; g < 256; ++g)
    if (std::abs(GreyLightness(g) - L) < std::abs(GreyLightness(best) - L)) best = g;
  return best;
}

double HueDistance(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

TEST(NaturalPaint, OkLabMatchesPublishedValues) {
  // Reference values of the OKLab definition for the sRGB primaries and mid-grey.
  struct Case {
    uint32_t color;
    double L, a, b;
  } cases[] = {
      {0x0000FF, 0.62796, 0.22486, 0.12585},   // red
      {0x00FF00, 0.86644, -0.23389, 0.17950},  // green
      {0xFF0000, 0.45201, -0.03246, -0.31153}, // blue
      {0xFFFFFF, 1.0, 0.0, 0.0},
      {0x000000, 0.0, 0.0, 0.0},
      {0x808080, 0.59987, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const TOkLab lab = ColorToOkLab(c.color);
    EXPECT_NEAR(lab.L, c.L, 2e-4) << std::hex << c.color;
    EXPECT_NEAR(lab.a, c.a, 2e-4) << std::hex << c.color;
    EXPECT_NEAR(lab.b, c.b, 2e-4) << std::hex << c.color;
    EXPECT_EQ(OkLabToColor(lab), c.color) << "round trip";
  }
  EXPECT_NEAR(ColorLightnessLStar(0x808080), 53.585, 0.01);
  EXPECT_NEAR(ColorHueDegrees(0x0000FF), 29.23, 0.05);
}

TEST(NaturalPaint, BodyLightnessIsTheMedianAndTheRobustSpread) {
  std::array<uint64_t, 256> h{};
  h[128] = 10;
  TBodyLightness b = BodyLightnessFromHistogram(h);
  EXPECT_NEAR(b.Median, 0.59987, 1e-4);
  EXPECT_NEAR(b.Spread, 0.01, 1e-9) << "a flat body gets the smallest spread";

  // 20 % at grey 50, 60 % at 128, 20 % at 200: the 16th and 84th percentiles fall on the outer
  // bins.
  h = {};
  h[50] = 20;
  h[128] = 60;
  h[200] = 20;
  b = BodyLightnessFromHistogram(h);
  EXPECT_NEAR(b.Median, 0.59987, 1e-4);
  EXPECT_NEAR(b.Spread, 0.5 * (GreyLightness(200) - GreyLightness(50)), 1e-9);

  EXPECT_EQ(BodyLightnessFromHistogram({}).Median, TBodyLightness{}.Median);
}

TEST(NaturalPaint, BodyIsMeasuredUnderTheMaskOrOverTheWholePhoto) {
  auto photo = std::make_unique<TTiledLayer>();
  auto mask = std::make_unique<TTiledLayer>();
  // Left half grey 40, right half grey 220; the mask covers the right half only.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      uint8_t* p = photo->Pixel(x, y);
      p[0] = p[1] = p[2] = x < 100 ? 40 : 220;
      if (x >= 100) mask->Pixel(x, y)[3] = 255;
    }
  EXPECT_NEAR(MeasureBody(*photo, *mask, 200, 100).Median, GreyLightness(220), 1e-9);
  mask->Fill(0);
  // Without coverage the whole photo counts: half at 40, half at 220, the median is the first.
  EXPECT_NEAR(MeasureBody(*photo, *mask, 200, 100).Median, GreyLightness(40), 1e-9);
}

struct TableCase {
  const char* name;
  uint32_t color;
  double bodyMedian, bodySpread;
  double midL;      // expected OKLab lightness at the body's median
  double midHue;    // expected hue there, or < 0 for a neutral colour
  double topL = 1;  // expected lightness of the brightest grey
};

// Silver (0.75), mid-grey (0.6) and black (0.3) bodies; red, blue, white, black and a dark red.
const TableCase kTables[] = {
    // (210, 30, 30): OKLab L 0.5536, hue 27.76 degrees.
    {"red on silver", 0x1E1ED2, 0.75, 0.10, 0.5536, 27.76},
    {"red on black", 0x1E1ED2, 0.30, 0.10, 0.5536, 27.76},
    // (30, 80, 200): L 0.4778, hue 263.55.
    {"blue on silver", 0xC8501E, 0.75, 0.10, 0.4778, 263.55},
    {"blue on black", 0xC8501E, 0.30, 0.10, 0.4778, 263.55},
    // White and black paint keep a little room for highlights and shadows; white stays one and
    // a half body spreads below the top, and black's reflections top out at mid-grey (L 0.6).
    {"white on black", 0xFFFFFF, 0.30, 0.10, 0.85, -1},
    {"white on a narrow black body", 0xFFFFFF, 0.38, 0.04, 0.92, -1},
    {"black on silver", 0x000000, 0.75, 0.10, 0.17, -1, 0.6},
    {"black on black", 0x000000, 0.30, 0.10, 0.17, -1, 0.6},
    // (100, 10, 10): L 0.3237, hue 27.53.
    {"dark red on grey", 0x0A0A64, 0.60, 0.15, 0.3237, 27.53},
};

TEST(NaturalPaint, TableCentresTheBodyOnTheColourAndKeepsTheShading) {
  for (const TableCase& c : kTables) {
    SCOPED_TRACE(c.name);
    const TBodyLightness body{c.bodyMedian, c.bodySpread};
    const TShadeTable t = NaturalShadeTable(c.color, body);

    // Deep shadow stays black whatever the paint; the brightest highlight is white, or on dark
    // paint as bright as its dimmer reflections go.
    EXPECT_EQ(t[0], 0u);
    if (c.topL == 1)
      EXPECT_EQ(t[255], 0xFFFFFFu);
    else
      EXPECT_NEAR(ColorToOkLab(t[255]).L, c.topL, 0.01);

    // The shading order is kept: lightness never falls as the photo gets brighter (a rounding
    // step of the 8-bit colour at most).
    for (int g = 1; g < 256; ++g)
      ASSERT_GE(ColorToOkLab(t[g]).L, ColorToOkLab(t[g - 1]).L - 0.004) << "grey " << g;

    // The body's median lands on the colour's lightness and hue.
    const uint32_t mid = t[GreyOf(c.bodyMedian)];
    EXPECT_NEAR(ColorToOkLab(mid).L, c.midL, 0.01);
    if (c.midHue >= 0) {
      EXPECT_LT(HueDistance(ColorHueDegrees(mid), c.midHue), 3.0);
      EXPECT_GT(std::hypot(ColorToOkLab(mid).a, ColorToOkLab(mid).b), 0.05) << "coloured";
    }

    // No clipped band through the body's range: one spread either side of the median, no
    // channel sits at 0 or 255 (the shift model pins whole bands there).
    const int lo = GreyOf(c.bodyMedian - c.bodySpread), hi = GreyOf(c.bodyMedian + c.bodySpread);
    for (int g = lo; g <= hi; ++g)
      for (int k = 0; k < 3; ++k) {
        ASSERT_GT(Channel(t[g], k), 0) << "grey " << g;
        ASSERT_LT(Channel(t[g], k), 255) << "grey " << g;
      }

    // Contrast kept around the mid-tone: one spread below and above the median stay apart by
    // at least 0.8 of the two spreads in lightness, unless the paint's end of the range is
    // reached (white paint has no room above its mid-tone).
    const double below = ColorToOkLab(t[lo]).L, above = ColorToOkLab(t[hi]).L;
    const double room = std::min(1.0 - c.midL, c.bodySpread) + std::min(c.midL, c.bodySpread);
    EXPECT_GT(above - below, 0.8 * room);
  }
}

TEST(NaturalPaint, HighlightsWhitenAndShadowsDarkenWithoutLosingTheHue) {
  const TShadeTable red = NaturalShadeTable(0x1E1ED2, {0.75, 0.10});
  const TOkLab mid = ColorToOkLab(red[GreyOf(0.75)]);
  const TOkLab shine = ColorToOkLab(red[GreyOf(0.97)]);
  const TOkLab shade = ColorToOkLab(red[GreyOf(0.45)]);
  const double cMid = std::hypot(mid.a, mid.b);
  EXPECT_GT(shine.L, 0.85) << "a reflection stays bright";
  EXPECT_LT(std::hypot(shine.a, shine.b), 0.5 * cMid) << "and nearly white";
  EXPECT_LT(shade.L, mid.L - 0.15);
  EXPECT_GT(std::hypot(shade.a, shade.b), 0.3 * cMid) << "a shadow is deep red, not grey";
  EXPECT_LT(HueDistance(ColorHueDegrees(red[GreyOf(0.45)]), ColorHueDegrees(0x1E1ED2)), 5.0);

  // Black paint on a silver body: dark mid-tones, but the sky's reflection still shines, dimmer
  // than on light paint yet three times the mid-tone's lightness.
  const TShadeTable black = NaturalShadeTable(0x000000, {0.75, 0.10});
  EXPECT_LT(ColorToOkLab(black[GreyOf(0.75)]).L, 0.2);
  EXPECT_GT(ColorToOkLab(black[GreyOf(0.98)]).L, 0.5);
}

TEST(NaturalPaint, FidelityMeasuresOnKnownPictures) {
  // A 10 x 10 ramp of greys 20 ... 200 and versions of it.
  const int w = 10, h = 10;
  std::vector<uint8_t> ramp(w * h * 3), half(ramp.size()), flat(ramp.size()), tinted(ramp.size());
  for (int i = 0; i < w * h; ++i) {
    const uint8_t v = static_cast<uint8_t>(20 + (i % w) * 20);
    for (int c = 0; c < 3; ++c) {
      ramp[3 * i + c] = v;
      half[3 * i + c] = v / 2;
      flat[3 * i + c] = 100;
    }
    tinted[3 * i] = v;
    tinted[3 * i + 1] = 0;  // a pinned channel everywhere
    tinted[3 * i + 2] = 0;
  }
  const TPaintFidelity same = MeasurePaintFidelity(ramp.data(), ramp.data(), nullptr, w, h);
  EXPECT_NEAR(same.Correlation, 1, 1e-9);
  EXPECT_NEAR(same.SpreadRatio, 1, 1e-9);
  EXPECT_NEAR(same.DetailRatio, 1, 1e-9);
  EXPECT_EQ(same.NewlyClipped, 0);
  EXPECT_EQ(same.Pixels, 100);

  const TPaintFidelity halved = MeasurePaintFidelity(ramp.data(), half.data(), nullptr, w, h);
  EXPECT_NEAR(halved.Correlation, 1, 1e-9);
  EXPECT_NEAR(halved.SpreadRatio, 0.5, 0.01);  // the odd greys round down

  const TPaintFidelity flattened = MeasurePaintFidelity(ramp.data(), flat.data(), nullptr, w, h);
  EXPECT_EQ(flattened.SpreadRatio, 0);
  EXPECT_EQ(flattened.DetailRatio, 0);
  EXPECT_NEAR(flattened.MeanLightness, ColorLightnessLStar(0x646464), 1e-9);

  const TPaintFidelity pinned = MeasurePaintFidelity(ramp.data(), tinted.data(), nullptr, w, h);
  EXPECT_EQ(pinned.NewlyClipped, 1.0);
  EXPECT_NEAR(pinned.MeanHueDegrees, ColorHueDegrees(0x0000FF), 0.5) << "pure reds";

  // The mask keeps the measure to its pixels: the left half only.
  std::vector<uint8_t> mask(w * h, 0);
  for (int i = 0; i < w * h; ++i) mask[i] = i % w < 5 ? 255 : 0;
  EXPECT_EQ(MeasurePaintFidelity(ramp.data(), ramp.data(), mask.data(), w, h).Pixels, 50);
}

// The table dab written out literally, every brush pixel in turn.
void PaintDabTableLiteral(const TStampLayers& layers, const TBrush& brush, int left, int top,
                          const TShadeTable& table) {
  int index = 0;
  for (int j = 0; j < brush.Height; ++j) {
    for (int i = 0; i < brush.Width; ++i, ++index) {
      const int px = left + i, py = top + j;
      if (px < 0 || px > 2048 || py < 0 || py > 2048) continue;
      const uint8_t* photo = layers.Photo.Pixel(px, py);
      const uint32_t shaded = table[(photo[0] + photo[1] + photo[2]) / 3];
      int b = brush.Data[index];
      if (layers.LimitedToArea) b = (layers.PaintArea.Pixel(px, py)[3] * b) / 256;
      uint8_t* paint = layers.Paint.Pixel(px, py);
      for (int c = 0; c < 3; ++c) {
        const int s = Channel(shaded, c);
        paint[c] = static_cast<uint8_t>(paint[3] == 0 ? s : ((255 - b) * paint[c] + b * s) / 255);
      }
      paint[3] = static_cast<uint8_t>(std::min(255, paint[3] + b));
    }
  }
}

TEST(NaturalPaint, EveryDabPathAndThePreShadedPhotoMatchTheLiteralDab) {
  std::mt19937 rng(5);
  auto photo = std::make_unique<TTiledLayer>();
  auto area = std::make_unique<TTiledLayer>();
  auto paintStart = std::make_unique<TTiledLayer>();
  for (auto* layer : {photo.get(), area.get(), paintStart.get()})
    for (size_t i = 0; i < static_cast<size_t>(TTiledLayer::Stride) * 2049; i += 4) {
      uint32_t v = rng();
      if (layer == paintStart.get() && (v & 0x300) == 0) v &= 0x00FFFFFFu;  // some transparent
      std::memcpy(layer->Pixels + i, &v, 4);
    }
  TShadeTable table;
  for (uint32_t& e : table) e = rng() & 0xFFFFFFu;
  auto shaded = std::make_unique<TTiledLayer>();
  ShadePhoto(*photo, table, *shaded);
  TBrush brush;
  brush.Width = brush.Height = 128;
  brush.Data.assign(128 * 128, 0);
  GenerateBrush(brush, 60, 30);

  const struct {
    int left, top;
  } places[] = {{300, 400}, {-70, 5}, {1990, 1987}, {3, -127}, {2048, 100}};
  for (bool limited : {false, true}) {
    for (const auto& at : places) {
      auto expect = std::make_unique<TTiledLayer>();
      std::memcpy(expect->Pixels, paintStart->Pixels, TTiledLayer::Stride * 2049);
      PaintDabTableLiteral({*expect, *photo, *area, limited}, brush, at.left, at.top, table);
      for (TDabPath path : {TDabPath::Scalar, TDabPath::Sse2, TDabPath::Fastest}) {
        auto got = std::make_unique<TTiledLayer>();
        std::memcpy(got->Pixels, paintStart->Pixels, TTiledLayer::Stride * 2049);
        PaintDabTable(path, {*got, *photo, *area, limited}, brush, at.left, at.top, table);
        ASSERT_EQ(std::memcmp(got->Pixels, expect->Pixels, TTiledLayer::Stride * 2049), 0)
            << "path " << static_cast<int>(path) << " at " << at.left << "," << at.top
            << (limited ? " limited" : "");
        std::memcpy(got->Pixels, paintStart->Pixels, TTiledLayer::Stride * 2049);
        PaintDabShaded(path, {*got, *photo, *area, limited}, brush, at.left, at.top, *shaded);
        ASSERT_EQ(std::memcmp(got->Pixels, expect->Pixels, TTiledLayer::Stride * 2049), 0)
            << "pre-shaded, path " << static_cast<int>(path) << " at " << at.left << ","
            << at.top << (limited ? " limited" : "");
      }
    }
  }
}

}  // namespace
