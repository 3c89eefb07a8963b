#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "PaintReference.h"
#include "Polygon.h"
#include "PrivatePages.h"
#include "TiledLayer.h"
#include "View.h"
#include "EditRecords.h"

namespace {

uint8_t MaskAt(const TPolygonState& s, int x, int y) {
  return s.PolygonMask[static_cast<size_t>(y) * kPolygonMaskStride + x];
}

bool MaskIsZero(const TPolygonState& s) {
  for (uint8_t v : s.PolygonMask) {
    if (v != 0) return false;
  }
  return true;
}

// Places the corners the way the mouse does (move, release) and adds the closing edge, leaving
// the hard-edged mask unsoftened.
void Rasterise(TPolygonState& s, const std::vector<TPolygonPoint>& corners) {
  uint8_t action = ActionNone;
  StartPolygon(s, false, action);
  for (const TPolygonPoint& p : corners) {
    SetMovingPoint(s, p);
    AddPolygonCorner(s);
  }
  const TPolygonPoint last = s.PolygonPoints[s.PolygonCount];
  ToggleEdge(s.PolygonMask.data(), last.x, last.y, corners[0].x, corners[0].y);
}

TEST(PolygonRasteriser, TwoCornerCloseLeavesMaskAndLayerUnchanged) {
  auto state = std::make_unique<TPolygonState>();
  uint8_t action = ActionNone;
  StartPolygon(*state, false, action);
  EXPECT_EQ(action, ActionPolygon);
  for (TPolygonPoint p : {TPolygonPoint{10, 10}, TPolygonPoint{300, 200}}) {
    SetMovingPoint(*state, p);
    AddPolygonCorner(*state);
  }
  auto layer = std::make_unique<TTiledLayer>();
  layer->Fill(0x40302010);
  EXPECT_TRUE(ClosePolygon(*state, *layer, 640, 480, false));
  EXPECT_TRUE(MaskIsZero(*state));
  for (int y : {0, 10, 100, 200, 2048}) {
    for (int x : {0, 10, 150, 299, 2048}) {
      EXPECT_EQ(*reinterpret_cast<const uint32_t*>(layer->Pixel(x, y)), 0x40302010u);
    }
  }
}

TEST(PolygonRasteriser, SelfCrossingFiguresFollowEvenOdd) {
  // A pentagram: the five points are inside, the central pentagon is enclosed twice and empty.
  std::vector<TPolygonPoint> star;
  for (int k = 0; k < 5; ++k) {
    const double a = (-90.0 + 144.0 * k) * M_PI / 180.0;
    star.push_back(
        {static_cast<int>(500 + 400 * std::cos(a)), static_cast<int>(500 + 400 * std::sin(a))});
  }
  auto s = std::make_unique<TPolygonState>();
  Rasterise(*s, star);
  EXPECT_EQ(MaskAt(*s, 500, 500), 0);    // centre of the pentagon
  EXPECT_EQ(MaskAt(*s, 500, 160), 255);  // top point
  EXPECT_EQ(MaskAt(*s, 180, 390), 255);  // left point
  EXPECT_EQ(MaskAt(*s, 820, 390), 255);  // right point
  EXPECT_EQ(MaskAt(*s, 280, 800), 255);  // lower left point
  EXPECT_EQ(MaskAt(*s, 500, 850), 0);    // between the two lower points
  EXPECT_EQ(MaskAt(*s, 50, 50), 0);
  EXPECT_EQ(MaskAt(*s, 1500, 500), 0);  // right of every edge: toggled an even number of times

  // A figure eight (bow tie) fills both loops and leaves the space between them empty.
  auto eight = std::make_unique<TPolygonState>();
  Rasterise(*eight, {{100, 100}, {300, 300}, {300, 100}, {100, 300}});
  EXPECT_EQ(MaskAt(*eight, 130, 200), 255);
  EXPECT_EQ(MaskAt(*eight, 270, 200), 255);
  EXPECT_EQ(MaskAt(*eight, 200, 130), 0);
  EXPECT_EQ(MaskAt(*eight, 200, 270), 0);
  EXPECT_EQ(MaskAt(*eight, 400, 200), 0);
}

TEST(PolygonRasteriser, EdgeRowsIncludeTopExcludeBottomAndReachTheLastColumn) {
  auto s = std::make_unique<TPolygonState>();
  // A rectangle touching the photo's right and bottom border at 2048.
  Rasterise(*s, {{2000, 2040}, {2048, 2040}, {2048, 2048}, {2000, 2048}});
  EXPECT_EQ(MaskAt(*s, 2000, 2040), 255);
  EXPECT_EQ(MaskAt(*s, 2047, 2047), 255);
  EXPECT_EQ(MaskAt(*s, 1999, 2040), 0);
  EXPECT_EQ(MaskAt(*s, 2000, 2039), 0);
  for (int x = 0; x < kPolygonMaskStride; ++x) ASSERT_EQ(MaskAt(*s, x, 2048), 0);
  // Rows and columns outside the mask are ignored instead of written.
  ToggleEdge(s->PolygonMask.data(), -50, -20, -10, 5000);
  EXPECT_EQ(MaskAt(*s, 0, 0), 255);
  EXPECT_EQ(MaskAt(*s, 2047, 2048), 255);
}

TEST(PolygonTool, PanelPointsTruncateAndClampToThePhoto) {
  struct Case {
    int panelX, panelY, scrollX, scrollY;
    float centreX, centreY, scale;
    TPolygonPoint expected;
  } cases[] = {
      {100, 60, 0, 0, 0, 0, 1.0f, {100, 60}},
      {101, 61, 0, 0, 0, 0, 2.0f, {50, 30}},           // truncated
      {100, 100, 50, 20, 10.5f, 0, 0.5f, {279, 240}},  // (100 + 50 - 10.5) / 0.5
      {-30, -1, 0, 0, 0, 0, 1.0f, {0, 0}},             // left of and above the photo
      {900, 700, 0, 0, 0, 0, 1.0f, {640, 480}},        // the photo's own size is allowed
      {5, 5, 0, 0, 0, 0, 0.0f, {640, 480}},            // degenerate scale stays in range
  };
  for (const Case& c : cases) {
    TViewState v;
    v.ScrollX = c.scrollX;
    v.ScrollY = c.scrollY;
    v.CentreX = c.centreX;
    v.CentreY = c.centreY;
    v.ViewScale = c.scale;
    v.PhotoWidth = 640;
    v.PhotoHeight = 480;
    const TPhotoPixel p = PanelToPolygonCorner(v, c.panelX, c.panelY);
    EXPECT_EQ((TPolygonPoint{p.X, p.Y}), c.expected)
        << c.panelX << "," << c.panelY << " at " << c.scale;
  }
}

TEST(PolygonTool, CloseQuestionNeedsTwoCornersAndTenScreenPixels) {
  auto s = std::make_unique<TPolygonState>();
  uint8_t action = ActionNone;
  StartPolygon(*s, false, action);
  SetMovingPoint(*s, {100, 100});
  AddPolygonCorner(*s);
  SetMovingPoint(*s, {102, 100});
  EXPECT_FALSE(ReleaseAsksToClose(*s, 1.0f));  // one corner: a second corner, no question
  AddPolygonCorner(*s);
  SetMovingPoint(*s, {300, 300});
  AddPolygonCorner(*s);
  struct Case {
    TPolygonPoint moving;
    float scale;
    bool asks;
  } cases[] = {{{104, 103}, 1.0f, true}, {{110, 100}, 1.0f, false}, {{104, 103}, 2.0f, false},
               {{103, 103}, 2.0f, true}, {{119, 100}, 0.5f, true},  {{120, 100}, 0.5f, false}};
  for (const Case& c : cases) {
    SetMovingPoint(*s, c.moving);
    EXPECT_EQ(ReleaseAsksToClose(*s, c.scale), c.asks) << c.moving.x << " at " << c.scale;
  }
  // Answering No adds the corner near corner 1 and the polygon goes on.
  AddPolygonCorner(*s);
  EXPECT_EQ(s->PolygonCount, 4);
}

TEST(PolygonTool, LifecycleAcrossCloseAbandonAndSwitchingForm) {
  auto s = std::make_unique<TPolygonState>();
  auto layer = std::make_unique<TTiledLayer>();
  uint8_t action = ActionNone;
  EXPECT_FALSE(ClosePolygon(*s, *layer, 100, 100, true));  // idle: nothing happens
  EXPECT_FALSE(s->PaintLimitedToArea);

  StartPolygon(*s, false, action);
  for (TPolygonPoint p : {TPolygonPoint{10, 10}, TPolygonPoint{60, 10}}) {
    SetMovingPoint(*s, p);
    AddPolygonCorner(*s);
  }
  StartPolygon(*s, true, action);  // switching to removing keeps the corners and edges
  EXPECT_EQ(s->PolygonCount, 2);
  SetMovingPoint(*s, {60, 60});
  AddPolygonCorner(*s);
  layer->Fill(0xFFFFFFFF);
  ASSERT_TRUE(ClosePolygon(*s, *layer, 100, 100, true));
  // Softening leaves the interior at 254, so removal leaves 1 there, on all four channels.
  EXPECT_LE(layer->Pixel(45, 20)[0], 1);
  EXPECT_LE(layer->Pixel(45, 20)[3], 1);
  EXPECT_EQ(layer->Pixel(20, 45)[3], 255);
  EXPECT_EQ(s->PolygonCount, -1);
  EXPECT_TRUE(MaskIsZero(*s));
  EXPECT_TRUE(s->PaintLimitedToArea);
  EXPECT_FALSE(s->PolygonIdle);
  AddPolygonCorner(*s);  // the release that ends a double click raises -1 to 0
  EXPECT_EQ(s->PolygonCount, 0);

  SetMovingPoint(*s, {5, 5});
  AddPolygonCorner(*s);
  AbandonPolygon(*s);
  EXPECT_TRUE(s->PolygonIdle);
  EXPECT_EQ(s->PolygonCount, 0);
}

// Right after a corner is placed the band ends at that corner (the pointer), even where an
// earlier, longer polygon left its corners in the table.
TEST(PolygonTool, BandEndsAtTheNewCornerNotAtAnEarlierPolygonsPoint) {
  auto s = std::make_unique<TPolygonState>();
  auto layer = std::make_unique<TTiledLayer>();
  uint8_t action = ActionNone;
  StartPolygon(*s, false, action);
  for (TPolygonPoint p : {TPolygonPoint{500, 40}, TPolygonPoint{700, 300}, TPolygonPoint{90, 600},
                          TPolygonPoint{20, 20}}) {
    SetMovingPoint(*s, p);
    AddPolygonCorner(*s);
  }
  ASSERT_TRUE(ClosePolygon(*s, *layer, 800, 800, false));
  AddPolygonCorner(*s);  // the release of the close: count back to 0
  ASSERT_EQ(s->PolygonCount, 0);

  for (TPolygonPoint p : {TPolygonPoint{150, 160}, TPolygonPoint{180, 210}}) {
    SetMovingPoint(*s, p);
    AddPolygonCorner(*s);
    EXPECT_EQ(s->PolygonPoints[s->PolygonCount], p);
    EXPECT_EQ(s->PolygonPoints[s->PolygonCount + 1], p);
  }
}

TEST(PolygonTool, TableGrowsBeyondAThousandCorners) {
  auto s = std::make_unique<TPolygonState>();
  uint8_t action = ActionNone;
  StartPolygon(*s, false, action);
  // A zigzag of 1500 corners along a band: rows 100 ... 110 between x 10 and 1510.
  for (int i = 0; i < 1500; ++i) {
    SetMovingPoint(*s, {10 + i, i % 2 ? 100 : 101});
    AddPolygonCorner(*s);
  }
  SetMovingPoint(*s, {1509, 110});
  AddPolygonCorner(*s);
  SetMovingPoint(*s, {10, 110});
  AddPolygonCorner(*s);
  EXPECT_EQ(s->PolygonCount, 1502);
  EXPECT_EQ(s->PolygonPoints[1200], (TPolygonPoint{1209, 100}));
  auto layer = std::make_unique<TTiledLayer>();
  ASSERT_TRUE(ClosePolygon(*s, *layer, 2048, 2048, false));
  EXPECT_GT(layer->Pixel(800, 105)[3], 128);
  EXPECT_EQ(layer->Pixel(800, 90)[3], 0);
}

TEST(SoftenMask, FastMatchesLiteralBitForBit) {
  struct Case {
    int width, height;
  } cases[] = {{2048, 2048}, {640, 480}, {37, 1000}, {3, 3}, {2, 50}, {50, 1}, {19, 9}};
  std::mt19937 rng(7);
  auto fast = std::make_unique<TPolygonState>();
  auto literal = std::make_unique<TPolygonState>();
  for (const Case& c : cases) {
    for (int pattern = 0; pattern < 2; ++pattern) {
      // Noise exercises every value; blocks of 0 and 255 are what real polygons leave.
      for (size_t i = 0; i < fast->PolygonMask.size(); ++i) {
        const uint32_t r = rng();
        fast->PolygonMask[i] =
            pattern == 0 ? static_cast<uint8_t>(r) : (((i / 37) ^ (i / (2048 * 53))) & 1 ? 255 : 0);
      }
      literal->PolygonMask = fast->PolygonMask;
      SoftenMask(fast->PolygonMask.data(), c.width, c.height);
      SoftenMaskLiteral(literal->PolygonMask.data(), c.width, c.height);
      ASSERT_TRUE(fast->PolygonMask == literal->PolygonMask)
          << c.width << "x" << c.height << " pattern " << pattern;
    }
  }
}

TEST(ApplyMask, FourModesSaturateOnTheirChannels) {
  struct Case {
    bool subtract, alphaOnly;
    uint8_t m;
    uint8_t expected[4];
  } cases[] = {
      {false, false, 0, {10, 100, 250, 200}},    {false, false, 60, {70, 160, 255, 255}},
      {false, false, 255, {255, 255, 255, 255}}, {true, false, 60, {0, 40, 190, 140}},
      {true, false, 255, {0, 0, 0, 0}},          {false, true, 40, {10, 100, 250, 240}},
      {false, true, 60, {10, 100, 250, 255}},    {true, true, 60, {10, 100, 250, 140}},
      {true, true, 255, {10, 100, 250, 0}},
  };
  auto layer = std::make_unique<TTiledLayer>();
  std::vector<uint8_t> mask(static_cast<size_t>(kPolygonMaskRows) * kPolygonMaskStride, 0);
  // The mask value sits at pixels handled in bulk and at the last column; row 2048 of the mask is
  // never applied, nor is the layer's column 2048.
  const int xs[] = {0, 17, 2047};
  for (const Case& c : cases) {
    layer->Fill(0xC8FA640A);  // R 10, G 100, B 250, A 200
    std::fill(mask.begin(), mask.end(), 0);
    for (int x : xs) mask[static_cast<size_t>(1000) * kPolygonMaskStride + x] = c.m;
    for (int x = 0; x < kPolygonMaskStride; ++x) {
      mask[static_cast<size_t>(2048) * kPolygonMaskStride + x] = 255;
    }
    ApplyMask(mask.data(), *layer, c.subtract, c.alphaOnly);
    for (int x : xs) {
      for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(layer->Pixel(x, 1000)[ch], c.expected[ch])
            << "subtract " << c.subtract << " alphaOnly " << c.alphaOnly << " m " << int(c.m)
            << " x " << x << " channel " << ch;
      }
    }
    EXPECT_EQ(layer->Pixel(16, 1000)[3], 200);
    EXPECT_EQ(layer->Pixel(5, 2048)[3], 200);
    EXPECT_EQ(layer->Pixel(2048, 1000)[3], 200);
  }
}

