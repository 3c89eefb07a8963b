// The polygon tool's magnetic edges driven through the editor with the real mouse and keys, on
// the start-up car: the switch, a click fixing the live path as a run of corners, Shift for a
// straight edge, Backspace and Esc in both modes, closing, undo, and twelve clicks round the
// body marking it closely against the car's ray-traced body mask.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cmath>

#include "BodyOutline.h"
#include "EditSession.h"
#include "BrushSlider.h"
#include "EditorFixture.h"
#include "History.h"

namespace {

QImage DemoMask() {
  return QImage(QStringLiteral(CARSTYLER_SOURCE_DIR "/tests/fixtures/bodymask/demo.png"))
      .convertToFormat(QImage::Format_Grayscale8);
}

}  // namespace

class MagneticClickTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    SwitchMode("ZAZNACZANIE");
  }
  void TearDown() override {
    E().Probe().MagneticEdges->SetOn(false);  // the choice holds for the run: leave it as found
    EditorTest::TearDown();
  }

  void ChooseMagnetic(bool on) {
    if (E().Probe().MagneticEdges->On() != on) Click(E().Probe().MagneticEdges->Switch());
    ASSERT_EQ(E().Probe().MagneticEdges->On(), on);
  }

  // The photo pixel a click at photo point lands on.
  TPolygonPoint Landing(QPointF photo) const {
    const QPoint p = PanelPosOf(photo);
    const TPhotoPixel landing = PanelToPolygonCorner(session.View, p.x(), p.y());
    return {landing.X, landing.Y};
  }

  // A click as a user makes it in the magnetic mode: the pointer rests until the live path
  // reaches it, then press and release (with Shift if asked; only the rest without click).
  void ClickMagnetic(QPointF photo, Qt::KeyboardModifiers modifiers = {}, bool click = true) {
    PointAt(photo);
    const TPolygonPoint target = Landing(photo);
    QElapsedTimer waited;
    waited.start();
    while (E().Probe().MagneticEdges->On() && session.Polygon.PolygonCount > 0 &&
           !E().Probe().MagneticEdges->LivePathReady(session.Polygon, target) && waited.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!click) return;
    const QPoint p = PanelPosOf(photo);
    QTest::mousePress(E().Probe().DrawingPanel, Qt::LeftButton, modifiers, p);
    QTest::mouseRelease(E().Probe().DrawingPanel, Qt::LeftButton, modifiers, p);
  }

  void Key(Qt::Key key) { QTest::keyClick(E().Probe().DrawingPanel, key); }

  void WaitForMap() {
    QElapsedTimer waited;
    waited.start();
    while (!E().Probe().MagneticEdges->MapReady() && waited.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(E().Probe().MagneticEdges->MapReady());
  }
};

// Along the roof, between two points on the body's edge, the magnetic click lays a run of
// corners; Shift lays one straight edge. Backspace takes back a run in the magnetic mode and a
// corner in the straight one; Esc drops the polygon in both.
TEST_F(MagneticClickTest, RunsCornersShiftBackspaceAndEscape) {
  WaitForMap();
  const QPointF roofRear(300, 292), roofFront(560, 290), rearWing(190, 440);
  for (bool magnetic : {false, true}) {
    SCOPED_TRACE(magnetic);
    ChooseMagnetic(magnetic);
    Click(Slot(2));
    ASSERT_EQ(session.PointerAction, ActionPolygon);
    ClickMagnetic(roofRear);
    // The frame's line runs from the corner to the pointer: along the roof's edge in the
    // magnetic mode, straight otherwise.
    ClickMagnetic(roofFront, {}, false);
    QVarLengthArray<QPoint, 64> line;
    E().Probe().MagneticEdges->FrameLine(session.Polygon, line);
    if (magnetic)
      EXPECT_GT(line.size(), 100);
    else
      EXPECT_EQ(line.size(), 3);
    ClickMagnetic(roofFront);
    const int afterRun = session.Polygon.PolygonCount;
    if (magnetic)
      EXPECT_GT(afterRun, 2) << "the roof's curve needs more than one edge";
    else
      EXPECT_EQ(afterRun, 2);
    EXPECT_EQ(session.Polygon.PolygonPoints[afterRun], Landing(roofFront));
    ClickMagnetic(rearWing, Qt::ShiftModifier);
    EXPECT_EQ(session.Polygon.PolygonCount, afterRun + 1) << "Shift: one straight edge";
    Key(Qt::Key_Backspace);
    EXPECT_EQ(session.Polygon.PolygonCount, afterRun);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(session.Polygon.PolygonCount, magnetic ? 1 : afterRun - 1);
    EXPECT_EQ(session.Polygon.PolygonPoints[1], Landing(roofRear));
    // The mask holds only the edges left: clicking on and closing gives the same figure as
    // clicking those corners afresh would.
    ClickMagnetic(rearWing);
    EXPECT_GT(session.Polygon.PolygonCount, 1);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(session.Polygon.PolygonIdle);
    EXPECT_EQ(session.Polygon.PolygonCount, 0);
    EXPECT_EQ(session.PointerAction, ActionNone);
  }
}

