#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FinishedPicture.h"
#include "NaturalPaint.h"
#include "PaintMaterial.h"
#include "PaintStroke.h"
#include "TiledLayer.h"

// The paint model against ray-traced ground truth: the same car under the same light rendered in
// six paints, gloss and matte (tools/photogen/render.sh paints). Each source render is repainted
// through its exact body mask in a target's colour and compared with the target's render.

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TLab {
  double L, a, b;
};

double Decode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double Encode(double v) {
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// CIELab under D65 of an sRGB pixel.
TLab Lab(const uint8_t* p) {
  const double r = Decode(p[0] / 255.0), g = Decode(p[1] / 255.0), b = Decode(p[2] / 255.0);
  const double X = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double Z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const auto f = [](double t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

// CIEDE2000 colour difference.
double DeltaE2000(const TLab& x, const TLab& y) {
  const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
  const double cm = 0.5 * (c1 + c2), cm7 = std::pow(cm, 7);
  const double g = 0.5 * (1 - std::sqrt(cm7 / (cm7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
  const double C1 = std::hypot(a1, x.b), C2 = std::hypot(a2, y.b);
  const auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = std::atan2(b, a) * 180 / kPi;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);
  const double dL = y.L - x.L, dC = C2 - C1;
  double dh = 0;
  if (C1 * C2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(C1 * C2) * std::sin(dh * kPi / 360);
  const double Lm = 0.5 * (x.L + y.L), Cm = 0.5 * (C1 + C2);
  double hm = h1 + h2;
  if (C1 * C2 != 0) {
    if (std::abs(h1 - h2) > 180) hm += hm < 360 ? 360 : -360;
    hm *= 0.5;
  }
  const double T = 1 - 0.17 * std::cos((hm - 30) * kPi / 180) + 0.24 * std::cos(2 * hm * kPi / 180) +
                   0.32 * std::cos((3 * hm + 6) * kPi / 180) -
                   0.20 * std::cos((4 * hm - 63) * kPi / 180);
  const double dTheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double Cm7 = std::pow(Cm, 7);
  const double Rc = 2 * std::sqrt(Cm7 / (Cm7 + std::pow(25.0, 7)));
  const double Sl = 1 + 0.015 * (Lm - 50) * (Lm - 50) / std::sqrt(20 + (Lm - 50) * (Lm - 50));
  const double Sc = 1 + 0.045 * Cm, Sh = 1 + 0.015 * Cm * T;
  const double Rt = -std::sin(2 * dTheta * kPi / 180) * Rc;
  return std::sqrt(std::pow(dL / Sl, 2) + std::pow(dC / Sc, 2) + std::pow(dH / Sh, 2) +
                   Rt * (dC / Sc) * (dH / Sh));
}

TEST(PaintMaterial, DeltaE2000MatchesPublishedPairs) {
  // Pairs from the CIEDE2000 test data of Sharma, Wu and Dalal.
  struct Case {
    TLab x, y;
    double dE;
  } cases[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0000},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
  };
  for (const Case& c : cases) EXPECT_NEAR(DeltaE2000(c.x, c.y), c.dE, 1e-4);
}

struct TPaint {
  const char* Name;
  double Linear[3];  // the pigment the scene was traced with
};
const TPaint kPaints[] = {
    {"black", {0.018, 0.018, 0.02}}, {"white", {0.86, 0.86, 0.84}},
    {"silver", {0.6, 0.61, 0.63}},   {"grey", {0.2, 0.2, 0.2}},
    {"red", {0.55, 0.02, 0.02}},     {"blue", {0.03, 0.08, 0.45}},
};
const char* const kScenes[] = {"demo", "profil", "auto2"};

uint32_t ChosenColour(const TPaint& paint) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c)
    out |= static_cast<uint32_t>(std::lround(Encode(paint.Linear[c]) * 255)) << (8 * c);
  return out;
}

QImage Load(const std::string& name) {
  const QImage image(QStringLiteral(CARSTYLER_SOURCE_DIR "/tests/fixtures/painttruth/") +
                     QString::fromStdString(name) + QStringLiteral(".png"));
  return image.convertToFormat(QImage::Format_RGB888);
}

struct TScene {
  int W = 0, H = 0;
  std::unique_ptr<TTiledLayer> Mask;  // alpha 255 on the body
  std::vector<uint8_t> Inner;         // the body less its edge pixels, where it is compared
};

TScene LoadScene(const char* scene) {
  TScene s;
  const QImage mask = Load(std::string(scene) + "-mask");
  s.W = mask.width();
  s.H = mask.height();
  s.Mask = std::make_unique<TTiledLayer>();
  std::vector<uint8_t> body(static_cast<size_t>(s.W) * s.H);
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) {
      const bool in = mask.constScanLine(y)[3 * x] >= 128;
      body[static_cast<size_t>(y) * s.W + x] = in;
      s.Mask->Pixel(x, y)[3] = in ? 255 : 0;
    }
  // The edge pixels of the render mix the body with what is behind it.
  s.Inner.assign(body.size(), 0);
  for (int y = 1; y + 1 < s.H; ++y)
    for (int x = 1; x + 1 < s.W; ++x) {
      const size_t i = static_cast<size_t>(y) * s.W + x;
      s.Inner[i] = body[i] && body[i - 1] && body[i + 1] && body[i - s.W] && body[i + s.W];
    }
  return s;
}

void ToLayer(const QImage& image, TTiledLayer& layer) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const uint8_t* p = image.constScanLine(y) + 3 * x;
      uint8_t* q = layer.Pixel(x, y);
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      q[3] = 255;
    }
}