// The tiles reported changed alike are exactly those whose pixels all went through one change:
// a layer of one colour stays of one colour in each of them, and in no other tile.
TEST(ApplyMask, ReportsTheTilesItChangedAlike) {
  auto layer = std::make_unique<TTiledLayer>();
  std::vector<uint8_t> mask(static_cast<size_t>(kPolygonMaskRows) * kPolygonMaskStride, 0);
  const auto uniformTile = [&](int tile) {
    const int x0 = tile % 8 * 256, y0 = tile / 8 * 256;
    const int w = tile % 8 == 7 ? 257 : 256, h = tile / 8 == 7 ? 257 : 256;
    uint32_t first;
    std::memcpy(&first, layer->Pixel(x0, y0), 4);
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (std::memcmp(layer->Pixel(x, y), &first, 4) != 0) return false;
    return true;
  };
  struct Case {
    const char* name;
    uint8_t everywhere;
    bool speck;  // one pixel of other coverage in tile 10
  } cases[] = {{"none", 0, false}, {"full", 255, false}, {"half with a speck", 128, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer->Fill(0x80402010u);
    std::fill(mask.begin(), mask.end(), c.everywhere);
    if (c.speck) mask[static_cast<size_t>(300) * kPolygonMaskStride + 700] = 7;
    std::vector<int> alike;
    ApplyMask(mask.data(), *layer, false, false, &alike);
    for (int tile = 0; tile < 64; ++tile) {
      const bool reported = std::find(alike.begin(), alike.end(), tile) != alike.end();
      // Beyond the mask (the layer's last column and row) nothing changes, so the edge tiles are
      // alike only where no coverage was added.
      EXPECT_EQ(reported, uniformTile(tile)) << "tile " << tile;
    }
  }
}

TEST(ClosePolygon, MatchesTheLiteralPipelineInEveryMode) {
  const std::vector<TPolygonPoint> corners = {{100, 100}, {500, 140}, {260, 470}, {30, 300}};
  auto fast = std::make_unique<TPolygonState>();
  auto reference = std::make_unique<TPolygonState>();
  auto layer = std::make_unique<TTiledLayer>();
  auto expected = std::make_unique<TTiledLayer>();
  for (int mode = 0; mode < 4; ++mode) {
    const bool subtract = mode & 1, alphaOnly = mode & 2;
    layer->Fill(0x80604020);
    expected->Fill(0x80604020);
    uint8_t action = ActionNone;
    AbandonPolygon(*fast);
    StartPolygon(*fast, subtract, action);
    fast->PolygonAlphaOnly = alphaOnly;
    for (const TPolygonPoint& p : corners) {
      SetMovingPoint(*fast, p);
      AddPolygonCorner(*fast);
    }
    ASSERT_TRUE(ClosePolygon(*fast, *layer, 640, 480, false));

    AbandonPolygon(*reference);
    Rasterise(*reference, corners);
    SoftenMaskLiteral(reference->PolygonMask.data(), 640, 480);
    ApplyMaskLiteral(reference->PolygonMask.data(), *expected, subtract, alphaOnly);
    ASSERT_EQ(std::memcmp(layer->Pixels, expected->Pixels,
                          static_cast<size_t>(TTiledLayer::Stride) * TTiledLayer::Side),
              0)
        << "subtract " << subtract << " alphaOnly " << alphaOnly;
    EXPECT_TRUE(MaskIsZero(*fast));
  }
}

TEST(ClosePolygon, AddingTheSamePolygonTwiceSaturatesInside) {
  auto s = std::make_unique<TPolygonState>();
  auto layer = std::make_unique<TTiledLayer>();
  int borderOnce = 0;
  for (int pass = 0; pass < 2; ++pass) {
    uint8_t action = ActionNone;
    StartPolygon(*s, false, action);
    for (TPolygonPoint p : {TPolygonPoint{100, 100}, TPolygonPoint{400, 100},
                            TPolygonPoint{400, 400}, TPolygonPoint{100, 400}}) {
      SetMovingPoint(*s, p);
      AddPolygonCorner(*s);
    }
    ASSERT_TRUE(ClosePolygon(*s, *layer, 1024, 768, false));
    if (pass == 0) {
      borderOnce = layer->Pixel(100, 250)[3];
      EXPECT_EQ(layer->Pixel(250, 250)[3], 254);  // the floor of each average costs one step
    }
    s->PolygonCount = 0;
  }
  EXPECT_EQ(layer->Pixel(250, 250)[0], 255);
  EXPECT_EQ(layer->Pixel(250, 250)[3], 255);
  EXPECT_GT(borderOnce, 0);
  EXPECT_LT(borderOnce, 254);
  EXPECT_EQ(layer->Pixel(100, 250)[3], std::min(255, 2 * borderOnce));  // the soft border grows
  EXPECT_EQ(layer->Pixel(50, 250)[3], 0);
}

}  // namespace

