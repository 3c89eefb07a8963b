// Whole edits driven like a user: the mouse on the drawing panel and clicks on the editor's
// buttons, checked on the panel's own frame.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTest>
#include <algorithm>
#include <climits>
#include <iostream>
#include <vector>

#include "Device.h"
#include "EditorFixture.h"
#include "PickColor.h"
#include "EditSession.h"

class SessionTest : public EditorTest {
 protected:
  // Places the corners with clicks, then releases a little off the first corner, which asks
  // whether to close.
  void MarkPolygon(const std::vector<QPointF>& corners) {
    for (const QPointF& c : corners) ClickCorner(c);
    ClickCorner(corners.front() + QPointF(3, 2));
  }

  // Opens the colour chooser from the mode's colour slot, clicks the hue bar at red and the
  // square where its colour comes closest to want, and confirms with OK. Returns the chosen
  // colour (red in the low byte).
  uint32_t ChooseColor(int slot, QColor want) {
    Click(Slot(slot));
    EXPECT_TRUE(Program().ColorChooser->isVisible());
    EXPECT_FALSE(E().isEnabled());
    ClickClosest(Program().ColorChooser->HueBar, Program().ColorChooser->HueBar->Picture(), QColor(255, 0, 0));
    ClickClosest(Program().ColorChooser->ColorSquare, Program().ColorChooser->Square(), want);
    Click(Program().ColorChooser->OkButton);
    EXPECT_TRUE(E().isEnabled());
    EXPECT_FALSE(Program().ColorChooser->isVisible());
    return session.ColorTarget ? session.ColorTarget->Color : 0;
  }

  static void ClickClosest(QWidget* area, const QImage& picture, QColor want) {
    QPoint best;
    int bestDistance = INT_MAX;
    for (int y = 0; y < std::min(picture.height(), area->height()); ++y)
      // Column 0 is left out: QTest takes the point (0, 0) for the widget's centre.
      for (int x = 1; x < std::min(picture.width(), area->width()); ++x) {
        const QColor c = picture.pixelColor(x, y);
        const int d = std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                      std::abs(c.blue() - want.blue());
        if (d < bestDistance) bestDistance = d, best = QPoint(x, y);
      }
    QTest::mousePress(area, Qt::LeftButton, {}, best);
    QTest::mouseRelease(area, Qt::LeftButton, {}, best);
  }

  // Brush dabs along rows covering a box of the photo.
  void PaintBox(QRectF box, double step) {
    for (double y = box.top(); y <= box.bottom(); y += step) {
      std::vector<QPointF> row;
      for (double x = box.left(); x <= box.right(); x += step) row.emplace_back(x, y);
      Stroke(row);
    }
  }
};

TEST_F(SessionTest, MarkedRegionTakesThePaintAndTheRestKeepsThePhoto) {
  // A panel of the front door, marked as the body.
  const std::vector<QPointF> door = {{470, 430}, {690, 430}, {690, 570}, {470, 570}};
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));
  answers = {true};
  MarkPolygon(door);
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], LangString("ZakonczycEdycjeZaznaczenia"));
  EXPECT_EQ(session.Polygon.PolygonCount, 0);
  EXPECT_EQ(session.PointerAction, ActionPolygon) << "the tool stays on for the next polygon";
  // The softening's truncating average settles one below full inside a marked area.
  EXPECT_GE(Alpha(*session.SelectionLayer, 580, 500), 254);
  EXPECT_EQ(Alpha(*session.SelectionLayer, 300, 780), 0);
  const int edge = Alpha(*session.SelectionLayer, 470, 500);
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255) << "the border is softened";

  SwitchMode("LAKIEROWANIE");
  EXPECT_LE(Alpha(*session.PhotoLayer, 580, 500), 1);
  EXPECT_EQ(Alpha(*session.PhotoLayer, 300, 780), 255);
  const uint32_t red = ChooseColor(7, QColor(255, 0, 0));
  ASSERT_EQ(session.PaintColor.Color, red);
  const int rc = red & 0xFF, gc = (red >> 8) & 0xFF, bc = (red >> 16) & 0xFF;
  ASSERT_GT(rc, 200);
  ASSERT_LT(std::max(gc, bc), 40);
  Click(Slot(4));
  ASSERT_EQ(session.PointerAction, ActionPaint);
  Stroke({{560, 480}, {580, 500}, {600, 520}});  // inside the door panel
  Stroke({{300, 780}, {340, 780}});              // on the tarmac, outside the body
  ASSERT_EQ(Alpha(*session.PaintLayer, 580, 500), 255);
  ASSERT_GT(Alpha(*session.PaintLayer, 320, 780), 200) << "paint was laid outside as well";

  const PanelFrame frame = ReadPanel();
  for (QPointF p : {QPointF(580, 500), QPointF(565, 490), QPointF(600, 515)}) {
    const Rgb shown = frame.AtPhoto(p.x(), p.y());
    const uint8_t* photo = session.PhotoLayer->Pixel(int(p.x()), int(p.y()));
    const int grey = (photo[0] + photo[1] + photo[2]) / 3;
    SCOPED_TRACE(testing::Message() << "inside at " << p.x() << "," << p.y() << " grey " << grey);
    // The photo's brightness shifted towards the colour: by +127 for red, about -128 for the
    // others.
    EXPECT_NEAR(shown.r, std::clamp(grey + rc - 128, 0, 255), 6);
    EXPECT_NEAR(shown.g, std::clamp(grey + gc - 128, 0, 255), 6);
    EXPECT_NEAR(shown.b, std::clamp(grey + bc - 128, 0, 255), 6);
  }
  for (QPointF p : {QPointF(320, 780), QPointF(300, 770), QPointF(580, 700), QPointF(900, 200)}) {
    const Rgb shown = frame.AtPhoto(p.x(), p.y());
    const uint8_t* photo = session.PhotoLayer->Pixel(int(p.x()), int(p.y()));
    SCOPED_TRACE(testing::Message() << "outside at " << p.x() << "," << p.y());
    EXPECT_NEAR(shown.r, photo[0], 8);
    EXPECT_NEAR(shown.g, photo[1], 8);
    EXPECT_NEAR(shown.b, photo[2], 8);
    EXPECT_LT(std::abs(shown.r - shown.g), 30) << "no red cast";
  }
}