// A magnetic polygon closes as a straight one does: the question at the first corner, the layer
// marked in one step of the history, undone in one; subtracting works the same way.
TEST_F(MagneticClickTest, ClosingAddingSubtractingAndUndo) {
  WaitForMap();
  ChooseMagnetic(true);
  const int stepsBefore = session.History ? int(session.History->Steps()) : 0;
  const QPointF corners[] = {{300, 292}, {560, 290}, {640, 420}, {190, 440}};
  Click(Slot(2));
  for (QPointF c : corners) ClickMagnetic(c);
  answers = {true};
  ClickMagnetic(corners[0]);
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(session.Polygon.PolygonCount, 0);
  EXPECT_GE(Alpha(*session.SelectionLayer, 420, 360), 250);
  EXPECT_EQ(int(session.History->Steps()), stepsBefore + 1);

  // A subtracted magnetic polygon takes a window out.
  Click(Slot(5));
  for (QPointF c : {QPointF(330, 330), QPointF(430, 330), QPointF(430, 380), QPointF(330, 380)})
    ClickMagnetic(c, Qt::ShiftModifier);
  answers = {true};
  ClickMagnetic({330, 330}, Qt::ShiftModifier);
  EXPECT_LE(Alpha(*session.SelectionLayer, 380, 355), 5);
  EXPECT_EQ(int(session.History->Steps()), stepsBefore + 2);

  E().UndoEdit();
  EXPECT_GE(Alpha(*session.SelectionLayer, 380, 355), 250);
  E().UndoEdit();
  EXPECT_EQ(Alpha(*session.SelectionLayer, 420, 360), 0);
}

// Undo or redo while marking drops the polygon in progress; the tool stays on, and the next
// clicks mark a fresh polygon that closes onto the layer as usual.
TEST_F(MagneticClickTest, UndoWhileMarkingLeavesTheToolReadyForAFreshPolygon) {
  for (const bool magnetic : {false, true}) {
    SCOPED_TRACE(magnetic ? "magnetic" : "straight");
    if (magnetic) WaitForMap();
    ChooseMagnetic(magnetic);
    Key(Qt::Key_Escape);  // the tool is still on from the case before
    Click(Slot(2));
    ClickMagnetic({200, 700}, Qt::ShiftModifier);
    ClickMagnetic({260, 720}, Qt::ShiftModifier);
    E().UndoEdit();
    ASSERT_EQ(session.PointerAction, ActionPolygon);
    const QPointF corners[] = {{300, 292}, {560, 290}, {640, 420}, {190, 440}};
    for (QPointF c : corners) ClickMagnetic(c, Qt::ShiftModifier);
    EXPECT_EQ(session.Polygon.PolygonCount, 4);
    answers = {true};
    ClickMagnetic(corners[0], Qt::ShiftModifier);
    EXPECT_GE(Alpha(*session.SelectionLayer, 420, 360), 250) << "the fresh polygon is marked";
    EXPECT_EQ(Alpha(*session.SelectionLayer, 230, 705), 0) << "nothing of the dropped one";
    E().UndoEdit();
    ASSERT_EQ(Alpha(*session.SelectionLayer, 420, 360), 0);
  }
}

