// The frame's cache of its still part, and frames only at the rate something changes: a frame
// drawn over the cached picture equals the frame drawn whole after every kind of edit, and with
// the pointer still the panel is drawn only while something moves with time, at its own rate.
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <functional>

#include "EditorFixture.h"
#include "FrameRules.h"
#include "GLFuncs.h"
#include "View.h"

namespace {

class FrameCacheTest : public EditorTest {
 protected:
  void TearDown() override {
    E().Probe().FrameTimer.stop();
    E().Probe().UseFrameCache = true;
    E().Probe().FixedFrameTimeMs = -1;
    session.Elements.clear();
    session.LastElementIndex = -1;
    EditorTest::TearDown();
  }

  // Four elements, one of each kind, spread over the photo's middle.
  void PlaceElements() {
    ASSERT_TRUE(MakeCurrentGL());
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setBrush(QColor(30, 60, 200));
    p.drawEllipse(2, 2, 60, 60);
    p.end();
    const uint32_t texture = TextureFromGraphic(picture, false);
    const float w = float(session.View.PhotoWidth), h = float(session.View.PhotoHeight);
    session.Elements.clear();
    for (int i = 0; i < 4; ++i) {
      TPlacedElement e;
      e.Present = 1;
      e.Category = i;
      e.Texture = e.GrayTexture = texture;
      const float x = w * (0.2f + 0.2f * i), y = h * 0.5f, r = w * 0.06f;
      e.Corners.c[0] = {x - r, y + r, 0, 1};
      e.Corners.c[1] = {x + r, y + r, 1, 1};
      e.Corners.c[2] = {x + r, y - r, 1, 0};
      e.Corners.c[3] = {x - r, y - r, 0, 0};
      session.Elements.push_back(e);
    }
    session.LastElementIndex = 3;
  }

  // Fills a rectangle of the layer's middle as a closed polygon would, and shows it.
  void Cover(TTiledLayer& layer) {
    const int w = session.View.PhotoWidth, h = session.View.PhotoHeight;
    for (int y = h / 3; y < h * 2 / 3; ++y)
      for (int x = w / 3; x < w * 2 / 3; ++x) {
        uint8_t* p = layer.Pixel(x, y);
        p[0] = p[1] = p[2] = p[3] = 255;
      }
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) layer.MarkTileDirty(c, r);
    layer.UploadTiles(true);
  }

  void ClickPhoto(QPointF photo) { ClickCorner(photo); }

  int DifferingPixels(const PanelFrame& a, const PanelFrame& b) {
    int n = 0;
    for (int y = 0; y < TViewState::kPanelHeight; ++y)
      for (int x = 0; x < TViewState::kPanelWidth; ++x) {
        const Rgb p = a.At(x, y), q = b.At(x, y);
        n += p.r != q.r || p.g != q.g || p.b != q.b;
      }
    return n;
  }
};

// Each kind of edit changes what the cached still part shows; the next frame, and the one after
// it (drawn from the cache), equal the frame drawn whole, pixel for pixel.
TEST_F(FrameCacheTest, CachedFrameEqualsAFullRedrawAfterEveryKindOfEdit) {
  const float w = float(session.View.PhotoWidth), h = float(session.View.PhotoHeight);
  struct Case {
    const char* name;
    std::function<void()> setUp;  // the mode and tool the edit is made in, before the cached frame
    std::function<void()> edit;
    bool partial = false;  // the still part is drawn anew only where the edit changed it
  };
  auto paintWithBrush = [&] {
    SwitchMode(kModePaint);
    Click(Slot(4));
  };
  auto stroke = [&] { Stroke({{w * 0.3, h * 0.4}, {w * 0.5, h * 0.45}, {w * 0.7, h * 0.6}}); };
  auto rimCorners = [&] {
    SwitchMode(kModeRims);
    session.PointerAction = ActionCorner;  // its handles pulse
  };
  const Case cases[] = {
      {"stroke", paintWithBrush, stroke, true},
      {"polygon",
       [&] {
         SwitchMode(kModeTint);
         Click(Slot(2));
       },
       [&] {
         for (QPointF p : {QPointF(w * 0.3, h * 0.3), QPointF(w * 0.7, h * 0.35), QPointF(w * 0.5, h * 0.7),
                           QPointF(w * 0.3, h * 0.3)})
           ClickPhoto(p);
       }},
      {"element move", rimCorners,
       [&] {
         for (TCorner& c : session.Elements[0].Corners.c) {
           c.x += 25;
           c.y += 15;
         }
       },
       true},
      {"light switch", rimCorners, [&] { session.Elements[2].PhotoLight = !session.Elements[2].PhotoLight; }, true},
      {"undo",
       [&] {
         paintWithBrush();
         stroke();
       },
       [&] { E().UndoEdit(); }},
      {"redo",
       [&] {
         paintWithBrush();
         stroke();
         E().UndoEdit();
       },
       [&] { E().RedoEdit(); }},
      {"mode change", [&] { SwitchMode(kModeSelection); }, [&] { SwitchMode(kModeRims); }},
      {"zoom", rimCorners, [&] { E().WheelZoom(400, 300, 1); }},
      {"scroll",
       [&] {
         rimCorners();
         E().WheelZoom(400, 300, 1);
         E().WheelZoom(400, 300, 1);
       },
       [&] { PanDrag(session.View, 40, 25); }},
      // The marked body pulses under the elements: the cache ends below it.
      {"zoom while marking",
       [&] {
         SwitchMode(kModeSelection);
         Cover(*session.SelectionLayer);
       },
       [&] { E().WheelZoom(400, 300, 1); }},
  };
  E().Probe().FixedFrameTimeMs = 400;  // the pulses stand still between the frames compared
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(E().OpenPhoto(QStringLiteral("DEMO"), false));
    E().ModeClick(TMode::Photo);
    PlaceElements();
    // A marked body: paint and stickers show through the photo there.
    E().ModeClick(TMode::Selection);
    Cover(*session.SelectionLayer);
    E().ModeClick(TMode::Photo);
    ReadPanel();
    c.setUp();
    const PanelFrame before = ReadPanel();
    c.edit();
    const int64_t partial = E().FrameCache().Partial;
    const PanelFrame first = ReadPanel();
    EXPECT_EQ(E().FrameCache().Partial, partial + (c.partial ? 1 : 0));
    const int64_t hits = E().FrameCache().Hits;
    const PanelFrame cached = ReadPanel();
    EXPECT_EQ(E().FrameCache().Hits, hits + 1) << "the frame after the edit is drawn from the cache";
    E().Probe().UseFrameCache = false;
    const PanelFrame whole = ReadPanel();
    E().Probe().UseFrameCache = true;
    EXPECT_GT(DifferingPixels(before, whole), 0) << "the edit shows";
    EXPECT_EQ(DifferingPixels(first, whole), 0);
    EXPECT_EQ(DifferingPixels(cached, whole), 0);
  }
}

