// The view tools on the drawing panel (zoom and pan drags, 1:1, the right button) and opening a
// user's photo through the photo mode's tool slots.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>

#include "EditorFixture.h"
#include "EditSession.h"

namespace {

// Largest scroll offset along one axis: the scaled photo length, cut to whole pixels, less the
// panel length, and 0 when the photo fits. At scale 1, 1280 pixels in an 847 pixel panel leave
// 433.
int Range(int photoSize, float scale, int panel) {
  return std::max(0, int(std::trunc(double(photoSize) * scale)) - panel);
}

// Checks each channel on its own and without stopping the test, so one run reports every channel
// that is off. The tolerance leaves room for JPEG loss and scaling.
void ExpectNear(Rgb got, Rgb want, int tolerance, const char* where) {
  EXPECT_NEAR(got.r, want.r, tolerance) << where;
  EXPECT_NEAR(got.g, want.g, tolerance) << where;
  EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// Takes the first three bytes of the pixel as red, green and blue and drops the fourth, so alpha
// needs a check of its own.
Rgb LayerRgb(const TTiledLayer& l, int x, int y) {
  const uint8_t* p = l.Pixel(x, y);
  return {p[0], p[1], p[2]};
}

}  // namespace

using ViewTest = EditorTest;

TEST_F(ViewTest, ZoomDragDownEnlargesAndUpShrinksToTheFit) {
  SwitchMode("ZAZNACZANIE");
  Click(Slot(3));
  // The polygon must be under way here, otherwise finding it idle after the zoom button is clicked
  // would prove nothing.
  ASSERT_FALSE(session.Polygon.PolygonIdle);
  Click(E().Probe().ZoomToolButton);
  EXPECT_TRUE(E().Probe().ZoomToolButton->ButtonState());
  EXPECT_FALSE(Slot(3)->ButtonState());
  EXPECT_EQ(session.PointerAction, ActionZoom);
  EXPECT_TRUE(session.Polygon.PolygonIdle) << "choosing the zoom drops the polygon";

  const float fit = session.View.FitScale;
  // The fit is the smaller of the two ratios: 601/960 is about 0.626 and 847/1280 about 0.662, so
  // the height decides.
  ASSERT_NEAR(fit, 601.0f / 960.0f, 1e-6);
  QPoint p(400, 300);
  Move(p);
  Press(p);
  // Each move adds to the last position, so p stays where the pointer is. Only the vertical part
  // counts: 10 pixels down give 0.04, and the 3 pixels sideways change nothing.
  Move(p += QPoint(3, 10));  // 0.02 of scale per 5 pixels
  EXPECT_NEAR(session.View.ViewScale, fit + 0.04f, 1e-5);
  Move(p += QPoint(0, 50));
  const float zoomed = session.View.ViewScale;
  EXPECT_NEAR(zoomed, fit + 0.24f, 1e-5);
  // At a scale of about 0.866 the photo is 1108 by 831 whole pixels, which leaves 261 to scroll
  // across and 230 down.
  EXPECT_EQ(session.View.ScrollRangeX, Range(1280, zoomed, 847));
  EXPECT_EQ(session.View.ScrollRangeY, Range(960, zoomed, 601));
  EXPECT_GT(session.View.ScrollRangeX, 0);
  EXPECT_EQ(session.View.ScrollX, 0) << "zooming from the fit shows the top-left part";

  Move(p += QPoint(0, -20));
  EXPECT_NEAR(session.View.ViewScale, zoomed - 0.08f, 1e-5);
  // Unlimited, 200 pixels up would take off 0.8 and bring the scale from about 0.786 to below
  // zero, so this move reaches the lower limit for certain.
  Move(p += QPoint(0, -200));
  EXPECT_FLOAT_EQ(session.View.ViewScale, fit) << "never below the fit";
  EXPECT_EQ(session.View.ScrollRangeX, 0);
  EXPECT_EQ(session.View.ScrollRangeY, 0);
  Release(p);
  Move(p += QPoint(0, 100));
  EXPECT_FLOAT_EQ(session.View.ViewScale, fit) << "a move without a button held does not zoom";
}

TEST_F(ViewTest, OneToOneThenPanDragFollowsThePointerWithinTheRanges) {
  Click(E().Probe().OneToOneButton);
  EXPECT_FLOAT_EQ(session.View.ViewScale, 1.0f);
  EXPECT_EQ(session.View.ScrollRangeX, 1280 - 847);
  EXPECT_EQ(session.View.ScrollRangeY, 960 - 601);
  // The 1:1 button acts once and does not stay pressed, unlike the zoom and pan buttons, which
  // show the chosen tool.
  EXPECT_FALSE(E().Probe().OneToOneButton->ButtonState());

  Click(E().Probe().MoveToolButton);
  EXPECT_TRUE(E().Probe().MoveToolButton->ButtonState());
  EXPECT_EQ(session.PointerAction, ActionPan);
  struct Step {
    QPoint to;
    int scrollX, scrollY;
  };
  // Each row continues from the scroll position the previous one left, after limiting. The last
  // row shows it: 50 pixels back to the right take 433 to 383. Measured from the press at x = 500,
  // the offset would be 550 and still be held at 433.
  const Step steps[] = {
      {{400, 300}, 100, 0},    // the picture follows the pointer to the left
      {{300, 250}, 200, 50},   //
      {{900, 250}, 0, 50},     // stops at the left end
      {{900, -2000}, 0, 359},  // and at the bottom end
      {{-100, -2000}, 433, 359}, {{-50, -1990}, 383, 349},
  };
  QPoint p(500, 300);
  Move(p);
  Press(p);
  for (const Step& s : steps) {
    Move(s.to);
    EXPECT_EQ(session.View.ScrollX, s.scrollX) << s.to.x() << "," << s.to.y();
    EXPECT_EQ(session.View.ScrollY, s.scrollY) << s.to.x() << "," << s.to.y();
  }
  Release(steps[5].to);

  // The frame shows the photo from the scroll position, one pixel per pixel.
  const PanelFrame f = ReadPanel();
  EXPECT_FLOAT_EQ(session.View.CentreX, 0);
  // The drag ended at scroll 383, 349, so panel pixel (5, 5) must show photo pixel (388, 354). The
  // sample points lie near both ends of the panel and in its middle.
  for (QPoint q : {QPoint(5, 5), QPoint(400, 300), QPoint(840, 595)})
    ExpectNear(f.At(q.x(), q.y()), LayerRgb(*session.PhotoLayer, q.x() + 383, q.y() + 349), 2,
               "panel pixel");
}

TEST_F(ViewTest, RightButtonSwitchesEveryToolOff) {
  struct Row {
    const char* tool;
    std::function<void()> arm;
  };
  // The rows share one session, so each tool is armed in the state the right button left after the
  // row before. The lambdas run only when the loop calls them.
  const Row rows[] = {
      {"zoom", [&] { Click(E().Probe().ZoomToolButton); }},
      {"pan", [&] { Click(E().Probe().MoveToolButton); }},
      {"polygon",
       [&] {
         SwitchMode("ZAZNACZANIE");
         Click(Slot(2));
         ClickCorner({300, 300});
         ClickCorner({500, 300});
       }},
      {"brush",
       [&] {
         SwitchMode("LAKIEROWANIE");
         Click(Slot(4));
       }},
      {"tint opacity",
       [&] {
         SwitchMode("PRZYCIEMNIANIE");
         Click(Slot(7));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool);
    row.arm();
    // Without a tool armed first, the checks for ActionNone below would pass even if the right
    // button did nothing.
    ASSERT_NE(session.PointerAction, ActionNone);
    const QPointF at(640, 700);
    PointAt(at);
    const QPoint p = PanelPosOf(at);
    Press(p, Qt::RightButton);
    // Dragging with the right button held shows that the tool is really off: 40 pixels down would
    // add 0.16 to the scale if the zoom still answered.
    Move(p + QPoint(0, 40));
    Release(p + QPoint(0, 40), Qt::RightButton);
    EXPECT_EQ(session.PointerAction, ActionNone);
    EXPECT_TRUE(session.Polygon.PolygonIdle);
    // The polygon row placed two corners, and they must be gone too, not just left unfinished.
    EXPECT_EQ(session.Polygon.PolygonCount, 0);
    for (TButtonImage* b : E().ImageButtons()) EXPECT_FALSE(b->ButtonState());
    EXPECT_EQ(Alpha(*session.PaintLayer, 640, 700), 0) << "nothing is painted";
    EXPECT_FLOAT_EQ(session.TintOpacity, 0.7f);
    EXPECT_FLOAT_EQ(session.View.ViewScale, session.View.FitScale);
  }
}

class OpenPhotoTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // without a folder to write to.
    ASSERT_TRUE(dir_.isValid());
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Work on the current photo that opening another one must keep or reset.
  void SetSomeWork() {
    // Pixel (60, 70) is the marker on both layers: the tests read it back to see whether the work
    // was cleared or kept.
    SetPixelValue(*session.SelectionLayer, 60, 70, 0xFFFFFFFFu);
    SetPixelValue(*session.PaintLayer, 60, 70, 0xFF0000FFu);
    session.TintColor.Color = 0x00102030u;
    session.PaintColor.Color = 0x000000FFu;
    session.Elements.assign(1, TPlacedElement{});
    session.Elements[0].Present = 1;
    session.LastElementIndex = 0;
  }

  // Every test gets a fresh fixture object, hence an empty folder, which is removed with its files
  // when the fixture is destroyed.
  QTemporaryDir dir_;
};

TEST_F(OpenPhotoTest, UserPhotoLargerThanTheLayersIsHalvedAndFitted) {
  // Red left half, blue right half; 4097 wide, so one halving takes it to 2048.
  QImage big(4097, 100, QImage::Format_RGB888);
  // The colours meet at x = 2048, which is 1024 after halving. The samples at 500 and 1500 are far
  // enough from that edge not to pick up a blend.
  for (int x = 0; x < big.width(); ++x)
    for (int y = 0; y < big.height(); ++y)
      big.setPixelColor(x, y, x < 2048 ? QColor(220, 30, 30) : QColor(30, 30, 220));
  ASSERT_TRUE(big.save(Path("big.jpg"), "JPG", 95));
  const Rgb red{220, 30, 30}, blue{30, 30, 220};

  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror ? "opened mirrored (slot 5)" : "opened (slot 2)");
    // The first pass ends with the work reset, so it has to be put back before the mirrored
    // opening can show that it resets the work as well.
    SetSomeWork();
    nextPhotoFile = Path("big.jpg");
    Click(Slot(mirror ? 5 : 2));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(Slot(mirror ? 5 : 2)->ButtonState());
    EXPECT_EQ(session.View.PhotoWidth, 2048);
    EXPECT_EQ(session.View.PhotoHeight, 50);
    // The width decides the fit here: 847/2048 is about 0.414, while the 50 pixel height would
    // allow far more.
    EXPECT_FLOAT_EQ(session.View.ViewScale, 847.0f / 2048.0f);
    EXPECT_FLOAT_EQ(session.View.FitScale, session.View.ViewScale);
    EXPECT_EQ(session.View.ScrollRangeX, 0);
    EXPECT_EQ(session.View.ScrollRangeY, 0);
    ExpectNear(LayerRgb(*session.PhotoLayer, 500, 25), mirror ? blue : red, 12, "photo left");
    ExpectNear(LayerRgb(*session.PhotoLayer, 1500, 25), mirror ? red : blue, 12, "photo right");
    EXPECT_EQ(Alpha(*session.PhotoLayer, 1500, 25), 255);
    EXPECT_EQ(PixelValue(*session.SelectionLayer, 60, 70), 0u);
    EXPECT_EQ(Alpha(*session.PaintLayer, 60, 70), 0);
    EXPECT_EQ(session.TintColor.Color, session.DefaultLayerColor.Color);
    EXPECT_EQ(session.PaintColor.Color, session.DefaultLayerColor.Color);
    EXPECT_EQ(session.LastElementIndex, -1);

