// The photo's light on placed elements, headless: the light map measured under an element on
// synthetic photos (a gradient, a crease, a highlight, a flat panel, a wheel in an arch's shadow)
// and the per-pixel arithmetic, at a real photo size; the element's picture lit once with it.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "EditSession.h"
#include "ElementLight.h"
#include "Elements.h"
#include "QuadGeometry.h"
#include "TiledLayer.h"

namespace {

// A photo of the largest editing size whose grey at (x, y) is given.
std::unique_ptr<TTiledLayer> Photo(const std::function<int(int x, int y)>& grey) {
  auto photo = std::make_unique<TTiledLayer>();
  photo->Width = photo->Height = 2048;
  for (int y = 0; y < photo->Height; ++y)
    for (int x = 0; x < photo->Width; ++x) {
      uint8_t* p = photo->Pixel(x, y);
      p[0] = p[1] = p[2] = uint8_t(std::clamp(grey(x, y), 0, 255));
      p[3] = 255;
    }
  return photo;
}

// An upright element over [left, right] x [top, bottom], as created (C0 left-bottom).
TPlacedElement Element(int category, float left, float top, float right, float bottom) {
  TPlacedElement e;
  e.Present = 1;
  e.Category = category;
  e.Color.Color = 0xFFFFFF;
  e.Corners.c[0] = {left, bottom, 0, 0};
  e.Corners.c[1] = {right, bottom, 1, 0};
  e.Corners.c[2] = {right, top, 1, 1};
  e.Corners.c[3] = {left, top, 0, 1};
  return e;
}

double Lightness(const uint8_t rgb[3]) {
  return std::cbrt(0.2126 * SrgbToLinear(rgb[0] / 255.0) + 0.7152 * SrgbToLinear(rgb[1] / 255.0) +
                   0.0722 * SrgbToLinear(rgb[2] / 255.0));
}

double PhotoLightness(const TTiledLayer& photo, TPointF p) {
  return Lightness(photo.Pixel(std::clamp(int(p.x), 0, photo.Width - 1),
                               std::clamp(int(p.y), 0, photo.Height - 1)));
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= double(a.size()), mb /= double(b.size());
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// The element's pixel at map point (u, v) drawn in its light, from its own colour there.
void Lit(const TElementLight& light, double u, double v, const uint8_t own[3], uint8_t out[3]) {
  uint8_t texel[3];
  SampleLightMap(light, u, v, texel);
  LitElementColor(light, texel, own, out);
}

}  // namespace

TEST(PhotoLight, TheMapLiesOnTheQuadAsItIsDrawn) {
  // A quad that is no parallelogram: the vertices the quad is drawn through land where the map's
  // points of the same place do.
  TPlacedElement e = Element(1, 100, 50, 300, 200);
  e.Corners.c[2].x = 380;
  e.Corners.c[2].y = 20;
  QuadCorners unit = e.Corners;
  const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; ++k) unit.c[k].s = st[k][0], unit.c[k].t = st[k][1];
  for (const TScreenVertex& v : CornerTriangles(unit, 1, 0, 0)) {
    const TPointF p = QuadPoint(e.Corners, v.s, v.t);
    EXPECT_NEAR(p.x, v.x, 1e-3) << v.s << ", " << v.t;
    EXPECT_NEAR(p.y, v.y, 1e-3) << v.s << ", " << v.t;
  }
  // Within a triangle the mapping is linear: a point a third of the way from C0 to the middle
  // of C0 C1 and of C0 C3.
  const TPointF p = QuadPoint(e.Corners, 1.0 / 6, 1.0 / 6);
  EXPECT_NEAR(p.x, 100 + 200.0 / 6 * 1, 1e-3);
  EXPECT_NEAR(p.y, 200 - 150.0 / 6, 1e-3);
}

TEST(PhotoLight, AStickerOnAFlatPanelLooksAsChosen) {
  const auto photo = Photo([](int, int) { return 140; });
  const TPlacedElement sticker = Element(1, 500, 400, 900, 700);
  const auto light = AnalyseElementLight(*photo, photo->Width, photo->Height, sticker);
  const uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 60}, {1, 128, 254}};
  for (double u : {0.01, 0.3, 0.77, 0.99})
    for (double v : {0.02, 0.5, 0.98})
      for (const auto& c : colours) {
        uint8_t out[3];
        Lit(*light, u, v, c, out);
        EXPECT_EQ(out[0], c[0]);
        EXPECT_EQ(out[1], c[1]);
        EXPECT_EQ(out[2], c[2]);
      }
}

