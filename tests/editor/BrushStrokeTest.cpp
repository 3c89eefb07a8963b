// Paint and erase strokes through the drawing panel's mouse: a quick stroke whose moves arrive
// merged leaves no gaps, a slow one lays exactly the dabs it always did, and a stroke is one step
// of the history.

#include <QTest>
#include <cmath>
#include <cstring>
#include <vector>

#include "Brush.h"
#include "EditorFixture.h"
#include "Hints.h"
#include "History.h"
#include "EditSession.h"

namespace {

constexpr size_t kLayerBytes = size_t(TTiledLayer::Side) * TTiledLayer::Stride;

std::vector<uint8_t> Bytes(const TTiledLayer& layer) {
  return std::vector<uint8_t>(layer.Pixels, layer.Pixels + kLayerBytes);
}

}  // namespace

class BrushStrokeTest : public EditorTest {
 protected:
  void TearDown() override {
    SetBrush(64, 1.0f);  // the program's initial brush
    EditorTest::TearDown();
  }

  static void SetBrush(int size, float softness) {
    Program().Session.BrushSize = size;
    Program().Session.BrushSoftness = softness;
    GenerateBrush(Program().Session.CurrentBrush, Program().Session.BrushSize, BrushSoftWidth(Program().Session.BrushSize, Program().Session.BrushSoftness));
  }

  // Arms the paint brush (slot 4) or the eraser (slot 9) of the painting mode; the eraser gets
  // a paint layer covered everywhere.
  void ArmTool(bool erase) {
    SwitchMode("LAKIEROWANIE");
    session.PaintColor.Color = 0x2040C0;
    Click(Slot(erase ? 9 : 4));
    ASSERT_EQ(session.PointerAction, erase ? ActionErase : ActionPaint);
    session.PaintLayer->Fill(erase ? 0xFF808080u : 0u);
  }

  // Where a dab under the tools' pointer goes now.
  static TDabCentre PointerCentre() {
    return StampCentre(int(std::trunc(Program().Session.View.PanelMouseX + Program().Session.View.ScrollX - Program().Session.View.CentreX)),
                       int(std::trunc(Program().Session.View.PanelMouseY + Program().Session.View.ScrollY - Program().Session.View.CentreY)),
                       Program().Session.View.ViewScale);
  }
};

TEST_F(BrushStrokeTest, OneFarMoveLeavesAContinuousBand) {
  struct Case {
    int size;
    bool erase, oneToOne;
  } cases[] = {{4, false, false}, {16, false, false}, {64, false, false}, {4, true, false},
               {16, true, false}, {64, true, false},  {4, false, true},   {16, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << (c.erase ? " erasing" : " painting")
                                    << (c.oneToOne ? " at 1:1" : " fitted"));
    // A hard brush: its core must reach every pixel of the band.
    SetBrush(c.size, 0.0f);
    ArmTool(c.erase);
    if (c.oneToOne)
      ZoomOneToOne(session.View);
    else
      FitPhoto(session.View, session.View.PhotoWidth, session.View.PhotoHeight);
    E().DrawFrame();  // the frame centres the view
    ASSERT_TRUE(c.oneToOne ? session.View.ViewScale == 1.0f : session.View.ViewScale < 1.0f)
        << "the fitted sample photo is seen zoomed out";
    // Across the front door in one press and a single move, as a quick drag arrives.
    const QPointF from(380, 520), to(c.oneToOne ? 560 : 860, 520);
    PointAt(from);
    const TDabCentre start = PointerCentre();
    Press(PanelPosOf(from));
    Move(PanelPosOf(to));
    const TDabCentre end = PointerCentre();
    Release(PanelPosOf(to));
    ASSERT_EQ(start.Y, end.Y);
    ASSERT_GT(end.X - start.X, 2 * BrushDiameter(session.CurrentBrush)) << "longer than a dab reaches";

    const int half = c.size / 2;
    int uncovered = 0;
    for (int x = start.X; x <= end.X; ++x)
      for (int y = start.Y - half; y <= start.Y + half; ++y)
        uncovered += Alpha(*session.PaintLayer, x, y) != (c.erase ? 0 : 255);
    EXPECT_EQ(uncovered, 0);
  }
}

