// The shading switch of the painting mode and a stroke in each model, read back from the panel.

#include <cmath>
#include <vector>

#include "Device.h"
#include "EditorFixture.h"
#include "PaintShading.h"
#include "EditSession.h"

namespace {

// Luma spread (standard deviation) over a box of photo pixels, from the panel or the photo.
template <typename Sample>
double Spread(QRect box, Sample sample) {
  double s = 0, s2 = 0;
  int n = 0;
  for (int y = box.top(); y <= box.bottom(); y += 2)
    for (int x = box.left(); x <= box.right(); x += 2) {
      const Rgb c = sample(x, y);
      const double l = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
      s += l;
      s2 += l * l;
      ++n;
    }
  const double m = s / n;
  return std::sqrt(std::max(0.0, s2 / n - m * m));
}

}  // namespace

class ShadingTest : public EditorTest {
 protected:
  void TearDown() override {
    session.ShadingModel = TShadingModel::Shift;  // the choice holds for the run; tests start alike
    EditorTest::TearDown();
  }

  // Marks a box of the sample car's side as the body, paints it over in red with the model the
  // switch shows and returns the luma spread of the painted box over the photo's.
  double PaintedSpreadRatio(bool natural) {
    const QRect body(480, 440, 200, 120);  // the front door of the sample photo
    SwitchMode("ZAZNACZANIE");
    for (int y = body.top() - 20; y <= body.bottom() + 20; ++y)
      for (int x = body.left() - 20; x <= body.right() + 20; ++x)
        session.SelectionLayer->Pixel(x, y)[3] = 255;
    SwitchMode("LAKIEROWANIE");
    if (E().Probe().ShadingSwitch->ButtonState() != natural) Click(E().Probe().ShadingSwitch);
    session.PaintColor.Color = 0x1E1ED2;  // (210, 30, 30)
    Click(Slot(4));
    for (int y = body.top() - 10; y <= body.bottom() + 10; y += 16) {
      std::vector<QPointF> row;
      for (int x = body.left() - 10; x <= body.right() + 10; x += 16) row.emplace_back(x, y);
      Stroke(row);
    }
    const QRect inner = body.adjusted(10, 10, -10, -10);
    for (int y = inner.top(); y <= inner.bottom(); y += 20)
      EXPECT_EQ(Alpha(*session.PaintLayer, inner.center().x(), y), 255) << "painted over";
    const PanelFrame frame = ReadPanel();
    const double after = Spread(inner, [&](int x, int y) { return frame.AtPhoto(x, y); });
    const double before = Spread(inner, [](int x, int y) {
      const uint8_t* p = Program().Session.PhotoLayer->Pixel(x, y);
      return Rgb{p[0], p[1], p[2]};
    });
    return after / before;
  }
};

TEST_F(ShadingTest, SwitchShowsInThePaintingModeAndChoosesTheModel) {
  TButtonImage* sw = E().Probe().ShadingSwitch;
  EXPECT_FALSE(sw->isVisible()) << "the photo mode has no brush";
  SwitchMode("LAKIEROWANIE");
  ASSERT_TRUE(sw->isVisible());
  EXPECT_FALSE(sw->ButtonState());
  EXPECT_EQ(session.ShadingModel, TShadingModel::Shift) << "the photo's grey shift is the default";
  EXPECT_EQ(sw->toolTip(), LangString("CieniowanieKlasyczne"));
  EXPECT_FALSE(sw->PictureOn.isNull());
  EXPECT_FALSE(sw->PictureOff.isNull());

  Click(sw);
  EXPECT_TRUE(sw->ButtonState());
  EXPECT_EQ(session.ShadingModel, TShadingModel::Natural);
  EXPECT_EQ(sw->toolTip(), LangString("CieniowanieNaturalne"));
  EXPECT_FALSE(sw->toolTip().isEmpty());

  // Arming and dropping tools releases the tool buttons, not the switch.
  Click(Slot(4));
  Click(Slot(9));
  EXPECT_TRUE(sw->ButtonState());
  EXPECT_EQ(session.ShadingModel, TShadingModel::Natural);
  SwitchMode("ZDJECIE");
  EXPECT_FALSE(sw->isVisible());
  SwitchMode("LAKIEROWANIE");
  EXPECT_TRUE(sw->ButtonState()) << "the choice holds";

  Click(sw);
  EXPECT_EQ(session.ShadingModel, TShadingModel::Shift);
}

TEST_F(ShadingTest, NaturalStrokeKeepsTheBodysSpread) {
  const double natural = PaintedSpreadRatio(true);
  EXPECT_GE(natural, 0.8);
  // Lightness spread is kept; a lighter or more colourful paint may show it as more luma contrast
  // than the photo had, but not wildly more.
  EXPECT_LE(natural, 2.0);
}

TEST_F(ShadingTest, ShiftStrokeStaysThePhotosGreyShift) {
  PaintedSpreadRatio(false);
  const PanelFrame frame = ReadPanel();
  const uint8_t* p = session.PhotoLayer->Pixel(580, 500);
  const int grey = (p[0] + p[1] + p[2]) / 3;
  EXPECT_NEAR(frame.AtPhoto(580, 500).r, std::clamp(grey + 210 - 128, 0, 255), 6);
  EXPECT_NEAR(frame.AtPhoto(580, 500).g, std::clamp(grey + 30 - 128, 0, 255), 6);
}