// Stickers on shaded bodies: the sticker's lightness follows the photo's under it.
TEST(PhotoLight, StickersTakeTheBodysShadingCreaseAndReflections) {
  struct Case {
    const char* what;
    std::function<int(int, int)> grey;
  };
  const Case cases[] = {
      {"a door shaded from left to right", [](int x, int) { return 60 + (x - 500) * 150 / 400; }},
      {"a crease across the door",
       [](int, int y) { return std::abs(y - 550) < 6 ? 70 : 150; }},
      {"a reflection on the door",
       [](int x, int y) { return 120 + int(130 * std::exp(-((x - 700) * (x - 700) + (y - 550) * (y - 550)) / 2000.0)); }},
  };
  const TPlacedElement sticker = Element(1, 500, 400, 900, 700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto photo = Photo(c.grey);
    const auto light = AnalyseElementLight(*photo, photo->Width, photo->Height, sticker);
    // A patterned sticker: its own lightness is divided out, the rest must follow the photo.
    std::vector<double> litShare, under;
    for (int j = 0; j < 60; ++j)
      for (int i = 0; i < 60; ++i) {
        const double u = (i + 0.5) / 60, v = (j + 0.5) / 60;
        const uint8_t own[3] = {uint8_t(60 + (i * 37 % 80)), uint8_t(70 + (j * 23 % 60)), 90};
        uint8_t out[3];
        Lit(*light, u, v, own, out);
        litShare.push_back(Lightness(out) / Lightness(own));
        under.push_back(PhotoLightness(*photo, QuadPoint(sticker.Corners, u, v)));
      }
    EXPECT_GE(Correlation(litShare, under), 0.8);
  }

  // Where the reflection is, a black sticker shows it; away from it, it stays black. A white
  // sticker keeps its whites on the lit side of the shaded door.
  const auto reflection = Photo(cases[2].grey);
  const auto light = AnalyseElementLight(*reflection, reflection->Width, reflection->Height, sticker);
  const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  uint8_t out[3];
  Lit(*light, 0.5, 0.5, black, out);  // (700, 550)
  EXPECT_GT(out[0], 100);
  Lit(*light, 0.05, 0.1, black, out);
  EXPECT_EQ(out[0], 0);
  const auto shaded = Photo(cases[0].grey);
  const auto doorLight = AnalyseElementLight(*shaded, shaded->Width, shaded->Height, sticker);
  Lit(*doorLight, 0.95, 0.5, white, out);
  EXPECT_EQ(out[0], 255);
  Lit(*doorLight, 0.05, 0.5, white, out);
  EXPECT_LT(out[0], 200) << "the shaded side darkens it";
}