    // On screen: the strip is centred vertically in the panel.
    const PanelFrame f = ReadPanel();
    // The strip is about 20.7 pixels high on screen, so roughly 290 pixels stay free above it and
    // as many below.
    EXPECT_NEAR(session.View.CentreY, (601 - 50 * session.View.ViewScale) / 2, 1e-3);
    ExpectNear(f.AtPhoto(500, 25), mirror ? blue : red, 12, "panel left");
    ExpectNear(f.AtPhoto(1500, 25), mirror ? red : blue, 12, "panel right");
  }
}

TEST_F(OpenPhotoTest, RefusedFileIsReportedAndThePhotoAndWorkStay) {
  QImage small(64, 64, QImage::Format_RGB888);
  small.fill(QColor(10, 200, 10));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(small.save(&buffer, "JPG"));
  // The length is given because these bytes are not a terminated string. They open the data as a
  // JPEG file does, so the refusal concerns its content and not an unknown format.
  QByteArray garbage("\xFF\xD8\xFF\xE0", 4);
  // The filler comes from a formula, so the damaged file is the same on every run.
  for (int i = 0; i < 3000; ++i) garbage.append(char((i * 73 + 11) & 0xFF));

  struct Row {
    const char* name;
    QByteArray content;
    // False leaves the file unwritten, so that its path leads nowhere.
    bool create;
    const char* reason;  // the second line of the message
  };
  const Row rows[] = {
      {"corrupt.jpg", garbage, true, "Plik jest uszkodzony: nie można odczytać rozmiaru zdjęcia."},
      {"cut.jpg", jpeg.left(jpeg.size() / 2), true,
       "Plik jest uszkodzony: nie można odczytać rozmiaru zdjęcia."},
      {"empty.bmp", QByteArray(), true, "Plik jest pusty."},
      {"notes.bmp", QByteArray("not a picture"), true,
       "Plik nie jest zdjęciem w żadnym z obsługiwanych formatów (JPEG, PNG, BMP, HEIC/HEIF, "
       "AVIF, WebP, TIFF)."},
      {"missing.jpg", QByteArray(), false, "Nie można otworzyć pliku."},
  };
  session.View.ZoomStep = 5;  // some zoom that a refused file must not undo
  E().ZoomInStep();
  const float scale = session.View.ViewScale;
  // The scale must differ from the fit, or a refused file that reset the zoom would go unnoticed.
  ASSERT_GT(scale, session.View.FitScale);
  SetSomeWork();
  const uint32_t photoPixel = PixelValue(*session.PhotoLayer, 640, 480);

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Emptying the list for each row makes the count of one below mean exactly one message per
    // refused file.
    errors.clear();
    if (row.create) {
      // The file object lives only inside this block. Its destructor closes the file and writes
      // out buffered data before the click opens it.
      QFile f(Path(row.name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(row.content);
    }
    nextPhotoFile = Path(row.name);
    Click(Slot(2));
    // Fatal on purpose, since the next lines read errors[0], which an empty list does not have.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(row.name)) << errors[0].toStdString();
    EXPECT_EQ(errors[0], QString::fromUtf8("Nie można otworzyć zdjęcia „%1”.\n%2")
                             .arg(QString::fromUtf8(row.name), QString::fromUtf8(row.reason)));
    EXPECT_EQ(session.View.PhotoWidth, 1280);
    EXPECT_EQ(session.View.PhotoHeight, 960);
    EXPECT_FLOAT_EQ(session.View.ViewScale, scale);
    // Size and scale alone could match by chance, so a pixel remembered from before the loop shows
    // that the photo itself was not replaced.
    EXPECT_EQ(PixelValue(*session.PhotoLayer, 640, 480), photoPixel);
    EXPECT_EQ(PixelValue(*session.SelectionLayer, 60, 70), 0xFFFFFFFFu);
    EXPECT_EQ(PixelValue(*session.PaintLayer, 60, 70), 0xFF0000FFu);
    EXPECT_EQ(session.TintColor.Color, 0x00102030u);
    EXPECT_EQ(session.LastElementIndex, 0);
  }
  // The list and the index are reset together, because index 0 would point at nothing once the
  // list is empty.
  session.Elements.clear();
  session.LastElementIndex = -1;
}
