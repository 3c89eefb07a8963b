#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "Brush.h"
#include "PaintReference.h"
#include "TiledLayer.h"

// Readable failures for centres (found by argument-dependent lookup, so outside the anonymous
// namespace).
static void PrintTo(TDabCentre c, std::ostream* os) {
  *os << "(" << c.X << ", " << c.Y << ")";
}

namespace {

TBrush MakeBrush(int size, int soft) {
  TBrush b;
  b.Width = b.Height = 128;
  b.Data.assign(128 * 128, 0);
  GenerateBrush(b, size, soft);
  return b;
}

int At(const TBrush& b, int x, int y) {
  return b.Data[y * b.Width + x];
}

int NonZero(const TBrush& b) {
  int n = 0;
  for (uint8_t v : b.Data) n += v != 0;
  return n;
}

TEST(GenerateBrush, HardDiscHasNoHolesAndAnExactRim) {
  const TBrush b = MakeBrush(10, 0);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const double d = std::hypot(x - 64, y - 64);
      if (d <= 9) {
        ASSERT_EQ(At(b, x, y), 255) << x << "," << y;
      }
      if (d >= 11.5) {
        ASSERT_EQ(At(b, x, y), 0) << x << "," << y;
      }
    }
  }
  // Radius 20 at double resolution reaches pixel 74 on the right (148 / 2) and 54 on the left.
  EXPECT_EQ(At(b, 74, 64), 255);
  EXPECT_EQ(At(b, 75, 64), 0);
  EXPECT_EQ(At(b, 54, 64), 255);
  EXPECT_EQ(At(b, 53, 64), 0);
  EXPECT_EQ(At(b, 64, 54), 255);
  EXPECT_EQ(At(b, 64, 53), 0);
}

TEST(GenerateBrush, SoftRimFollowsTheLargestRadiusThatReachesEachPixel) {
  // Size 40, softness 0.5: core to radius 40 (double resolution), fade over radii 41 ... 80 with
  // value Round((80 - r) / 40 * 255). Pixel 64 + k on the right is reached last by radius 2k + 1,
  // pixel 64 - k on the left by radius 2k.
  const TBrush b = MakeBrush(40, 20);
  struct Case {
    int x, y, value;
  } cases[] = {
      {64, 64, 255},      {64 - 20, 64, 255},  // r 40, still the core
      {64 + 20, 64, 249},                      // r 41: 248.625
      {64 + 21, 64, 236},                      // r 43: 235.875
      {64 - 21, 64, 242},                      // r 42: 242.25
      {64 - 38, 64, 26},                       // r 76: 25.5, tie to even
      {64 - 34, 64, 76},                       // r 68: 76.5, tie to even
      {64 + 39, 64, 6},                        // r 79: 6.375
      {64 + 40, 64, 0},   {64 - 41, 64, 0},   {64, 64 - 41, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(At(b, c.x, c.y), c.value) << c.x << "," << c.y;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      if (std::hypot(x - 64, y - 64) <= 19) {
        ASSERT_EQ(At(b, x, y), 255) << x << "," << y;
      }
    }
  }
}

TEST(GenerateBrush, ExtremeSizesFromTheSliders) {
  // The initial brush fades over the whole radius: the centre is reached last by radius 1.
  EXPECT_EQ(At(MakeBrush(64, 64), 64, 64), 253);
  // Size 61 with a soft width of -3 is a hard disc of radius 64 touching the left and top edge.
  const TBrush big = MakeBrush(61, -3);
  EXPECT_EQ(At(big, 0, 64), 255);
  EXPECT_EQ(At(big, 64, 0), 255);
  EXPECT_EQ(At(big, 127, 64), 255);
  EXPECT_EQ(At(big, 1, 1), 0);

  struct Case {
    int size, soft, nonZero;
  } cases[] = {{0, 0, 1},
               {-3, -3, 1},
               {-3, -2, 0},
               {-3, 0, 0},
               {-1, 0, 0},
               // A positive soft width with a negative size would draw circles of negative
               // radius; they draw nothing instead of looping for ever.
               {-3, 3, 0}};
  for (const Case& c : cases) {
    const TBrush b = MakeBrush(c.size, c.soft);
    EXPECT_EQ(NonZero(b), c.nonZero) << c.size << "/" << c.soft;
    if (c.nonZero == 1) {
      EXPECT_EQ(At(b, 64, 64), 255);
    }
  }
}