// A rim over a wheel whose left part lies in the arch's shadow: the rim's lightness takes the
// mean and spread of the wheel's, and its left part stays darker.
TEST(PhotoLight, ARimTakesTheExposureAndShadowOfTheWheelItCovers) {
  // The old wheel: a dark disc with five bright spokes, the left third in shadow.
  auto wheel = [](int x, int y) {
    const double dx = x - 1000, dy = y - 800, r = std::hypot(dx, dy);
    if (r > 200) return 90;
    const double a = std::atan2(dy, dx);
    int g = std::fmod(a * 5 / (2 * M_PI) + 10, 1.0) < 0.3 ? 120 : 50;
    if (x < 930) g = g * 45 / 100;
    return g;
  };
  const auto photo = Photo(wheel);
  // The new rim: bright chrome with dark gaps, opaque within its circle.
  QImage picture(256, 256, QImage::Format_ARGB32);
  auto rimGrey = [](double u, double v) {
    const double a = std::atan2(v - 0.5, u - 0.5);
    return std::fmod(a * 7 / (2 * M_PI) + 10, 1.0) < 0.5 ? 230 : 40;
  };
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const double u = (x + 0.5) / 256, v = 1 - (y + 0.5) / 256;
      const bool inside = std::hypot(u - 0.5, v - 0.5) < 0.5;
      const int g = rimGrey(u, v);
      picture.setPixel(x, y, inside ? qRgba(g, g, g, 255) : qRgba(0, 0, 0, 0));
    }
  TPlacedElement rim = Element(0, 800, 600, 1200, 1000);
  rim.Tone = std::make_shared<const TPictureTone>(MeasurePictureTone(picture));
  const auto light = AnalyseElementLight(*photo, photo->Width, photo->Height, rim);

  double sumP = 0, sumP2 = 0, sumR = 0, sumR2 = 0, left = 0, right = 0;
  int n = 0, nLeft = 0, nRight = 0;
  for (int j = 0; j < 200; ++j)
    for (int i = 0; i < 200; ++i) {
      const double u = (i + 0.5) / 200, v = (j + 0.5) / 200;
      if (std::hypot(u - 0.5, v - 0.5) >= 0.5) continue;
      const uint8_t g = uint8_t(rimGrey(u, v)), own[3] = {g, g, g};
      uint8_t out[3];
      Lit(*light, u, v, own, out);
      const double L = Lightness(out), P = PhotoLightness(*photo, QuadPoint(rim.Corners, u, v));
      sumP += P, sumP2 += P * P, sumR += L, sumR2 += L * L, ++n;
      if (u < 0.25) left += L, ++nLeft;
      if (u > 0.75) right += L, ++nRight;
    }
  const double meanP = sumP / n, meanR = sumR / n;
  const double spreadP = std::sqrt(sumP2 / n - meanP * meanP);
  const double spreadR = std::sqrt(sumR2 / n - meanR * meanR);
  EXPECT_NEAR(meanR, meanP, 0.1 * meanP);
  // The rim keeps its own contrast (its grey 230 against 40), whatever the old wheel's was: a
  // rim squeezed to the old wheel's spread looks blurred.
  const double ownSpread = (std::cbrt(SrgbToLinear(230 / 255.0)) - std::cbrt(SrgbToLinear(40 / 255.0))) / 2;
  EXPECT_GT(spreadP, 0) << spreadR;
  EXPECT_NEAR(spreadR, ownSpread, 0.2 * ownSpread);
  EXPECT_LT(left / nLeft, 0.85 * right / nRight) << "the shadow stays on the rim";
  // The spokes stay crisp: texels on either side of a spoke's edge differ by more than the
  // wheel's whole spread.
  uint8_t a[3], b[3];
  const uint8_t bright[3] = {230, 230, 230}, dark[3] = {40, 40, 40};
  Lit(*light, 0.8, 0.5, bright, a);
  Lit(*light, 0.8, 0.5, dark, b);
  EXPECT_GT(Lightness(a) - Lightness(b), spreadP);
}