struct TMeasure {
  double MeanDeltaE = 0, P90 = 0, Correlation = 0;
  double LightnessBias = 0;  // mean L* painted less true
};

TMeasure Compare(const TTiledLayer& painted, const QImage& truth, const std::vector<uint8_t>& inner,
                 int w, int h) {
  std::vector<double> dE;
  double s0 = 0, s1 = 0, s00 = 0, s11 = 0, s01 = 0, bias = 0;
  const auto luma = [](const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!inner[static_cast<size_t>(y) * w + x]) continue;
      const uint8_t* p = painted.Pixel(x, y);
      const uint8_t* t = truth.constScanLine(y) + 3 * x;
      dE.push_back(DeltaE2000(Lab(p), Lab(t)));
      bias += Lab(p).L - Lab(t).L;
      const double a = luma(p), b = luma(t);
      s0 += a;
      s1 += b;
      s00 += a * a;
      s11 += b * b;
      s01 += a * b;
    }
  TMeasure m;
  if (dE.empty()) return m;
  const double n = static_cast<double>(dE.size());
  for (double d : dE) m.MeanDeltaE += d / n;
  m.LightnessBias = bias / n;
  std::nth_element(dE.begin(), dE.begin() + static_cast<long>(0.9 * n), dE.end());
  m.P90 = dE[static_cast<size_t>(0.9 * n)];
  const double v0 = s00 / n - (s0 / n) * (s0 / n), v1 = s11 / n - (s1 / n) * (s1 / n);
  const double cov = s01 / n - (s0 / n) * (s1 / n);
  m.Correlation = v0 > 0 && v1 > 0 ? cov / std::sqrt(v0 * v1) : 0;
  return m;
}

// Today's natural model before the material: the grey-level table over the photo.
void PaintNaturalTable(const TTiledLayer& photo, const TTiledLayer& mask, int w, int h,
                       uint32_t colour, TTiledLayer& out) {
  ShadePhoto(photo, NaturalShadeTable(colour, MeasureBody(photo, mask, w, h)), out);
}

struct TPair {
  std::string Scene, Source, Target;
  TPaintFinish Finish;
  TMeasure Before, After;
};