// The closing edge follows the photo in the magnetic mode, here round the front wheel's arch; Shift
// on the closing click, or on the double click that closes, makes it straight, under the arch.
TEST_F(MagneticClickTest, ShiftOnTheClosingClickClosesStraight) {
  WaitForMap();
  ChooseMagnetic(true);
  // The arch's two ends at the sill, and a point in the arch's opening above the straight edge.
  const QPointF archFront(921, 590), archRear(723, 590);
  const int inArchX = 820, inArchY = 560;
  struct TClosing {
    const char* Name;
    bool DoubleClick;
    Qt::KeyboardModifiers Keys;
    bool ArchMarked;
  };
  for (const TClosing& c : {TClosing{"click", false, {}, false}, TClosing{"Shift+click", false, Qt::ShiftModifier, true},
                            TClosing{"double click", true, {}, false},
                            TClosing{"Shift+double click", true, Qt::ShiftModifier, true}}) {
    SCOPED_TRACE(c.Name);
    Key(Qt::Key_Escape);  // the tool stays armed after a close: start each case afresh
    Click(Slot(2));
    ASSERT_EQ(session.PointerAction, ActionPolygon);
    ClickMagnetic(archFront);
    ClickMagnetic({921, 420}, Qt::ShiftModifier);
    ClickMagnetic({723, 420}, Qt::ShiftModifier);
    if (c.DoubleClick) {
      // The platform reports a double click as press, release, double click, release.
      ClickMagnetic(archRear, Qt::ShiftModifier);
      const QPoint p = PanelPosOf(archRear);
      QTest::mouseDClick(E().Probe().DrawingPanel, Qt::LeftButton, c.Keys, p);
      QTest::mouseRelease(E().Probe().DrawingPanel, Qt::LeftButton, c.Keys, p);
    } else {
      ClickMagnetic(archRear, Qt::ShiftModifier);
      answers = {true};
      ClickMagnetic(archFront, c.Keys);
    }
    ASSERT_EQ(session.Polygon.PolygonCount, 0) << "closed";
    EXPECT_GE(Alpha(*session.SelectionLayer, 820, 450), 250) << "the polygon is marked";
    if (c.ArchMarked)
      EXPECT_GE(Alpha(*session.SelectionLayer, inArchX, inArchY), 250);
    else
      EXPECT_LE(Alpha(*session.SelectionLayer, inArchX, inArchY), 5);
    E().UndoEdit();
    ASSERT_EQ(Alpha(*session.SelectionLayer, 820, 450), 0);
  }
}

// Twelve clicks spread evenly along the body's outline (its openings subtracted, the far mirror
// added) mark the start-up car's body closely.
TEST_F(MagneticClickTest, TwelveClicksMarkTheStartUpCarsBody) {
  WaitForMap();
  ChooseMagnetic(true);
  const QImage mask = DemoMask();
  ASSERT_EQ(mask.size(), QSize(session.View.PhotoWidth, session.View.PhotoHeight));
  const std::vector<TOutline> outlines = MaskOutlines(mask);
  const std::vector<TOutline> clicks = EvenClicks(outlines, 12);
  for (size_t k = 0; k < clicks.size(); ++k) {
    // The body first; then each further outline is an opening (subtracted) or a separate piece
    // (added), as the mask says at its middle.
    double cx = 0, cy = 0;
    for (TPolygonPoint p : outlines[k]) cx += p.x, cy += p.y;
    cx /= double(outlines[k].size());
    cy /= double(outlines[k].size());
    const bool opening = k > 0 && mask.pixelColor(int(cx), int(cy)).value() < 128;
    Click(Slot(k == 0 ? 2 : opening ? 5 : 3));
    for (TPolygonPoint p : clicks[k]) ClickMagnetic(QPointF(p.x + 0.5, p.y + 0.5));
    answers = {true};
    ClickMagnetic(QPointF(clicks[k][0].x + 0.5, clicks[k][0].y + 0.5));
    ASSERT_EQ(session.Polygon.PolygonCount, 0) << k;
  }
  size_t both = 0, either = 0;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) {
      const bool body = mask.constScanLine(y)[x] >= 128, marked = Alpha(*session.SelectionLayer, x, y) >= 128;
      both += body && marked;
      either += body || marked;
    }
  const double iou = double(both) / double(either);
  std::printf("start-up car, twelve magnetic clicks in the editor: IoU %.4f\n", iou);
  EXPECT_GE(iou, 0.97);
}