// The lit picture every view draws: each texel holds the light of the place on the quad where
// the drawing puts it, for a turned, pulled quad showing a mirrored part of a tinted picture;
// texels beyond that part take the light of the nearest edge; alpha stays.
TEST(PhotoLight, TheLitPictureHoldsTheLightWhereTheQuadShowsEachTexel) {
  const auto photo = Photo([](int x, int y) { return 40 + (x - 300) / 3 + (y - 200) / 5; });
  const int w = 512, h = 384;
  std::vector<uint8_t> picture(size_t(w) * h * 4);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      uint8_t* p = &picture[(size_t(j) * w + i) * 4];
      p[0] = uint8_t(i * 255 / w), p[1] = uint8_t(j * 255 / h), p[2] = uint8_t((i ^ j) & 0xFF);
      p[3] = uint8_t((i + 3 * j) % 7 == 0 ? 0 : 40 + (i + j) % 216);
    }
  // The picture's part s in [0.8, 0.2] (mirrored), t in [0.1, 0.9].
  const double s0 = 0.8, s1 = 0.2, t0 = 0.1, t1 = 0.9;
  for (int category : {CategoryStickers, CategoryRims}) {
    SCOPED_TRACE(category);
    TPlacedElement e = Element(category, 300, 200, 700, 500);
    e.Color.Color = 0x40C0FF;
    const float st[4][2] = {{float(s0), float(t0)}, {float(s1), float(t0)}, {float(s1), float(t1)},
                            {float(s0), float(t1)}};
    for (int k = 0; k < 4; ++k) e.Corners.c[k].s = st[k][0], e.Corners.c[k].t = st[k][1];
    e.Corners.c[2].x = 760, e.Corners.c[2].y = 150;  // pulled out, and no parallelogram
    const auto light = AnalyseElementLight(*photo, photo->Width, photo->Height, e);
    const TLitPicture litPicture = LitElementPicture(*light, picture.data(), w, h, true);
    ASSERT_EQ(litPicture.Width, w) << "fine enough already";
    ASSERT_EQ(litPicture.Height, h);
    const std::vector<uint8_t>& lit = litPicture.Texels;
    ASSERT_EQ(lit.size(), picture.size());
    int differs = 0;
    for (int j = 0; j < h; j += 7)
      for (int i = 0; i < w; i += 5) {
        const uint8_t* own = &picture[(size_t(j) * w + i) * 4];
        const uint8_t* got = &lit[(size_t(j) * w + i) * 4];
        // An affine part of the picture spans the quad affinely, whatever its shape.
        const double u = ((i + 0.5) / w - s0) / (s1 - s0), v = ((j + 0.5) / h - t0) / (t1 - t0);
        const uint8_t tinted[3] = {uint8_t((own[0] * 0xFF + 127) / 255),
                                   uint8_t((own[1] * 0xC0 + 127) / 255),
                                   uint8_t((own[2] * 0x40 + 127) / 255)};
        // Where the map's bilinear value rounds at a half, a place a hair away may round the
        // other way.
        bool near = false;
        for (double hair : {0.0, 1e-7, -1e-7}) {
          uint8_t want[3];
          Lit(*light, std::clamp(u + hair, 0.0, 1.0), std::clamp(v + hair, 0.0, 1.0), tinted, want);
          near = near || (std::abs(got[0] - want[0]) <= 1 && std::abs(got[1] - want[1]) <= 1 &&
                          std::abs(got[2] - want[2]) <= 1);
        }
        // Within a rim's circle the wheel interior and the contact darkening take over.
        if (category == CategoryRims && std::hypot((i + 0.5) / w - 0.5, (j + 0.5) / h - 0.5) < 0.5)
          continue;
        EXPECT_TRUE(near) << i << ", " << j;
        EXPECT_EQ(got[3], own[3]);
        differs += got[0] != tinted[0] || got[1] != tinted[1] || got[2] != tinted[2];
      }
    EXPECT_GT(differs, 1000) << "the light shows";
  }
  // Over a flat panel the lit picture is the tinted picture.
  const auto flat = Photo([](int, int) { return 140; });
  const TPlacedElement sticker = Element(1, 500, 400, 900, 700);
  const auto light = AnalyseElementLight(*flat, flat->Width, flat->Height, sticker);
  EXPECT_TRUE(LitElementPicture(*light, picture.data(), w, h, true).Texels == picture);
  // A picture too coarse for the map over the quad is made finer, as it is sampled.
  const uint8_t two[2 * 4] = {0, 0, 0, 255, 200, 100, 50, 0};
  for (bool smooth : {false, true}) {
    const TLitPicture finer = LitElementPicture(*light, two, 2, 1, smooth);
    ASSERT_EQ(finer.Width, kLitTexelsAcrossQuad);
    ASSERT_EQ(finer.Height, kLitTexelsAcrossQuad);
    const uint8_t* right = &finer.Texels[size_t(finer.Width * 3 / 4) * 4];
    EXPECT_EQ(right[0], 200) << "beyond the second texel's centre";
    const uint8_t* middle = &finer.Texels[size_t(finer.Width / 2 - 1) * 4];
    EXPECT_NEAR(middle[0], smooth ? 100 : 0, 1);
    EXPECT_NEAR(middle[3], smooth ? 128 : 255, 1);
  }
}

TEST(PhotoLight, MeasuredOnceForEachChangeAndDroppedWhenSwitchedOff) {
  TEditSession session;
  session.PhotoLayer = Photo([](int x, int) { return x / 8; });
  AppendElement(session) = Element(1, 100, 100, 300, 200);
  AppendElement(session) = Element(0, 400, 100, 600, 300);
  EXPECT_EQ(RefreshElementLight(session), 2);
  EXPECT_EQ(RefreshElementLight(session), 0) << "nothing changed";
  const auto before = session.Elements[0].Light;
  session.Elements[0].Corners.c[1].x += 1;
  EXPECT_EQ(RefreshElementLight(session), 1);
  EXPECT_NE(session.Elements[0].Light, before);
  session.Elements[1].Color.Color = 0x808080;
  EXPECT_EQ(RefreshElementLight(session), 1);
  session.Elements[1].PhotoLight = false;
  EXPECT_EQ(RefreshElementLight(session), 0);
  EXPECT_FALSE(session.Elements[1].Light);
  // A copy kept by the history that comes back with its own corners needs no new measure.
  const TPlacedElement kept = session.Elements[0];
  session.Elements[0].Corners.c[2].y += 5;
  RefreshElementLight(session);
  session.Elements[0] = kept;
  EXPECT_EQ(RefreshElementLight(session), 0);
  // An element being dragged keeps its map until it is let go; one that has none gets one.
  session.Elements[0].Corners.c[0].x += 7;
  EXPECT_EQ(RefreshElementLight(session, 0), 0);
  EXPECT_EQ(session.Elements[0].Light, kept.Light);
  EXPECT_EQ(RefreshElementLight(session), 1) << "let go";
  session.Elements[1].PhotoLight = true;
  EXPECT_EQ(RefreshElementLight(session, 1), 1);
}