// Taking corners back leaves the mask as if they had never been placed, whatever their number;
// more than are placed empties the polygon and no more.
TEST(PolygonTool, RemovingCornersLeavesTheMaskOfThoseBefore) {
  const std::vector<TPolygonPoint> corners = {{100, 80}, {400, 120}, {380, 390}, {150, 300},
                                              {60, 200}, {90, 95}};
  for (int kept : {0, 1, 2, 4, 5}) {
    SCOPED_TRACE(kept);
    auto placed = std::make_unique<TPolygonState>();
    uint8_t action = ActionNone;
    StartPolygon(*placed, false, action);
    for (TPolygonPoint p : corners) {
      SetMovingPoint(*placed, p);
      AddPolygonCorner(*placed);
    }
    SetMovingPoint(*placed, {333, 222});
    EXPECT_EQ(RemoveLastCorners(*placed, int(corners.size()) - kept), int(corners.size()) - kept);
    ASSERT_EQ(placed->PolygonCount, kept);
    EXPECT_EQ(placed->PolygonPoints[kept + 1], (TPolygonPoint{333, 222}));  // the band stays put

    auto fewer = std::make_unique<TPolygonState>();
    StartPolygon(*fewer, false, action);
    for (int i = 0; i < kept; ++i) {
      SetMovingPoint(*fewer, corners[i]);
      AddPolygonCorner(*fewer);
    }
    EXPECT_TRUE(placed->PolygonMask == fewer->PolygonMask);
  }
  auto s = std::make_unique<TPolygonState>();
  uint8_t action = ActionNone;
  StartPolygon(*s, false, action);
  SetMovingPoint(*s, {10, 10});
  AddPolygonCorner(*s);
  EXPECT_EQ(RemoveLastCorners(*s, 5), 1);
  EXPECT_EQ(s->PolygonCount, 0);
  EXPECT_TRUE(MaskIsZero(*s));
}