// With PAINT_TRUTH_PICTURES naming a folder, each pair is saved there to be looked at: the
// source render, the body painted (the rest of the source around it) and the true render.
void SaveSideBySide(const TPair& pair, const TTiledLayer& source, const TTiledLayer& painted,
                    const QImage& truth, const TScene& s) {
  const char* folder = std::getenv("PAINT_TRUTH_PICTURES");
  if (!folder || !*folder) return;
  QImage out(3 * s.W, s.H, QImage::Format_RGB888);
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) {
      uint8_t* row = out.scanLine(y);
      const uint8_t* from = source.Pixel(x, y);
      const uint8_t* done = s.Mask->Pixel(x, y)[3] ? painted.Pixel(x, y) : from;
      std::copy(from, from + 3, row + 3 * x);
      std::copy(done, done + 3, row + 3 * (s.W + x));
      std::copy(truth.constScanLine(y) + 3 * x, truth.constScanLine(y) + 3 * x + 3,
                row + 3 * (2 * s.W + x));
    }
  out.save(QString::fromUtf8(folder) + QStringLiteral("/") +
           QString::fromStdString(pair.Scene + "-" + pair.Source + "-to-" + pair.Target +
                                  (pair.Finish == TPaintFinish::Matte ? "-matte" : "-gloss")) +
           QStringLiteral(".png"));
}

// Every scene's every source (gloss) in every other paint, gloss; and every gloss source painted
// matte against the matte render of the target.
std::vector<TPair> MeasureAllPairs() {
  std::vector<TPair> pairs;
  auto photo = std::make_unique<TTiledLayer>();
  auto shaded = std::make_unique<TTiledLayer>();
  for (const char* scene : kScenes) {
    const TScene s = LoadScene(scene);
    for (const TPaint& source : kPaints) {
      const QImage sourceRender = Load(std::string(scene) + "-" + source.Name + "-gloss");
      ToLayer(sourceRender, *photo);
      const TMaterialSource measured = MeasureMaterialSource(*photo, *s.Mask, s.W, s.H);
      for (const TPaint& target : kPaints) {
        for (TPaintFinish finish : {TPaintFinish::Gloss, TPaintFinish::Matte}) {
          const bool matte = finish == TPaintFinish::Matte;
          if (!matte && &source == &target) continue;
          const QImage truth = Load(std::string(scene) + "-" + target.Name + (matte ? "-matte" : "-gloss"));
          TPair pair{scene, source.Name, target.Name, finish, {}, {}};
          PaintNaturalTable(*photo, *s.Mask, s.W, s.H, ChosenColour(target), *shaded);
          pair.Before = Compare(*shaded, truth, s.Inner, s.W, s.H);
          ShadeMaterial(*photo, *s.Mask, s.W, s.H, measured, ChosenColour(target), finish, *shaded);
          pair.After = Compare(*shaded, truth, s.Inner, s.W, s.H);
          SaveSideBySide(pair, *photo, *shaded, truth, s);
          pairs.push_back(pair);
        }
      }
    }
  }
  return pairs;
}

TEST(PaintMaterial, RepaintedRendersMatchTheTracedPaint) {
  const std::vector<TPair> pairs = MeasureAllPairs();
  ASSERT_FALSE(pairs.empty());
  std::printf("%-7s %-7s %-7s %-6s | natural: dE  p90   corr | material: dE  p90   corr  dL*\n",
              "scene", "source", "target", "finish");
  for (const TPair& p : pairs) {
    std::printf("%-7s %-7s %-7s %-6s |      %5.2f %5.2f %5.3f |      %5.2f %5.2f %5.3f %5.1f\n",
                p.Scene.c_str(), p.Source.c_str(), p.Target.c_str(),
                p.Finish == TPaintFinish::Matte ? "matte" : "gloss", p.Before.MeanDeltaE,
                p.Before.P90, p.Before.Correlation, p.After.MeanDeltaE, p.After.P90,
                p.After.Correlation, p.After.LightnessBias);
  }
  // What the material reaches on these renders (the table above), held so that it does not
  // slip back: every pair within loose bounds and most within the close ones (mean 6, 90th
  // percentile 12); a black car in another paint, where the grey-level table fails worst, at
  // least 30 % better in either finish.
  double before = 0, after = 0;
  int close = 0;
  for (const TPair& p : pairs) {
    const std::string what = p.Scene + " " + p.Source + " -> " + p.Target +
                             (p.Finish == TPaintFinish::Matte ? " matte" : " gloss");
    EXPECT_LE(p.After.MeanDeltaE, 9.1) << what;
    EXPECT_LE(p.After.P90, 18.8) << what;
    close += p.After.MeanDeltaE <= 6 && p.After.P90 <= 12;
    if (p.Source == "black" && p.Target != "black") {
      EXPECT_LE(p.After.MeanDeltaE, 0.7 * p.Before.MeanDeltaE) << what;
    }
    before += p.Before.MeanDeltaE;
    after += p.After.MeanDeltaE;
  }
  std::printf("pairs within mean 6 and 90th percentile 12: %d of %zu\n", close, pairs.size());
  EXPECT_GE(close, 169);
  EXPECT_LE(after, 0.24 * before) << "over all pairs";
}