TEST(BrushSliders, KnobPositionsGiveSizeAndSoftness) {
  // The design track is 142 wide at left 0; the knob stays between 26 and 118.
  EXPECT_EQ(SliderKnobLeft(-5, 0, 142), 26);
  EXPECT_EQ(SliderKnobLeft(70, 0, 142), 66);
  EXPECT_EQ(SliderKnobLeft(500, 0, 142), 118);
  EXPECT_EQ(KnobToTrackX(3, 118, 0), 121);
  EXPECT_EQ(BrushSizeFromKnob(26, 142), -3);
  EXPECT_EQ(BrushSizeFromKnob(118, 142), 61);
  EXPECT_EQ(BrushSizeFromKnob(66, 142), 25);  // 36 / 92 * 64 = 25.04
  EXPECT_NEAR(BrushSoftnessFromKnob(26, 142), -0.0435f, 1e-4f);
  EXPECT_NEAR(BrushSoftnessFromKnob(118, 142), 0.9565f, 1e-4f);
  EXPECT_EQ(BrushSoftWidth(61, BrushSoftnessFromKnob(26, 142)), -3);
  EXPECT_EQ(BrushSoftWidth(-3, 0.5f), -2);  // -1.5, tie to even
  EXPECT_EQ(BrushSoftWidth(40, 0.5f), 20);
}

std::vector<TDabCentre> Along(TDabCentre from, TDabCentre to, int spacing) {
  std::vector<TDabCentre> out;
  AppendDabsAlong(from, to, spacing, out);
  return out;
}

TEST(StrokeDabs, SegmentsGetTheFewestDabsWithinTheSpacingEndingOnTheTarget) {
  EXPECT_EQ(DabSpacing(128), 32);
  EXPECT_EQ(DabSpacing(9), 2);
  EXPECT_EQ(DabSpacing(3), 1);
  EXPECT_EQ(DabSpacing(0), 1);

  struct Case {
    TDabCentre from, to;
    int spacing;
    std::vector<TDabCentre> dabs;
  } cases[] = {
      {{0, 0}, {3, 0}, 4, {{3, 0}}},                     // within the spacing: the end only
      {{0, 0}, {8, 0}, 4, {{4, 0}, {8, 0}}},             // exactly two spacings
      {{0, 0}, {10, 0}, 4, {{3, 0}, {7, 0}, {10, 0}}},   // 3.33 and 6.67 rounded
      {{5, 5}, {-5, 0}, 4, {{2, 3}, {-2, 2}, {-5, 0}}},  // halves round away from zero
      {{0, 0}, {3, 4}, 5, {{3, 4}}},                     // the length is the spacing
      {{0, 0}, {1, 1}, 1, {{1, 1}}},                     // no dab rounded onto another
      {{7, 7}, {7, 7}, 4, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Along(c.from, c.to, c.spacing), c.dabs)
        << c.from.X << "," << c.from.Y << " to " << c.to.X << "," << c.to.Y;
  }

  // Long segments in every direction: gaps within the spacing give or take the rounding of
  // each centre, no more dabs than the length needs, the last on the target.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-300, 2300);
  for (int spacing : {1, 2, 8, 32}) {
    for (int k = 0; k < 50; ++k) {
      const TDabCentre from{coord(rng), coord(rng)}, to{coord(rng), coord(rng)};
      const std::vector<TDabCentre> dabs = Along(from, to, spacing);
      ASSERT_FALSE(dabs.empty());
      EXPECT_EQ(dabs.back(), to);
      const double length = std::hypot(to.X - from.X, to.Y - from.Y);
      EXPECT_LE(double(dabs.size()), std::ceil(length / spacing));
      TDabCentre previous = from;
      for (TDabCentre d : dabs) {
        const double gap = std::hypot(d.X - previous.X, d.Y - previous.Y);
        ASSERT_GT(gap, 0);
        ASSERT_LE(gap, spacing + std::sqrt(2.0)) << "spacing " << spacing;
        previous = d;
      }
    }
  }
}