// The close softens and applies only the part of the mask the polygon covers, plus the reach of
// the softening: the layer and the tiles reported alike are those of softening and applying the
// whole mask, also where the polygon touches the photo's or the layer's border, and afterwards
// the mask is zero and holds no memory.
TEST(ClosePolygon, TheCoveredPartGivesWhatTheWholeMaskGives) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<TPolygonPoint> corners;
  } cases[] = {
      {"triangle inside", 640, 480, {{100, 100}, {500, 140}, {260, 470}}},
      {"touching the top left corner", 640, 480, {{0, 0}, {300, 0}, {120, 200}, {0, 250}}},
      {"touching the photo's right and bottom", 640, 480, {{400, 300}, {640, 280}, {640, 480}, {380, 480}}},
      {"the layer's border", 2048, 2048, {{1700, 1800}, {2048, 1750}, {2048, 2048}, {1650, 2048}}},
      {"the whole layer", 2048, 2048, {{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}}},
      {"a star crossing itself", 1600, 1200, {{800, 100}, {1035, 830}, {420, 380}, {1180, 380}, {565, 830}}},
      {"a sliver one pixel wide", 640, 480, {{300, 50}, {301, 50}, {301, 400}}},
      {"a tile row's edge", 1024, 768, {{250, 250}, {770, 255}, {770, 513}, {255, 511}}},
  };
  auto fast = std::make_unique<TPolygonState>();
  auto whole = std::make_unique<TPolygonState>();
  auto layer = std::make_unique<TTiledLayer>();
  auto expected = std::make_unique<TTiledLayer>();
  constexpr size_t kLayerBytes = size_t(TTiledLayer::Stride) * TTiledLayer::Side;
  for (const Case& c : cases) {
    for (int mode = 0; mode < 4; ++mode) {
      const bool subtract = mode & 1, alphaOnly = mode & 2;
      SCOPED_TRACE(testing::Message() << c.name << ", subtract " << subtract << ", alpha only "
                                      << alphaOnly);
      layer->Fill(0x80604020);
      // A tile of another colour and a speck, so some tiles are not of one colour before.
      for (TTiledLayer* l : {layer.get(), expected.get()}) {
        if (l == expected.get()) l->Fill(0x80604020);
        for (int y = 256; y < 512; ++y)
          for (int x = 512; x < 768; ++x) *reinterpret_cast<uint32_t*>(l->Pixel(x, y)) = 0x10FF2030;
        *reinterpret_cast<uint32_t*>(l->Pixel(1900, 1900)) = 0xFFFFFFFF;
      }
      uint8_t action = ActionNone;
      AbandonPolygon(*fast);
      StartPolygon(*fast, subtract, action);
      fast->PolygonAlphaOnly = alphaOnly;
      for (const TPolygonPoint& p : c.corners) {
        SetMovingPoint(*fast, p);
        AddPolygonCorner(*fast);
      }
      std::vector<int> alike, alikeWhole;
      ASSERT_TRUE(ClosePolygon(*fast, *layer, c.width, c.height, false, &alike));

      AbandonPolygon(*whole);
      Rasterise(*whole, c.corners);
      SoftenMask(whole->PolygonMask.data(), c.width, c.height);
      ApplyMask(whole->PolygonMask.data(), *expected, subtract, alphaOnly, &alikeWhole);
      EXPECT_EQ(std::memcmp(layer->Pixels, expected->Pixels, kLayerBytes), 0);
      EXPECT_EQ(alike, alikeWhole);
      EXPECT_EQ(PrivatePages(fast->PolygonMask.data(), fast->PolygonMask.size()), 0u);
      EXPECT_TRUE(MaskIsZero(*fast));
    }
  }
}