// A stroke in the same paint over the same photo and body reuses the material made for the last
// one; any change to what it is made from makes it anew.
TEST(PaintMaterial, StrokesReuseTheMaterialUntilItsInputsChange) {
  const TScene s = LoadScene("demo");
  TTiledLayer paint;
  auto photo = std::make_unique<TTiledLayer>();
  ToLayer(Load("demo-black-gloss"), *photo);
  const TStampLayers layers{paint, *photo, *s.Mask, false};
  const uint32_t red = ChosenColour(kPaints[4]), blue = ChosenColour(kPaints[5]);
  auto expected = std::make_unique<TTiledLayer>();
  const auto matches = [&](uint32_t colour, TPaintFinish finish, const TPaintStroke& stroke) {
    ShadeMaterial(*photo, *s.Mask, s.W, s.H, colour, finish, *expected);
    for (int y = 0; y < s.H; ++y)
      if (std::memcmp(expected->Pixel(0, y), stroke.Shaded->Pixel(0, y), 4 * s.W) != 0) return false;
    return true;
  };
  TPaintStroke stroke;
  BeginPaintStroke(stroke, TShadingModel::Natural, red, TPaintFinish::Gloss, layers, *s.Mask, s.W, s.H);
  EXPECT_TRUE(matches(red, TPaintFinish::Gloss, stroke));
  const uint64_t first = stroke.ShadedFrom;
  BeginPaintStroke(stroke, TShadingModel::Natural, red, TPaintFinish::Gloss, layers, *s.Mask, s.W, s.H);
  EXPECT_EQ(stroke.ShadedFrom, first);
  // A new colour or finish rebuilds the material from the photo's analysis, kept as it was.
  const TMaterialAnalysis* analysis = stroke.Analysis.get();
  const uint64_t analysedFrom = stroke.AnalysedFrom;
  BeginPaintStroke(stroke, TShadingModel::Natural, blue, TPaintFinish::Gloss, layers, *s.Mask, s.W, s.H);
  EXPECT_TRUE(matches(blue, TPaintFinish::Gloss, stroke)) << "another colour";
  BeginPaintStroke(stroke, TShadingModel::Natural, blue, TPaintFinish::Matte, layers, *s.Mask, s.W, s.H);
  EXPECT_TRUE(matches(blue, TPaintFinish::Matte, stroke)) << "another finish";
  EXPECT_EQ(stroke.Analysis.get(), analysis);
  EXPECT_EQ(stroke.AnalysedFrom, analysedFrom);
  photo->Pixel(160, 120)[1] ^= 1;
  BeginPaintStroke(stroke, TShadingModel::Natural, blue, TPaintFinish::Matte, layers, *s.Mask, s.W, s.H);
  EXPECT_TRUE(matches(blue, TPaintFinish::Matte, stroke)) << "one photo pixel changed";
  EXPECT_NE(stroke.AnalysedFrom, analysedFrom) << "one photo pixel changed";
  s.Mask->Pixel(100, 150)[3] ^= 0x80;
  const uint64_t beforeMask = stroke.ShadedFrom;
  BeginPaintStroke(stroke, TShadingModel::Natural, blue, TPaintFinish::Matte, layers, *s.Mask, s.W, s.H);
  EXPECT_NE(stroke.ShadedFrom, beforeMask) << "one body pixel changed";
}