TEST(StrokeDabs, TrailKeepsCloseMovesAsTheyWereAndFillsFarOnes) {
  // Each move acts where the previous event left the pointer; close moves stamp just there.
  TStrokeTrail trail;
  const std::vector<TDabCentre> pointer = {{100, 100}, {100, 100}, {105, 100}, {110, 103},
                                           {110, 103}, {105, 108}, {108, 114}};
  std::vector<TDabCentre> dabs;
  trail.Start(pointer[0], 8);
  for (size_t i = 1; i < pointer.size(); ++i) trail.Move(pointer[i - 1], pointer[i], dabs);
  EXPECT_EQ(dabs, std::vector<TDabCentre>(pointer.begin(), pointer.end() - 1));

  // A far move fills the segment up to the pointer; the next move does not stamp there again.
  struct Step {
    TDabCentre acted, now;
    std::vector<TDabCentre> dabs;
  } steps[] = {
      {{0, 0}, {20, 0}, {{0, 0}, {4, 0}, {8, 0}, {12, 0}, {16, 0}, {20, 0}}},
      {{20, 0}, {22, 0}, {}},
      {{22, 0}, {22, 0}, {{22, 0}}},
      {{22, 0}, {22, 9}, {{22, 0}, {22, 3}, {22, 6}, {22, 9}}},
      // The view moved under the pointer: the move stamps where the pointer now acts.
      {{40, 9}, {41, 9}, {{40, 9}}},
  };
  trail.Start({0, 0}, 4);
  for (const Step& s : steps) {
    dabs.clear();
    trail.Move(s.acted, s.now, dabs);
    EXPECT_EQ(dabs, s.dabs) << "move to " << s.now.X << "," << s.now.Y;
  }
}

// Layers shared by the stamp tests; allocated once (16 MB each).
class StampTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    photo_ = new TTiledLayer;
    area_ = new TTiledLayer;
    paint_ = new TTiledLayer;
    expected_ = new TTiledLayer;
  }
  static void TearDownTestSuite() {
    delete photo_;
    delete area_;
    delete paint_;
    delete expected_;
  }
  static TTiledLayer *photo_, *area_, *paint_, *expected_;
};
TTiledLayer* StampTest::photo_;
TTiledLayer* StampTest::area_;
TTiledLayer* StampTest::paint_;
TTiledLayer* StampTest::expected_;

uint32_t Rgba(int r, int g, int b, int a) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
         static_cast<uint32_t>(a) << 24;
}
uint32_t PixelValue(const TTiledLayer& l, int x, int y) {
  uint32_t v;
  std::memcpy(&v, l.Pixel(x, y), 4);
  return v;
}