// With the pointer still the frame timer draws nothing while nothing moves, and what moves with
// time alone (the marked body's and paint area's pulse, the polygon's line, the corner handles)
// at its own rate: every other tick of the timer at its least interval. The polygon tool's
// scrolling at the panel's edge goes on at every tick.
TEST_F(FrameCacheTest, StillPointerDrawsFramesOnlyWhileSomethingMoves) {
  const float w = float(session.View.PhotoWidth), h = float(session.View.PhotoHeight);
  struct Case {
    const char* state;
    std::function<void()> setUp;
    bool moves;
  };
  const Case cases[] = {
      {"photo", [] {}, false},
      {"marking, nothing marked", [&] { SwitchMode(kModeSelection); }, false},
      {"marking, body marked",
       [&] {
         SwitchMode(kModeSelection);
         Cover(*session.SelectionLayer);
       },
       true},
      {"painting, brush, no paint area",
       [&] {
         SwitchMode(kModePaint);
         Click(Slot(4));
       },
       false},
      {"painting, paint area marked on the marked body",
       [&] {
         SwitchMode(kModeSelection);
         Cover(*session.SelectionLayer);
         SwitchMode(kModePaint);
         Cover(*session.PaintAreaLayer);
       },
       true},
      {"tint, polygon armed",
       [&] {
         SwitchMode(kModeTint);
         Click(Slot(2));
       },
       false},
      // Not a motion of time alone: the view scrolls on every frame, at the timer's rate.
      {"tint, polygon armed, pointer resting at the panel's left edge",
       [&] {
         SwitchMode(kModeTint);
         Click(Slot(2));
         Move(QPoint(10, 300));
       },
       true},
      {"tint, polygon being marked",
       [&] {
         SwitchMode(kModeTint);
         Click(Slot(2));
         ClickPhoto({w * 0.3, h * 0.3});
         ClickPhoto({w * 0.6, h * 0.4});
       },
       true},
      {"rims, moving tool",
       [&] {
         PlaceElements();
         SwitchMode(kModeRims);
         session.PointerAction = ActionMove;
       },
       false},
      {"rims, corner tool",
       [&] {
         PlaceElements();
         SwitchMode(kModeRims);
         session.PointerAction = ActionCorner;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ASSERT_TRUE(E().OpenPhoto(QStringLiteral("DEMO"), false));
    E().ModeClick(TMode::Photo);
    c.setUp();
    E().Probe().FrameTimer.start();
    QTest::qWait(1000);  // what the set-up changed is drawn
    const int64_t frames = E().Probe().FramesDrawn;
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(1000);
    const double seconds = clock.elapsed() / 1000.0;
    const double rate = (E().Probe().FramesDrawn - frames) / seconds;
    E().Probe().FrameTimer.stop();
    if (!c.moves) {
      EXPECT_EQ(E().Probe().FramesDrawn, frames);
    } else {
      // Ticks come late on a loaded machine, never early.
      const bool everyTick = session.PointerAction == ActionPolygon && PointerInEdgeBand(session.View);
      EXPECT_LE(rate, everyTick ? 1000.0 / 50 + 1 : 1000.0 / kAnimationFrameMs + 1);
      EXPECT_GE(rate, 4);
    }
    session.Elements.clear();
    session.LastElementIndex = -1;
  }
}

}  // namespace