// The old paint named instead of measured: Automatic and the measured class give today's
// pixels, a class with another remap of the shading changes them, and only a change of the
// choice takes the photo apart again.
TEST(PaintMaterial, TheOldPaintCanBeNamedInsteadOfMeasured) {
  const TScene s = LoadScene("demo");
  TTiledLayer paint;
  const uint32_t red = ChosenColour(kPaints[4]);
  struct Case {
    const char* Photo;
    TSourcePaint Measured;
    TSourcePaintChoice Other;  // a class whose shading remap differs from the measured one's
  };
  const Case cases[] = {
      {"demo-black-gloss", TSourcePaint::Black, TSourcePaintChoice::Light},
      // The silver render measures as mid; naming it silver is what the choice is for.
      {"demo-silver-gloss", TSourcePaint::Mid, TSourcePaintChoice::Silver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Photo);
    auto photo = std::make_unique<TTiledLayer>();
    ToLayer(Load(c.Photo), *photo);
    ASSERT_EQ(MeasureMaterialSource(*photo, *s.Mask, s.W, s.H).Class, c.Measured);
    auto today = std::make_unique<TTiledLayer>();
    ShadeMaterial(*photo, *s.Mask, s.W, s.H, red, TPaintFinish::Gloss, *today);
    const TStampLayers layers{paint, *photo, *s.Mask, false};
    const auto differingPixels = [&](const TPaintStroke& stroke) {
      int n = 0;
      for (int y = 0; y < s.H; ++y)
        for (int x = 0; x < s.W; ++x)
          n += std::memcmp(today->Pixel(x, y), stroke.Shaded->Pixel(x, y), 3) != 0;
      return n;
    };
    const TSourcePaintChoice named = TSourcePaintChoice(int(c.Measured) + 1);
    TPaintStroke stroke;
    BeginPaintStroke(stroke, TShadingModel::Natural, red, TPaintFinish::Gloss, layers, *s.Mask,
                     s.W, s.H, TSourcePaintChoice::Automatic);
    EXPECT_EQ(differingPixels(stroke), 0) << "automatic";
    const uint64_t automatic = stroke.AnalysedFrom;
    BeginPaintStroke(stroke, TShadingModel::Natural, red, TPaintFinish::Gloss, layers, *s.Mask,
                     s.W, s.H, named);
    EXPECT_EQ(differingPixels(stroke), 0) << "the measured class named";
    EXPECT_NE(stroke.AnalysedFrom, automatic);
    BeginPaintStroke(stroke, TShadingModel::Natural, red, TPaintFinish::Gloss, layers, *s.Mask,
                     s.W, s.H, c.Other);
    EXPECT_GT(differingPixels(stroke), 1000) << "another class";
    // Another colour or finish with the same choice keeps the analysis.
    const TMaterialAnalysis* analysis = stroke.Analysis.get();
    const uint64_t other = stroke.AnalysedFrom;
    BeginPaintStroke(stroke, TShadingModel::Natural, ChosenColour(kPaints[5]), TPaintFinish::Matte,
                     layers, *s.Mask, s.W, s.H, c.Other);
    EXPECT_EQ(stroke.Analysis.get(), analysis);
    EXPECT_EQ(stroke.AnalysedFrom, other);
    BeginPaintStroke(stroke, TShadingModel::Natural, red, TPaintFinish::Gloss, layers, *s.Mask,
                     s.W, s.H, TSourcePaintChoice::Automatic);
    EXPECT_EQ(stroke.AnalysedFrom, automatic);
    EXPECT_EQ(differingPixels(stroke), 0) << "back to automatic";
  }
}

// One analysis of the photo and body serves every colour and finish in turn (what a finish adds
// to it kept for the next) with the pixels of the material made whole from the photo each time.
TEST(PaintMaterial, OneAnalysisServesEveryColourAndFinish) {
  const TScene s = LoadScene("demo");
  auto photo = std::make_unique<TTiledLayer>();
  ToLayer(Load("demo-silver-gloss"), *photo);
  TMaterialSource overridden = MeasureMaterialSource(*photo, *s.Mask, s.W, s.H);
  overridden.Class = TSourcePaint::Black;
  overridden.ShadingPower = 0.9;
  const std::unique_ptr<TMaterialAnalysis> measured = AnalyseMaterial(*photo, *s.Mask, s.W, s.H);
  const std::unique_ptr<TMaterialAnalysis> given =
      AnalyseMaterial(*photo, *s.Mask, s.W, s.H, overridden);
  auto split = std::make_unique<TTiledLayer>();
  auto whole = std::make_unique<TTiledLayer>();
  const uint32_t colours[2] = {ChosenColour(kPaints[4]), ChosenColour(kPaints[5])};
  for (int round = 0; round < 2; ++round)
    for (int f = 0; f < 6; ++f) {
      // The second round runs the finishes backwards in the other colour.
      const auto finish = static_cast<TPaintFinish>(round == 0 ? f : 5 - f);
      const uint32_t colour = colours[round];
      for (const bool measuredSource : {true, false}) {
        if (measuredSource) {
          ShadeMaterial(*measured, colour, finish, *split);
          ShadeMaterial(*photo, *s.Mask, s.W, s.H, colour, finish, *whole);
        } else {
          ShadeMaterial(*given, colour, finish, *split);
          ShadeMaterial(*photo, *s.Mask, s.W, s.H, overridden, colour, finish, *whole);
        }
        int differing = 0;
        for (int y = 0; y < s.H; ++y)
          differing += std::memcmp(split->Pixel(0, y), whole->Pixel(0, y), 4 * s.W) != 0;
        EXPECT_EQ(differing, 0) << "finish " << static_cast<int>(finish) << " round " << round
                                << (measuredSource ? " measured" : " given");
      }
    }
}