TEST_F(StampTest, ColourArithmeticPerPixel) {
  const uint32_t red = Rgba(200, 50, 50, 0);
  struct Case {
    const char* what;
    uint32_t photo, paint;
    int brush;
    bool limited;
    int areaAlpha;
    uint32_t expected;
  } cases[] = {
      {"grey 128 gives the colour", Rgba(128, 128, 128, 255), 0, 255, false, 0,
       Rgba(200, 50, 50, 255)},
      {"grey 0", Rgba(0, 0, 0, 255), 0, 255, false, 0, Rgba(72, 0, 0, 255)},
      {"grey 255", Rgba(255, 255, 255, 255), 0, 255, false, 0, Rgba(255, 177, 177, 255)},
      {"grey is the channel mean, truncated", Rgba(100, 130, 161, 255), 0, 255, false, 0,
       Rgba(202, 52, 52, 255)},
      {"transparent pixel takes the colour even at brush 0", Rgba(128, 128, 128, 255),
       Rgba(1, 2, 3, 0), 0, false, 0, Rgba(200, 50, 50, 0)},
      {"covered pixel blends by the brush byte", Rgba(128, 128, 128, 255), Rgba(10, 20, 30, 100),
       128, false, 0, Rgba(105, 35, 40, 228)},
      {"covered pixel, brush 0: unchanged", Rgba(128, 128, 128, 255), Rgba(10, 20, 30, 100), 0,
       false, 0, Rgba(10, 20, 30, 100)},
      {"coverage saturates", Rgba(128, 128, 128, 255), Rgba(200, 50, 50, 200), 128, false, 0,
       Rgba(200, 50, 50, 255)},
      {"area alpha 0 adds nothing", Rgba(128, 128, 128, 255), Rgba(10, 20, 30, 100), 255, true, 0,
       Rgba(10, 20, 30, 100)},
      {"area alpha 255 gives b - 1", Rgba(128, 128, 128, 255), 0, 255, true, 255,
       Rgba(200, 50, 50, 254)},
      {"area alpha 128 halves", Rgba(128, 128, 128, 255), Rgba(0, 0, 0, 1), 200, true, 128,
       Rgba(78, 19, 19, 101)},
  };
  // A 29-pixel-wide brush runs the sixteen- and eight-pixel steps and the single-pixel tail.
  TBrush brush;
  brush.Width = 29;
  brush.Height = 1;
  for (const Case& c : cases) {
    brush.Data.assign(29, static_cast<uint8_t>(c.brush));
    photo_->Fill(c.photo);
    paint_->Fill(c.paint);
    area_->Fill(Rgba(255, 255, 255, c.areaAlpha));
    PaintDab({*paint_, *photo_, *area_, c.limited}, brush, 500, 700, red);
    for (int x = 500; x < 529; ++x) {
      EXPECT_EQ(PixelValue(*paint_, x, 700), c.expected) << c.what << " at " << x;
    }
    EXPECT_EQ(PixelValue(*paint_, 499, 700), c.paint) << c.what;
    EXPECT_EQ(PixelValue(*paint_, 529, 700), c.paint) << c.what;
  }
}

TEST_F(StampTest, RepeatedDabsSaturateAndErasingStopsAtZero) {
  TBrush brush;
  brush.Width = 9;
  brush.Height = 2;
  brush.Data.assign(18, 100);
  photo_->Fill(Rgba(128, 128, 128, 255));
  paint_->Fill(0);
  area_->Fill(Rgba(0, 0, 0, 128));
  const TStampLayers free{*paint_, *photo_, *area_, false};
  const TStampLayers limited{*paint_, *photo_, *area_, true};
  const int alphas[] = {100, 200, 255, 255};
  for (int a : alphas) {
    PaintDab(free, brush, 10, 10, Rgba(90, 90, 90, 0));
    EXPECT_EQ(paint_->Pixel(18, 11)[3], a);
  }
  EraseDab(limited, brush, 10, 10);  // weighted: (128 * 100) >> 8 = 50
  EXPECT_EQ(paint_->Pixel(18, 11)[3], 205);
  const int erased[] = {105, 5, 0, 0};
  for (int a : erased) {
    EraseDab(free, brush, 10, 10);
    EXPECT_EQ(paint_->Pixel(18, 11)[3], a);
  }
  EXPECT_EQ(paint_->Pixel(18, 11)[0], 90);  // erasing keeps the colour
}