// The edge switch shows wherever a polygon is drawn: in the marking and tint modes always, in
// the painting mode while its paint area is being drawn, in place of the brush's options.
TEST_F(MagneticClickTest, TheEdgeSwitchShowsWhereverAPolygonIsDrawn) {
  TButtonImage* edges = E().Probe().MagneticEdges->Switch();
  const auto brushOptionsShown = [this] {
    return E().Probe().SizeSlider->isVisible() && E().Probe().SoftnessSlider->isVisible() &&
           E().Probe().ShadingSwitch->isVisible();
  };
  EXPECT_TRUE(edges->isVisible());
  EXPECT_FALSE(brushOptionsShown());

  SwitchMode("LAKIEROWANIE");
  EXPECT_FALSE(edges->isVisible());
  EXPECT_TRUE(brushOptionsShown());
  for (int slot : {2, 3, 5}) {  // new area, add, subtract: the polygon
    Click(Slot(slot));
    EXPECT_TRUE(edges->isVisible()) << slot;
    EXPECT_FALSE(E().Probe().SizeSlider->isVisible() || E().Probe().ShadingSwitch->isVisible()) << slot;
    Click(Slot(4));  // the brush
    EXPECT_FALSE(edges->isVisible()) << slot;
    EXPECT_TRUE(brushOptionsShown()) << slot;
  }
  // The right button puts the polygon tool down; the next frame shows the brush's options.
  Click(Slot(3));
  ASSERT_TRUE(edges->isVisible());
  Press(PanelPosOf({400, 300}), Qt::RightButton);
  Release(PanelPosOf({400, 300}), Qt::RightButton);
  ReadPanel();
  EXPECT_FALSE(edges->isVisible());
  EXPECT_TRUE(brushOptionsShown());

  // A magnetic choice made for the paint area is the one the marking mode shows.
  Click(Slot(2));
  ChooseMagnetic(true);
  SwitchMode("ZAZNACZANIE");
  EXPECT_TRUE(E().Probe().MagneticEdges->On());
  for (const char* mode : {"PRZYCIEMNIANIE", "NAKLEJKI", "KONIEC"}) {
    SwitchMode(mode);
    EXPECT_EQ(edges->isVisible(), QString(mode) == "PRZYCIEMNIANIE") << mode;
    EXPECT_FALSE(brushOptionsShown()) << mode;
  }
}

// With a magnetic polygon under way on the start-up car, the frame draws the live path from the
// last corner to the pointer: where it runs, the panel differs from the same view without the
// polygon. MAGNETIC_SHOT names a file to keep both pictures in (the second with ".without.png"
// added), for looking at.
TEST_F(MagneticClickTest, TheFrameDrawsTheLivePathToThePointer) {
  WaitForMap();
  ChooseMagnetic(true);
  Click(Slot(2));
  for (QPointF c : {QPointF(190, 440), QPointF(300, 292), QPointF(560, 290)}) ClickMagnetic(c);
  const QPointF pointer(1100, 470);
  PointAt(pointer);
  QElapsedTimer waited;
  waited.start();
  while (!E().Probe().MagneticEdges->LivePathReady(session.Polygon, Landing(pointer)) && waited.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(E().Probe().MagneticEdges->LivePathReady(session.Polygon, Landing(pointer)));
  // The line pulses from black to white: frames over one whole pulse show it against any
  // background. The line is read after them, as they drew it.
  std::vector<PanelFrame> with;
  QElapsedTimer pulse;
  pulse.start();
  while (pulse.elapsed() < 800) {
    with.push_back(ReadPanel());
    QTest::qWait(90);
  }
  QVarLengthArray<QPoint, 64> line;
  E().Probe().MagneticEdges->FrameLine(session.Polygon, line);
  const int corners = session.Polygon.PolygonCount;
  ASSERT_GT(int(line.size()), corners + 20) << "the live path follows the edge in many steps";
  const QImage shot = EditorShot();
  Key(Qt::Key_Escape);
  const PanelFrame without = ReadPanel();
  int drawn = 0, points = 0;
  for (int k = corners + 1; k < int(line.size()) - 1; ++k) {
    const QPoint at = PanelPosOf(QPointF(line[k].x() + 0.5, line[k].y() + 0.5));
    if (at.x() < 2 || at.y() < 2 || at.x() >= TViewState::kPanelWidth - 2 ||
        at.y() >= TViewState::kPanelHeight - 2)
      continue;
    ++points;
    bool differs = false;
    for (int dy = -1; dy <= 1 && !differs; ++dy)
      for (int dx = -1; dx <= 1 && !differs; ++dx) {
        const Rgb b = without.At(at.x() + dx, at.y() + dy);
        for (const PanelFrame& frame : with) {
          const Rgb a = frame.At(at.x() + dx, at.y() + dy);
          differs = differs || std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30;
        }
      }
    drawn += differs;
  }
  ASSERT_GT(points, 20);
  EXPECT_GE(drawn, points * 9 / 10) << drawn << " of " << points << " points of the path drawn";

  const QString path = qEnvironmentVariable("MAGNETIC_SHOT");
  if (path.isEmpty()) return;
  ASSERT_TRUE(shot.save(path));
  ASSERT_TRUE(EditorShot().save(path + QStringLiteral(".without.png")));
}