// The finishes on the black demo car painted red: each surface's highlights against its body.
TEST(PaintFinish, EachFinishShowsTheLightItsOwnWay) {
  const TScene s = LoadScene("demo");
  auto photo = std::make_unique<TTiledLayer>();
  ToLayer(Load("demo-black-gloss"), *photo);
  const TMaterialSource source = MeasureMaterialSource(*photo, *s.Mask, s.W, s.H);
  const uint32_t red = ChosenColour(kPaints[4]);
  struct TLook {
    double Highlight = 0;   // 98th percentile less median of the body's luma
    double Grain = 0;       // mean |luma - its right neighbour's|
    std::vector<double> Hue;  // OKLab hue of each body pixel, degrees
  };
  const auto look = [&](TPaintFinish finish) {
    auto shaded = std::make_unique<TTiledLayer>();
    ShadeMaterial(*photo, *s.Mask, s.W, s.H, source, red, finish, *shaded);
    auto again = std::make_unique<TTiledLayer>();
    ShadeMaterial(*photo, *s.Mask, s.W, s.H, source, red, finish, *again);
    std::vector<double> luma;
    double grain = 0;
    TLook out;
    int n = 0;
    for (int y = 0; y < s.H; ++y)
      for (int x = 0; x + 1 < s.W; ++x) {
        const size_t i = static_cast<size_t>(y) * s.W + x;
        if (!s.Inner[i] || !s.Inner[i + 1]) continue;
        const uint8_t* p = shaded->Pixel(x, y);
        EXPECT_EQ(0, std::memcmp(p, again->Pixel(x, y), 3)) << "the same each time";
        const auto l = [](const uint8_t* q) { return 0.2126 * q[0] + 0.7152 * q[1] + 0.0722 * q[2]; };
        luma.push_back(l(p));
        grain += std::abs(l(p) - l(shaded->Pixel(x + 1, y)));
        out.Hue.push_back(ColorHueDegrees(p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16)));
        ++n;
      }
    std::sort(luma.begin(), luma.end());
    out.Highlight = luma[luma.size() * 98 / 100] - luma[luma.size() / 2];
    out.Grain = grain / n;
    return out;
  };
  const TLook gloss = look(TPaintFinish::Gloss), satin = look(TPaintFinish::Satin),
              matte = look(TPaintFinish::Matte), metallic = look(TPaintFinish::Metallic),
              pearl = look(TPaintFinish::Pearl), chrome = look(TPaintFinish::Chrome);
  EXPECT_LT(satin.Highlight, gloss.Highlight);
  EXPECT_LT(matte.Highlight, satin.Highlight);
  EXPECT_GT(chrome.Highlight, gloss.Highlight);
  EXPECT_GT(metallic.Grain, 1.5 * gloss.Grain) << "flake";
  // Pearl turns the hue with the light over much of the body.
  int turned = 0;
  for (size_t i = 0; i < gloss.Hue.size(); ++i) {
    const double d = std::fmod(std::abs(pearl.Hue[i] - gloss.Hue[i]), 360.0);
    turned += std::min(d, 360.0 - d) > 5.0;
  }
  EXPECT_GT(turned, static_cast<int>(gloss.Hue.size() / 6));
}

}  // namespace

