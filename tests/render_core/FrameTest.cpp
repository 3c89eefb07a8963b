/*
 * Checks the numbers behind a drawn frame against values worked out by hand: the cutting of a
 * photo into 256-pixel tiles, the alpha and grey levels that follow opacity and time, and the
 * culling, triangulation and rotation of four-cornered shapes. The tile tests pass a photo size
 * and a scale, then read back each quad's grid cell, texture extent and scaled rectangle. Tests
 * share no state, so they can run in any order; small helpers measure the tiles' reach and build
 * test corners.
 */
#include "FrameRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "QuadGeometry.h"

namespace {

// Takes the furthest right edge, so it gives 0 without quads and does not notice gaps between
// them.
float CoveredWidth(const TLayerQuads& q) {
  float right = 0;
  for (int i = 0; i < q.Count; ++i) right = std::max(right, q.Quads[i].X + q.Quads[i].Width);
  return right;
}
float CoveredHeight(const TLayerQuads& q) {
  float bottom = 0;
  for (int i = 0; i < q.Count; ++i) bottom = std::max(bottom, q.Quads[i].Y + q.Quads[i].Height);
  return bottom;
}

// 300 = 256 + 44 and 200 is less than one tile, so there is no full tile: the bottom row holds one
// quad of full width, and the corner takes the remaining 44 x 200.
TEST(LayerQuads, SmallPhotoIsOnePartialRowAndACorner) {
  const TLayerQuads q = LayerQuads(300, 200, 1.0f);
  ASSERT_EQ(q.Count, 2);
  const TLayerQuad& row = q.Quads[0];
  EXPECT_EQ(row.Column, 0);
  EXPECT_EQ(row.Row, 0);
  EXPECT_FLOAT_EQ(row.SMax, 1);
  EXPECT_FLOAT_EQ(row.TMax, 200.0f / 256);
  EXPECT_FLOAT_EQ(row.Width, 256);
  EXPECT_FLOAT_EQ(row.Height, 200);
  const TLayerQuad& corner = q.Quads[1];
  EXPECT_EQ(corner.Column, 1);
  EXPECT_EQ(corner.Row, 0);
  EXPECT_FLOAT_EQ(corner.X, 256);
  EXPECT_FLOAT_EQ(corner.SMax, 44.0f / 256);
  EXPECT_FLOAT_EQ(corner.TMax, 200.0f / 256);
  EXPECT_FLOAT_EQ(corner.Width, 44);
}

TEST(LayerQuads, ExactMultiplesDrawOnlyFullTiles) {
  for (int side : {512, 2048}) {
    const TLayerQuads q = LayerQuads(side, side, 0.5f);
    const int n = side / 256;
    ASSERT_EQ(q.Count, n * n);
    std::set<int> textures;
    for (int i = 0; i < q.Count; ++i) {
      EXPECT_FLOAT_EQ(q.Quads[i].SMax, 1);
      EXPECT_FLOAT_EQ(q.Quads[i].TMax, 1);
      EXPECT_FLOAT_EQ(q.Quads[i].X, q.Quads[i].Column * 128.0f);
      // Column * 8 + Row is unique while rows stay in 0 ... 7, so a set as large as the quad count
      // proves that no tile is drawn twice.
      textures.insert(q.Quads[i].Column * 8 + q.Quads[i].Row);
    }
    EXPECT_EQ(textures.size(), static_cast<size_t>(n * n));
    EXPECT_FLOAT_EQ(CoveredWidth(q), side * 0.5f);
  }
  // Full tiles go column by column, each column top to bottom.
  const TLayerQuads q = LayerQuads(512, 512, 1);
  EXPECT_EQ(q.Quads[1].Column, 0);
  EXPECT_EQ(q.Quads[1].Row, 1);
}

TEST(LayerQuads, SamplePhotoAtTheFitScaleCoversItsScaledSize) {
  const float s = 601.0f / 960;
  const TLayerQuads q = LayerQuads(1280, 960, s);
  ASSERT_EQ(q.Count, 20);  // 5 x 3 full tiles and a bottom row of 5, no right column
  EXPECT_NEAR(CoveredWidth(q), 801.33f, 0.01f);
  EXPECT_NEAR(CoveredHeight(q), 601.0f, 0.01f);
  // The 15 full tiles come first, so the bottom row starts at index 15; its height is 960 - 3 *
  // 256 = 192 pixels.
  for (int i = 15; i < 20; ++i) {
    EXPECT_EQ(q.Quads[i].Row, 3);
    EXPECT_FLOAT_EQ(q.Quads[i].TMax, 192.0f / 256);
  }
}

TEST(LayerQuads, NoPhotoAndOversizedPhotoStayInsideTheGrid) {
  EXPECT_EQ(LayerQuads(0, 0, 1).Count, 0);
  EXPECT_EQ(LayerQuads(300, 0, 1).Count, 0);
  const TLayerQuads q = LayerQuads(5000, 100, 1);
  // 5000 pixels would need 20 columns, but a column of 8 or more would give a number past 63, the
  // last of the 8 x 8 grid.
  for (int i = 0; i < q.Count; ++i) EXPECT_LT(q.Quads[i].Column * 8 + q.Quads[i].Row, 64);
}

TEST(FrameRules, OpacityPulsesIntervalAndCursor) {
  EXPECT_EQ(OpacityAlpha(0.7f), 178);
  EXPECT_EQ(OpacityAlpha(1.0f), 255);
  EXPECT_EQ(OpacityAlpha(0.5f), 128);  // 127.5 to the even neighbour
  EXPECT_EQ(OpacityAlpha(0.0f), 0);
  int lo = 255, hi = 0;
  for (int t = 0; t < 2000; t += 7) {
    lo = std::min(lo, PulseAlpha(80, t));
    hi = std::max(hi, PulseAlpha(80, t));
  }
  // The rubber band's grey: |255 sin(t / 250 ms)|, truncated; 254 near the peak at t = 392.7.
  const std::pair<int64_t, int> greys[] = {{0, 0},     {125, 122},  {250, 214}, {393, 254},
                                           {500, 231}, {785, 0},    {1000, 192}};
  // 250 ms gives 214.57 and so 214, which shows the truncation; at 1000 ms the sine is negative,
  // so 192 depends on the absolute value.
  for (const auto& [t, grey] : greys) EXPECT_EQ(PolygonGrey(t), grey) << t;
  EXPECT_EQ(lo, 65);
  EXPECT_EQ(hi, 95);
  EXPECT_EQ(NextFrameInterval(12), 50);
  EXPECT_EQ(NextFrameInterval(35), 65);
}

// Corners run clockwise on screen from the upper left; CornerTriangles takes midpoints between
// neighbours, so this order matters.
QuadCorners Square(float x0, float y0, float x1, float y1) {
  QuadCorners q;
  q.c[0] = {x0, y0, 0, 0};
  q.c[1] = {x1, y0, 1, 0};
  q.c[2] = {x1, y1, 1, 1};
  q.c[3] = {x0, y1, 0, 1};
  return q;
}

TEST(QuadGeometry, CullingBoundsAreInclusive) {
  EXPECT_TRUE(CornersVisible(Square(-20, 0, 0, 10), 1, 0, 0, 847, 601));
  EXPECT_FALSE(CornersVisible(Square(-20, 0, -0.5f, 10), 1, 0, 0, 847, 601));
  EXPECT_TRUE(CornersVisible(Square(847, 0, 900, 10), 1, 0, 0, 847, 601));
  EXPECT_FALSE(CornersVisible(Square(848, 0, 900, 10), 1, 0, 0, 847, 601));
  EXPECT_FALSE(CornersVisible(Square(0, 0, 10, 10), 2, 0, 602, 847, 601));
  // The scale applies before the comparison: 400 * 2 = 800 lies within 847, while 500 * 2 = 1000
  // below does not.
  EXPECT_TRUE(CornersVisible(Square(400, 0, 500, 10), 2, 0, 0, 847, 601));
  EXPECT_FALSE(CornersVisible(Square(500, 0, 600, 10), 2, 0, 0, 847, 601));
}

TEST(QuadGeometry, TrianglesFollowCornersMidpointsAndCentreInOrder) {
  QuadCorners q = Square(0, 0, 10, 10);
  // With this corner moved, the corners' mean x is 10 while the diagonals' midpoints are at 15 and
  // 5, so a centre taken from one diagonal would fail.
  q.c[2].x = 30;  // not a parallelogram
  const auto v = CornerTriangles(q, 2, 5, 7);
  // (C0, M01, M03)
  EXPECT_FLOAT_EQ(v[0].x, 5);
  EXPECT_FLOAT_EQ(v[1].x, 15);
  EXPECT_FLOAT_EQ(v[1].s, 0.5f);
  EXPECT_FLOAT_EQ(v[2].y, 17);
  EXPECT_FLOAT_EQ(v[2].t, 0.5f);
  // (C2, M12, M23): C2 at (30, 10) photo, M12 at (20, 5)
  EXPECT_FLOAT_EQ(v[9].x, 65);
  EXPECT_FLOAT_EQ(v[10].x, 45);
  EXPECT_FLOAT_EQ(v[10].y, 17);
  // Fan: centre, M01, M03, M23, M12, M01.
  EXPECT_FLOAT_EQ(v[12].x, (0 + 10 + 30 + 0) * 0.25f * 2 + 5);
  EXPECT_FLOAT_EQ(v[12].s, 0.5f);
  // The fan ends on the midpoint it began with, which closes the last triangle.
  EXPECT_FLOAT_EQ(v[13].x, v[17].x);
  EXPECT_FLOAT_EQ(v[15].x, (30 + 0) / 2.0f * 2 + 5);
  EXPECT_FLOAT_EQ(v[16].x, 45);
}

TEST(QuadGeometry, RotatedRectAtAngleZeroAndTurned) {
  const auto c = RotatedRectCorners(50, 50, 10, 4, 0);
  // Corners start at the upper right and go to the upper left, unlike those of Square.
  const float want[4][2] = {{55, 48}, {45, 48}, {45, 52}, {55, 52}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(c[i].x, want[i][0], 1e-4) << i;
    EXPECT_NEAR(c[i].y, want[i][1], 1e-4) << i;
  }
  // A quarter turn clockwise on screen (y down) moves the first corner to the lower right.
  const auto t = RotatedRectCorners(0, 0, 2, 2, static_cast<float>(M_PI / 2));
  EXPECT_NEAR(t[0].x, 1, 1e-5);
  EXPECT_NEAR(t[0].y, 1, 1e-5);
}

}  // namespace