TEST_F(SessionTest, DoubleClickClosesWithoutAskingAndTheToolGoesOn) {
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));
  ClickCorner({300, 300});
  ClickCorner({500, 300});
  ClickCorner({500, 450});
  // The platform reports a double click as press, release, double click, release.
  const QPoint p = PanelPosOf({300, 450});
  PointAt({300, 450});
  Press(p);
  Release(p);
  QTest::mouseDClick(E().Probe().DrawingPanel, Qt::LeftButton, {}, p);
  Release(p);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_GE(Alpha(*session.SelectionLayer, 400, 375), 254);
  EXPECT_EQ(Alpha(*session.SelectionLayer, 400, 550), 0);
  EXPECT_EQ(session.Polygon.PolygonCount, 0);
  EXPECT_FALSE(session.Polygon.PolygonIdle);
  EXPECT_EQ(session.PointerAction, ActionPolygon);
}

TEST_F(SessionTest, SwitchingToRemovingMidPolygonKeepsTheCornersAndRemoves) {
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));
  answers = {true, true};
  MarkPolygon({{200, 200}, {700, 200}, {700, 600}, {200, 600}});
  ASSERT_GE(Alpha(*session.SelectionLayer, 450, 400), 254);
  Click(Slot(3));
  ClickCorner({300, 300});
  ClickCorner({600, 300});
  Click(Slot(5));  // the removing form, edges placed so far included
  EXPECT_EQ(session.Polygon.PolygonCount, 2);
  ClickCorner({600, 500});
  ClickCorner({300, 500});
  ClickCorner({302, 302});  // near the first corner: asks, and Yes closes
  EXPECT_EQ(questions.size(), 2);
  EXPECT_EQ(Alpha(*session.SelectionLayer, 450, 400), 0) << "the inner polygon was removed";
  EXPECT_GE(Alpha(*session.SelectionLayer, 250, 250), 254);
  EXPECT_GE(Alpha(*session.SelectionLayer, 650, 550), 254);
}