TEST_F(BrushStrokeTest, CloseMovesLayTheSameDabsAsOneDabPerMove) {
  for (bool erase : {false, true}) {
    SCOPED_TRACE(erase ? "erasing" : "painting");
    SetBrush(16, 0.5f);
    ArmTool(erase);
    const int spacing = DabSpacing(BrushDiameter(session.CurrentBrush));
    const std::vector<uint8_t> before = Bytes(*session.PaintLayer);

    // Moves a little under the spacing apart in the photo; each stamps where the pointer was
    // before it, the press where the pointer stood.
    std::vector<TDabCentre> acted;
    QPointF p(420, 480);
    PointAt(p);
    acted.push_back(PointerCentre());
    Press(PanelPosOf(p));
    for (int i = 0; i < 40; ++i) {
      p += QPointF(i % 3 == 0 ? 2.0 : 3.0, i % 5 == 0 ? -2.0 : 1.0);
      const TDabCentre previous = PointerCentre();
      acted.push_back(previous);
      Move(PanelPosOf(p));
      const TDabCentre now = PointerCentre();
      ASSERT_LE(std::hypot(now.X - previous.X, now.Y - previous.Y), spacing) << "move " << i;
    }
    Release(PanelPosOf(p));
    const std::vector<uint8_t> stroked = Bytes(*session.PaintLayer);

    std::memcpy(session.PaintLayer->Pixels, before.data(), kLayerBytes);
    const TStampLayers layers{*session.PaintLayer, *session.PhotoLayer, *session.PaintAreaLayer,
                              session.Polygon.PaintLimitedToArea};
    for (TDabCentre c : acted) {
      const TStampOrigin o = DabOrigin(session.CurrentBrush, c);
      if (erase)
        EraseDab(layers, session.CurrentBrush, o.Left, o.Top);
      else
        PaintDab(layers, session.CurrentBrush, o.Left, o.Top, session.PaintColor.Color);
    }
    EXPECT_TRUE(std::memcmp(session.PaintLayer->Pixels, stroked.data(), kLayerBytes) == 0);
  }
}

TEST_F(BrushStrokeTest, AFilledStrokeIsOneStepOfTheHistory) {
  SetBrush(8, 0.0f);
  ArmTool(false);
  const std::vector<uint8_t> before = Bytes(*session.PaintLayer);
  const size_t steps = session.History->Steps();
  // A long diagonal over several tiles in one move, then a short one.
  PointAt({250, 420});
  Press(PanelPosOf({250, 420}));
  Move(PanelPosOf({900, 700}));
  Move(PanelPosOf({905, 702}));
  Release(PanelPosOf({905, 702}));
  const std::vector<uint8_t> after = Bytes(*session.PaintLayer);
  ASSERT_EQ(session.History->Steps(), steps + 1);
  ASSERT_EQ(Alpha(*session.PaintLayer, 575, 560), 255) << "the middle of the diagonal is painted";

  QTest::keyClick(&E(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Bytes(*session.PaintLayer) == before) << "one undo takes the whole stroke back";
  QTest::keyClick(&E(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(Bytes(*session.PaintLayer) == after);
}

// A pen or a touch presses where no move went before: the dab goes to the photo point under the
// press, not under the last hover. At 1:1 that is exactly the dab stamped there by hand; zoomed
// out, the painted patch is centred within one panel pixel of the point.
TEST_F(BrushStrokeTest, APressWithoutAMoveDabsUnderThePress) {
  struct Case {
    bool oneToOne;
    QPoint scroll;
  } cases[] = {{true, {0, 0}}, {true, {137, 58}}, {false, {0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.oneToOne ? "1:1 scrolled " : "fitted ")
                                    << c.scroll.x() << "," << c.scroll.y());
    SetBrush(8, 0.0f);
    ArmTool(false);
    if (c.oneToOne)
      ZoomOneToOne(session.View);
    else
      FitPhoto(session.View, session.View.PhotoWidth, session.View.PhotoHeight);
    session.View.ScrollBarX.SetPosition(c.scroll.x());
    session.View.ScrollBarY.SetPosition(c.scroll.y());
    E().DrawFrame();
    ASSERT_EQ(session.View.ScrollX, c.scroll.x());
    const QPoint hover(400, 450), target(520, 500);  // photo pixels, both in view
    PointAt(hover);
    const std::vector<uint8_t> before = Bytes(*session.PaintLayer);
    Press(PanelPosOf(target));
    Release(PanelPosOf(target));
    EXPECT_EQ(Alpha(*session.PaintLayer, hover.x(), hover.y()), 0) << "nothing at the last hover";
    if (c.oneToOne) {
      std::vector<uint8_t> pressed = Bytes(*session.PaintLayer);
      std::memcpy(session.PaintLayer->Pixels, before.data(), kLayerBytes);
      const TStampOrigin o = DabOrigin(session.CurrentBrush, {target.x(), target.y()});
      PaintDab({*session.PaintLayer, *session.PhotoLayer, *session.PaintAreaLayer, session.Polygon.PaintLimitedToArea},
               session.CurrentBrush, o.Left, o.Top, session.PaintColor.Color);
      EXPECT_TRUE(Bytes(*session.PaintLayer) == pressed) << "one dab centred on the pressed pixel";
      continue;
    }
    QRect painted;
    for (int y = target.y() - 40; y <= target.y() + 40; ++y)
      for (int x = target.x() - 40; x <= target.x() + 40; ++x)
        if (Alpha(*session.PaintLayer, x, y)) painted |= QRect(x, y, 1, 1);
    ASSERT_FALSE(painted.isEmpty());
    const QPointF centre = QRectF(painted).center();
    EXPECT_LE(std::abs(centre.x() - target.x()), 1 / session.View.ViewScale) << centre.x();
    EXPECT_LE(std::abs(centre.y() - target.y()), 1 / session.View.ViewScale) << centre.y();
  }
}
