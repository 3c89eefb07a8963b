/*
 * Checks the view arithmetic that fits, zooms and scrolls a photo in a panel of 847 by 601 pixels.
 * Most tests start from a fitted state, often switch to one-to-one so that the scroll ranges open
 * up, then drive one operation and read the scale, ranges and positions back. Positions are set
 * through the scroll bar holders, which clamp them and pass real changes on to ScrollX and
 * ScrollY, so the tests cover that link as well.
 */
#include "View.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TViewState Fitted(int w, int h) {
  TViewState v;
  FitPhoto(v, w, h);
  return v;
}

struct FitCase {
  int w, h;
  float scale;
  int rangeX, rangeY;
};

// The scale is the smallest of 847 / w, 601 / h and 1. For 1280x960 these are 0.662, 0.626 and 1,
// so the height wins. A fitted photo never exceeds the panel, which is why each range is 0.
TEST(ViewFit, ScaleAndRangesForTypicalPhotos) {
  const FitCase cases[] = {
      {1280, 960, 601.0f / 960, 0, 0},  // the height decides
      {400, 300, 1.0f, 0, 0},           // never enlarged
      {300, 1200, 601.0f / 1200, 0, 0},
      {2048, 600, 847.0f / 2048, 0, 0},
      {2048, 2048, 601.0f / 2048, 0, 0},
      {0, 0, 1.0f, 0, 0},  // an empty size cannot divide by zero
  };
  for (const auto& c : cases) {
    TViewState v = Fitted(c.w, c.h);
    EXPECT_FLOAT_EQ(v.ViewScale, c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(v.FitScale, v.ViewScale);
    EXPECT_EQ(v.ScrollRangeX, c.rangeX);
    EXPECT_EQ(v.ScrollRangeY, c.rangeY);
    EXPECT_EQ(v.ScrollBarX.Max(), c.rangeX);
  }
}

TEST(ViewFit, CentresTheSamplePhotoAndClampsOldScrollPositions) {
  TViewState v;
  // One-to-one at this size gives ranges of 2000 - 847 = 1153 and 2000 - 601 = 1399, so both
  // positions below are accepted unclamped.
  v.PhotoWidth = 2000;
  v.PhotoHeight = 2000;
  ZoomOneToOne(v);
  v.ScrollBarX.SetPosition(500);
  v.ScrollBarY.SetPosition(900);
  ASSERT_EQ(v.ScrollX, 500);
  FitPhoto(v, 1280, 960);
  EXPECT_EQ(v.ScrollX, 0);  // the holders clamp, and report into the state
  EXPECT_EQ(v.ScrollY, 0);
  UpdateCentre(v);
  // The fitted width is 1280 * 601 / 960 = 801.33, and half of the remaining 45.67 pixels is
  // 22.83. The height fills the panel, leaving no vertical margin.
  EXPECT_NEAR(v.CentreX, 22.83f, 0.01f);
  EXPECT_NEAR(v.CentreY, 0.0f, 0.01f);
  const TPointF corner = PhotoToPanel(v, 1280, 960);
  EXPECT_NEAR(corner.x - v.CentreX, 801.33f, 0.01f);
  EXPECT_NEAR(corner.y, 601.0f, 0.01f);
}

TEST(ScrollHolder, ClampsAndReportsOnlyRealChanges) {
  TScrollHolder bar;
  int calls = 0, last = -1;
  bar.OnChange = [&](int p) { ++calls, last = p; };
  bar.SetPosition(5);  // max 0
  // The request is clamped to 0, where the bar already stands, so nothing is reported.
  EXPECT_EQ(calls, 0);
  bar.SetMax(100);
  bar.SetPosition(150);
  EXPECT_EQ(last, 100);
  bar.SetPosition(100);
  EXPECT_EQ(calls, 1);
  // Lowering the maximum below the position moves the bar from 100 to 40, and that counts as a
  // change too.
  bar.SetMax(40);
  EXPECT_EQ(last, 40);
  bar.SetPosition(-7);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(calls, 3);
}

TEST(ViewZoom, FirstStepFromTheFitGoesToTheTopLeftAndKeepsFractionsLater) {
  TViewState v = Fitted(1280, 960);
  v.ZoomStep = 50;  // one step of +1.0
  ZoomIn(v);
  EXPECT_FLOAT_EQ(v.ViewScale, 601.0f / 960 + 1.0f);
  EXPECT_EQ(v.ScrollRangeX, static_cast<int>(1280 * v.ViewScale) - 847);
  // The range was 0 at the fit, so there is no old fraction to carry over.
  EXPECT_EQ(v.ScrollX, 0);
  v.ScrollBarX.SetPosition(v.ScrollRangeX / 2);
  const int oldRange = v.ScrollRangeX, oldPos = v.ScrollX;
  ZoomOneToOne(v);
  EXPECT_EQ(v.ScrollRangeX, 1280 - 847);
  // The new maximum clamps the position before its fraction of the old range is taken.
  const int clamped = std::min(oldPos, 1280 - 847);
  // With numbers: the old range is 2081 - 847 = 1234 and the position 617 is clamped to 433, so
  // 433 / 1234 * 433 = 151.9 is cut to 151.
  EXPECT_EQ(v.ScrollX, static_cast<int>(static_cast<double>(clamped) / oldRange * (1280 - 847)));
  EXPECT_EQ(v.ScrollRangeY, 960 - 601);
}

TEST(ViewZoom, UpperBoundIsTestedBeforeTheStep) {
  TViewState v = Fitted(1280, 960);
  v.ViewScale = 2.99f;
  ZoomDrag(v, 10);  // ZoomStep 2
  // 2.99 still passes the bound, so the whole step of 0.04 is added; the second drag then finds
  // 3.03 too large and changes nothing.
  EXPECT_NEAR(v.ViewScale, 3.03f, 1e-5f);
  ZoomDrag(v, 10);
  EXPECT_NEAR(v.ViewScale, 3.03f, 1e-5f);
}

TEST(ViewZoom, ZoomOutStopsAtTheFitAndAtTheLowerBound) {
  TViewState v = Fitted(1280, 960);
  ZoomOneToOne(v);
  v.ScrollBarX.SetPosition(200);
  ZoomDrag(v, -500);  // one huge step down
  EXPECT_EQ(v.ViewScale, v.FitScale);
  EXPECT_EQ(v.ScrollRangeX, 0);
  EXPECT_EQ(v.ScrollX, 0);

  TViewState small = Fitted(100, 100);  // fit 1.0, floor 0.21 never reached
  small.ViewScale = 0.21f;
  // A fit below the current scale keeps the fit from being what stops the zoom, so only the lower
  // bound can.
  small.FitScale = 0.1f;
  small.ZoomStep = 1;
  ZoomOut(small);
  EXPECT_EQ(small.ViewScale, 0.21f);
  ZoomDrag(small, 0);  // no movement, no step
  EXPECT_EQ(small.ViewScale, 0.21f);
}

TEST(ViewPan, PictureFollowsThePointerUntilTheRangeEnds) {
  TViewState v = Fitted(2000, 1500);
  ZoomOneToOne(v);
  v.ScrollBarX.SetPosition(30);
  v.ScrollBarY.SetPosition(100);
  PanDrag(v, 50, -20);
  // The drag is subtracted from the position: 30 - 50 is clamped to 0, and 100 + 20 gives 120.
  EXPECT_EQ(v.ScrollX, 0);
  EXPECT_EQ(v.ScrollY, 120);
  PanDrag(v, -5000, 0.5f);  // 119.5 rounds to the even 120
  EXPECT_EQ(v.ScrollX, 2000 - 847);
  EXPECT_EQ(v.ScrollY, 120);
}

// On the far sides the bands start 25 pixels before the edge, at 822 and 576, and include 847 and
// 601 themselves. A pointer outside the panel scrolls nothing.
TEST(ViewEdgeScroll, MovesTenPixelsInsideTheBandsOnly) {
  struct Case {
    int mx, my, dx, dy;
  } cases[] = {
      {20, 300, -10, 0},  {26, 300, 0, 0},  {0, 0, -10, -10}, {847, 601, 10, 10},
      {822, 576, 10, 10}, {821, 575, 0, 0}, {-1, -1, 0, 0},   {848, 300, 0, 0},
  };
  for (const auto& c : cases) {
    TViewState v = Fitted(2000, 1500);
    ZoomOneToOne(v);
    v.ScrollBarX.SetPosition(100);
    v.ScrollBarY.SetPosition(100);
    v.PanelMouseX = c.mx;
    v.PanelMouseY = c.my;
    EXPECT_EQ(PointerInEdgeBand(v), c.dx != 0 || c.dy != 0) << c.mx << "," << c.my;
    EdgeScroll(v);
    EXPECT_EQ(v.ScrollX, 100 + c.dx) << c.mx << "," << c.my;
    EXPECT_EQ(v.ScrollY, 100 + c.dy) << c.mx << "," << c.my;
  }
  TViewState v = Fitted(2000, 1500);
  ZoomOneToOne(v);
  v.PanelMouseX = 5;
  // Already at the left end, repeated steps must not push the position below 0.
  for (int i = 0; i < 3; ++i) EdgeScroll(v);
  EXPECT_EQ(v.ScrollX, 0);
}

// The tools' pointer is the panel position itself, the cursor's hotspot.
TEST(ViewMapping, PointerIsThePanelPositionAndRoundTripsThroughThePhoto) {
  TViewState v = Fitted(2000, 1500);
  ZoomOneToOne(v);
  v.ScrollBarX.SetPosition(40);
  UpdateCentre(v);
  StorePointer(v, 100, 50);
  EXPECT_EQ(v.PanelMouseX, 100);
  EXPECT_EQ(v.PanelMouseY, 50);
  const TPointF d = PointerDelta(v, 90, 60);
  EXPECT_EQ(d.x, -10);
  EXPECT_EQ(d.y, 10);
  // PointerDelta left the stored pointer at 100, 50. At scale 1 with no margin, the photo x is 100
  // + 40 = 140.
  const TPointF p = PanelToPhoto(v, float(v.PanelMouseX), float(v.PanelMouseY));
  EXPECT_FLOAT_EQ(p.x, 140);
  const TPointF back = PhotoToPanel(v, p.x, p.y);
  EXPECT_FLOAT_EQ(back.x, 100);
  EXPECT_FLOAT_EQ(back.y, 50);

  TViewState copy = v;  // a copy's holders report into the copy
  copy.ScrollBarX.SetPosition(10);
  EXPECT_EQ(copy.ScrollX, 10);
  // A callback still bound to the original would have changed this to 10.
  EXPECT_EQ(v.ScrollX, 40);
}

}  // namespace