TEST_F(StampTest, StampPositionAndDirtyTiles) {
  const TBrush brush = MakeBrush(10, 0);
  struct Case {
    int x, y;
    float scale;
    int left, top;
    std::vector<int> dirty;  // row * 8 + column
  } cases[] = {
      {100, 100, 2.0f, 50 - 64, 50 - 64, {0}},
      {5, 7, 2.0f, 2 - 64, 4 - 64, {0}},   // 2.5 and 3.5 round to even
      {-10, 300, 1.0f, -74, 236, {0, 8}},  // left of the photo: column 0, negative side ignored
      {256, 256, 1.0f, 192, 192, {0, 1, 8, 9}},
      {2040, 2040, 1.0f, 1976, 1976, {63}},  // beyond the last tile: ignored
  };
  for (const Case& c : cases) {
    const TStampOrigin o = StampOrigin(brush, c.x, c.y, c.scale);
    EXPECT_EQ(o.Left, c.left);
    EXPECT_EQ(o.Top, c.top);
    std::fill(std::begin(paint_->Dirty), std::end(paint_->Dirty), false);
    PaintStamp({*paint_, *photo_, *area_, false}, brush, c.x, c.y, c.scale, 0);
    std::vector<int> dirty;
    for (int i = 0; i < 64; ++i) {
      if (paint_->Dirty[i]) dirty.push_back(i);
    }
    EXPECT_EQ(dirty, c.dirty) << c.x << "," << c.y;
  }
}

TEST_F(StampTest, FastDabMatchesReferenceLoopBitForBit) {
  std::mt19937 rng(3);
  const auto randomise = [&rng](TTiledLayer& layer, bool someTransparent) {
    uint8_t* p = layer.Pixels;
    for (size_t i = 0; i < static_cast<size_t>(TTiledLayer::Stride) * 2049; i += 4) {
      const uint32_t r = rng();
      std::memcpy(p + i, &r, 4);
      if (someTransparent && (r >> 29) == 0) p[i + 3] = 0;
    }
  };
  randomise(*photo_, false);
  randomise(*area_, false);
  randomise(*paint_, true);
  std::memcpy(expected_->Pixels, paint_->Pixels,
              static_cast<size_t>(TTiledLayer::Stride) * 2049);
  std::fill(std::begin(paint_->Dirty), std::end(paint_->Dirty), false);
  std::fill(std::begin(expected_->Dirty), std::end(expected_->Dirty), false);
  TBrush noise;
  noise.Width = 128;
  noise.Height = 128;
  for (int i = 0; i < 128 * 128; ++i) noise.Data.push_back(static_cast<uint8_t>(rng()));
  const TBrush soft = MakeBrush(64, 64);
  struct Case {
    int left, top;
    bool limited;
  } cases[] = {{300, 400, false}, {301, 403, true},   {-70, -3, false},  {1990, 2001, true},
               {1921, 5, false},  {2048, 2048, true}, {-127, 900, false}};
  int n = 0;
  for (const Case& c : cases) {
    for (const TBrush* brush : std::initializer_list<const TBrush*>{&noise, &soft}) {
      const uint32_t color = rng() & 0xFFFFFF;
      const TDabPath path =
          std::array{TDabPath::Fastest, TDabPath::Sse2, TDabPath::Scalar}[n++ % 3];
      PaintDabWith(path, {*paint_, *photo_, *area_, c.limited}, *brush, c.left, c.top, color);
      PaintDabReference({*expected_, *photo_, *area_, c.limited}, *brush, c.left, c.top, color);
      ASSERT_EQ(std::memcmp(paint_->Pixels, expected_->Pixels,
                            static_cast<size_t>(TTiledLayer::Stride) * 2049),
                0)
          << c.left << "," << c.top << " path " << static_cast<int>(path);
      ASSERT_EQ(std::memcmp(paint_->Dirty, expected_->Dirty, sizeof paint_->Dirty), 0);
    }
  }
}

}  // namespace