namespace {

// The finished picture at twice the editing size: the material painted on the editing layers is
// laid over a full-size photo with the camera's fine grain, which the editing size averages away.
// The painted body keeps as much fine detail as the material evaluated on the full-size photo
// itself has.
TEST(PaintMaterial, FullSizePictureKeepsTheCamerasDetail) {
  const TScene s = LoadScene("demo");
  const QImage render = Load("demo-black-gloss");
  QImage full(2 * s.W, 2 * s.H, QImage::Format_RGB888);
  std::mt19937 random(7);
  std::normal_distribution<double> grain(0, 6);
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x) {
      const double g = grain(random);
      for (int c = 0; c < 3; ++c)
        full.scanLine(y)[3 * x + c] = static_cast<uint8_t>(
            std::clamp(render.constScanLine(y / 2)[3 * (x / 2) + c] + g + 0.5, 0.0, 255.0));
    }
  // The editing size is the full size's even pixels, as the prepared photo samples it.
  auto photo = std::make_unique<TTiledLayer>();
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) {
      const uint8_t* p = full.constScanLine(2 * y) + 6 * x;
      uint8_t* q = photo->Pixel(x, y);
      std::copy(p, p + 3, q);
      q[3] = s.Mask->Pixel(x, y)[3] ? 0 : 255;
    }
  std::vector<uint8_t> body(static_cast<size_t>(full.width()) * full.height());
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x)
      body[static_cast<size_t>(y) * full.width() + x] =
          s.Inner[static_cast<size_t>(y / 2) * s.W + x / 2] ? 255 : 0;

  for (TPaintFinish finish : {TPaintFinish::Gloss, TPaintFinish::Satin, TPaintFinish::Matte,
                              TPaintFinish::Metallic, TPaintFinish::Pearl, TPaintFinish::Chrome}) {
    auto paint = std::make_unique<TTiledLayer>();
    auto tint = std::make_unique<TTiledLayer>();
    ShadeMaterial(*photo, *s.Mask, s.W, s.H, ChosenColour(kPaints[4]), finish, *paint);
    for (int y = 0; y < s.H; ++y)
      for (int x = 0; x < s.W; ++x) paint->Pixel(x, y)[3] = s.Mask->Pixel(x, y)[3];
    TFinishLayers layers;
    layers.Photo = photo.get();
    layers.Paint = paint.get();
    layers.Tint = tint.get();
    layers.Width = s.W;
    layers.Height = s.H;
    layers.PaintOpacity = 1;
    QImage finished = full.copy();
    ASSERT_TRUE(FinishAtSourceSize(finished, layers, {2, 0, 0},
                                   [](QImage&, int, int, TElementGroup) { return true; }));
    // The material made on the full-size photo: what the full-size picture would ideally be.
    auto fullPhoto = std::make_unique<TTiledLayer>(), fullMask = std::make_unique<TTiledLayer>();
    auto ideal = std::make_unique<TTiledLayer>();
    ToLayer(full, *fullPhoto);
    for (int y = 0; y < full.height(); ++y)
      for (int x = 0; x < full.width(); ++x)
        fullMask->Pixel(x, y)[3] = s.Mask->Pixel(x / 2, y / 2)[3];
    ShadeMaterial(*fullPhoto, *fullMask, full.width(), full.height(), ChosenColour(kPaints[4]),
                  finish, *ideal);
    QImage idealPicture = full.copy();
    for (int y = 0; y < full.height(); ++y)
      for (int x = 0; x < full.width(); ++x)
        std::copy(ideal->Pixel(x, y), ideal->Pixel(x, y) + 3, idealPicture.scanLine(y) + 3 * x);
    const TPaintFidelity f = MeasurePaintFidelity(idealPicture.constBits(), finished.constBits(),
                                                  body.data(), full.width(), full.height());
    std::printf("finish %d: detail kept at full size %.3f\n", static_cast<int>(finish), f.DetailRatio);
    EXPECT_GE(f.DetailRatio, 0.9) << static_cast<int>(finish);
    EXPECT_LE(f.DetailRatio, 1.15) << static_cast<int>(finish);
  }
}

}  // namespace