namespace {

// The sample car read off its photo (photo pixels): the body's silhouette clockwise from the top
// of the tailgate, wheels left out, the glass and the headlight.
const std::vector<QPointF> kBody = {
    {163, 405},  {175, 378},  {200, 345},  {228, 318},  {260, 300},  {300, 291},  {360, 286},
    {430, 285},  {500, 286},  {545, 289},  {620, 291},  {690, 295},  {718, 301},  {760, 324},
    {800, 353},  {832, 377},  {850, 373},  {875, 370},  {905, 374},  {909, 390},  {892, 398},
    {882, 406},  {910, 410},  {960, 417},  {1010, 424}, {1060, 432}, {1112, 441}, {1145, 450},
    {1166, 462}, {1178, 483}, {1181, 515}, {1180, 545}, {1176, 572}, {1167, 596}, {1130, 612},
    {1080, 622}, {1010, 632}, {960, 637},  {922, 637},  {913, 605},  {907, 572},  {893, 543},
    {872, 524},  {841, 511},  {810, 508},  {781, 511},  {758, 524},  {739, 547},  {729, 571},
    {729, 606},  {715, 612},  {600, 604},  {440, 596},  {322, 586},  {313, 542},  {302, 509},
    {279, 480},  {241, 474},  {199, 503},  {191, 532},  {172, 552},  {158, 534},  {156, 480}};
const std::vector<QPointF> kSideWindows = {{195, 378}, {215, 345}, {240, 318}, {262, 309},
                                           {445, 308}, {530, 313}, {552, 330}, {577, 356},
                                           {603, 383}, {628, 412}, {620, 417}, {440, 402}};
const std::vector<QPointF> kWindscreen = {{556, 304}, {715, 302}, {760, 325}, {800, 355},
                                          {830, 380}, {866, 404}, {735, 420}, {718, 430},
                                          {695, 412}, {692, 388}, {650, 372}, {600, 345}};
const std::vector<QPointF> kHeadlight = {{986, 470},  {1000, 462}, {1025, 459}, {1050, 461},
                                         {1072, 468}, {1077, 480}, {1066, 492}, {1040, 497},
                                         {1010, 494}, {990, 484}};

}  // namespace

// Restyles the sample car as a user would: the paint shows on the body only, not on the glass
// or the headlight left out of it nor beside the car, and the tinted glass is not lightened.
// CARSTYLER_SESSION_PNG names a file to keep a picture of the editor in, for looking at.
TEST_F(SessionTest, RestyledSampleCarShowsThePaintOnTheBodyOnly) {
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));
  MarkPolygon(kBody);
  Click(Slot(5));  // the glass and the headlight keep their own colours
  MarkPolygon(kSideWindows);
  MarkPolygon(kWindscreen);
  MarkPolygon(kHeadlight);
  ASSERT_EQ(questions.size(), 4);

  SwitchMode("LAKIEROWANIE");
  ChooseColor(7, QColor(150, 0, 0));  // a deep red
  Click(Slot(4));
  PaintBox(QRectF(150, 280, 1040, 370), 36);

  SwitchMode("PRZYCIEMNIANIE");
  ChooseColor(4, QColor(10, 12, 16));
  Click(Slot(2));  // the new tint takes the chosen colour
  MarkPolygon(kSideWindows);
  MarkPolygon(kWindscreen);
  ASSERT_EQ(questions.size(), 6);
  SwitchMode("ZDJECIE");

  // Points on the rows of dabs: the door, a side window, the headlight, the air above the
  // bonnet (painted over, but outside the marked body).
  const PanelFrame frame = ReadPanel();
  const auto shownAndPhoto = [&](QPointF p) {
    const uint8_t* photo = session.PhotoLayer->Pixel(int(p.x()), int(p.y()));
    return std::pair(frame.AtPhoto(float(p.x()), float(p.y())), Rgb{photo[0], photo[1], photo[2]});
  };
  {
    ASSERT_EQ(Alpha(*session.PaintLayer, 582, 496), 255);
    const auto [shown, photo] = shownAndPhoto({582, 496});
    EXPECT_GT(shown.r - std::max(shown.g, shown.b), 60) << "the door is red";
  }
  {
    const auto [shown, photo] = shownAndPhoto({402, 352});
    EXPECT_LT(std::abs(shown.r - shown.g), 30) << "no red on the side window";
    EXPECT_LE(shown.r + shown.g + shown.b, photo.r + photo.g + photo.b + 6) << "the tint darkens";
  }
  for (QPointF p : {QPointF(1032, 478), QPointF(906, 316)}) {
    SCOPED_TRACE(testing::Message() << "the photo itself at " << p.x() << "," << p.y());
    const auto [shown, photo] = shownAndPhoto(p);
    EXPECT_NEAR(shown.r, photo.r, 8);
    EXPECT_NEAR(shown.g, photo.g, 8);
    EXPECT_NEAR(shown.b, photo.b, 8);
  }

  const QString path = QProcessEnvironment::systemEnvironment().value("CARSTYLER_SESSION_PNG");
  if (!path.isEmpty()) {
    ASSERT_TRUE(EditorShot().save(path)) << path.toStdString();
    std::cout << "picture: " << path.toStdString() << std::endl;
  }
}
