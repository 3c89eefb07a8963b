// Placing and fitting catalog pictures like a user: the tool slots, the element chooser and the
// mouse on the drawing panel, checked on the panel's own frame. The catalog is a small one the
// test writes.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "Catalog.h"
#include "EditorFixture.h"
#include "Elements.h"
#include "PickColor.h"
#include "PickElement.h"
#include "EditSession.h"
#include "History.h"
#include "WheelFit.h"

// Readable colours in failures.
static std::ostream& operator<<(std::ostream& os, Rgb c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

namespace {

// The rim's picture: four coloured quarters, so the frame shows where each part of it went.
const QColor kTopLeft(255, 0, 255), kTopRight(0, 255, 255), kBottomLeft(255, 255, 0),
    kBottomRight(0, 0, 255);
const QColor kSticker(0, 200, 0);

bool Near(Rgb c, QColor want, int tolerance = 6) {
  return std::abs(c.r - want.red()) <= tolerance && std::abs(c.g - want.green()) <= tolerance &&
         std::abs(c.b - want.blue()) <= tolerance;
}

void Save(const QImage& img, const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  ASSERT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

class ElementSessionTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const QString data = dir_.path() + "/data/";
    QImage rim(256, 256, QImage::Format_ARGB32);
    rim.fill(kTopLeft);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        if (x >= 128 || y >= 128)
          rim.setPixelColor(x, y, y < 128 ? kTopRight : x < 128 ? kBottomLeft : kBottomRight);
    Save(rim, data + "felgi/big/quarters.png");
    Save(rim.scaled(96, 96), data + "felgi/small/quartersm.png");
    QImage sticker(256, 256, QImage::Format_ARGB32);
    sticker.fill(kSticker);
    Save(sticker, data + "naklejki/big/green.png");
    Save(sticker.scaled(96, 96), data + "naklejki/small/greenm.png");
    sticker.fill(QColor(230, 230, 230));
    Save(sticker, data + "naklejki/gray/green.png");
    Write(data + "data.ini", "[data]\nNbGroups=3\n[groups]\ngroup1=felgi\ngroup2=naklejki\n"
                             "group3=brewki\n");
    Write(data + "felgi/data.ini", "[data]\nNbPics=1\n[pics]\npic1=quarters\npic1w=256\n"
                                   "pic1h=256\n");
    Write(data + "naklejki/data.ini", "[data]\nNbPics=1\n[pics]\npic1=green\npic1w=256\n"
                                      "pic1h=256\n");
    session.LoadCatalog(data + "data.ini");
    Program().ElementsChooser->hide();
  }
  void TearDown() override {
    EditorTest::TearDown();
    Program().ElementsChooser->hide();
    E().setEnabled(true);
    session.Catalog.clear();
  }

  static void Write(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  // Opens the chooser from the add slot, selects the first cell and confirms.
  void AddFirstPicture() {
    Click(Slot(2));
    ASSERT_TRUE(Program().ElementsChooser->isVisible());
    EXPECT_FALSE(E().isEnabled());
    QTest::mouseClick(Program().ElementsChooser->Cell1, Qt::LeftButton, {}, QPoint(20, 20));
    Click(Program().ElementsChooser->OkButton);
    EXPECT_FALSE(Program().ElementsChooser->isVisible());
    EXPECT_TRUE(E().isEnabled());
  }

  // Where a new element's centre lies on the panel: the middle of the view, shifted by the
  // centring of a photo narrower or lower than the view, which the placement leaves out.
  static QPoint NewElementCentre() {
    return QPoint(int(423.5f + Program().Session.View.CentreX), int(300.5f + Program().Session.View.CentreY));
  }

  // A drag with the mouse on the panel whose tools' pointer starts at `from` (panel pixels):
  // hover, let a frame find the element under it, press, move, release.
  void DragOnPanel(QPoint from, QPoint by) {
    Move(from);
    ReadPanel();
    Press(from);
    Move(from + by);
    Release(from + by);
  }

  // The photo point under a panel pixel in the current view.
  QPointF PhotoAt(QPointF panel) const {
    return QPointF((panel.x() - session.View.CentreX + session.View.ScrollX) / session.View.ViewScale,
                   (panel.y() - session.View.CentreY + session.View.ScrollY) / session.View.ViewScale);
  }

  QTemporaryDir dir_;
};

}  // namespace

TEST_F(ElementSessionTest, RimChosenPlacedMovedAndFittedByACorner) {
  SwitchMode("FELGI");
  ASSERT_EQ(session.ElementCategory, 0);
  AddFirstPicture();
  ASSERT_EQ(session.LastElementIndex, 0);
  // The picture's quarters are told apart by their own colours, so without the photo's light.
  session.Elements[0].PhotoLight = false;

  // In the middle of the view, 256 / 2 panel pixels wide, upright and not mirrored.
  PanelFrame f = ReadPanel();
  const QPoint centre = NewElementCentre();
  const QPoint quarter[4] = {{-32, -32}, {32, -32}, {-32, 32}, {32, 32}};
  const QColor colours[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
  for (int q = 0; q < 4; ++q) {
    const QPoint p = centre + quarter[q];
    EXPECT_TRUE(Near(f.At(p.x(), p.y()), colours[q])) << q << ": " << f.At(p.x(), p.y());
  }
  EXPECT_TRUE(Near(f.At(centre.x() - 60, centre.y() - 20), kTopLeft));
  EXPECT_FALSE(Near(f.At(centre.x() - 70, centre.y() - 20), kTopLeft)) << "128 pixels wide";
  EXPECT_TRUE(Near(f.At(centre.x() - 20, centre.y() + 60), kBottomLeft));
  EXPECT_FALSE(Near(f.At(centre.x() - 20, centre.y() + 70), kBottomLeft)) << "128 pixels high";

  // Slot 3 moves rims, as it moves every element: the element follows a drag of (100, 50).
  Click(Slot(3));
  ASSERT_EQ(session.PointerAction, ActionMove);
  DragOnPanel(centre, QPoint(100, 50));
  f = ReadPanel();
  const QPoint moved = centre + QPoint(100, 50);
  for (int q = 0; q < 4; ++q) {
    const QPoint p = moved + quarter[q];
    EXPECT_TRUE(Near(f.At(p.x(), p.y()), colours[q])) << "moved " << q;
  }
  EXPECT_FALSE(Near(f.At(centre.x() - 32, centre.y() - 32), kTopLeft)) << "the photo shows again";

  // Slot 6: the corner handles. The right-top corner, 64 pixels right of and above the centre,
  // is caught from 5 pixels off and dragged by (60, -40); the rim's right-top quarter follows it
  // beyond the old square.
  Click(Slot(6));
  ASSERT_EQ(session.PointerAction, ActionCorner);
  const TCorner before = session.Elements[0].Corners.c[2], other = session.Elements[0].Corners.c[1];
  DragOnPanel(moved + QPoint(64 - 3, -64 + 4), QPoint(60, -40));
  const TCorner after = session.Elements[0].Corners.c[2];
  EXPECT_FLOAT_EQ(after.x - before.x, 60 / session.View.ViewScale);
  EXPECT_FLOAT_EQ(after.y - before.y, -40 / session.View.ViewScale);
  EXPECT_EQ(session.Elements[0].Corners.c[1].x, other.x) << "the other corners stay";
  EXPECT_EQ(session.Elements[0].Corners.c[1].y, other.y) << "the other corners stay";
  f = ReadPanel();
  const QPoint beyond = moved + QPoint(64 + 22, -64 + 11);
  EXPECT_TRUE(Near(f.At(beyond.x(), beyond.y()), kTopRight, 40)) << f.At(beyond.x(), beyond.y());
  EXPECT_TRUE(Near(f.At(moved.x() - 32, moved.y() + 32), kBottomLeft)) << "C0 stayed";
}

// A rim in three actions: the add slot, a double click on its picture, a click on the wheel. The
// rim then lies on the start-up car's front wheel, whose ray-traced rim is centred at
// (819.6, 611.4) and 121 pixels across; the fit is one step of the history.
TEST_F(ElementSessionTest, RimPlacedOnTheWheelInThreeActions) {
  SwitchMode("FELGI");
  Click(Slot(2));
  ASSERT_TRUE(Program().ElementsChooser->isVisible());
  QTest::mouseDClick(Program().ElementsChooser->Cell1, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(Program().ElementsChooser->isVisible());
  ASSERT_EQ(session.LastElementIndex, 0);
  EXPECT_EQ(session.PointerAction, ActionFitRim);
  const QuadCorners placed = session.Elements[0].Corners;

  const TPointF wheel = PhotoToPanel(session.View, 812, 605);  // on a spoke, off the hub
  const QPoint at(int(wheel.x), int(wheel.y));
  Move(at);
  Press(at);
  Release(at);
  const TPointF centre = CornersCentre(session.Elements[0].Corners);
  EXPECT_NEAR(centre.x, 819.6, 0.02 * 121);
  EXPECT_NEAR(centre.y, 611.4, 0.02 * 121);
  const QuadCorners& q = session.Elements[0].Corners;
  // The picture's sides span the rim's width over the share of the picture its circle fills.
  const double bottom = std::hypot(q.c[1].x - q.c[0].x, q.c[1].y - q.c[0].y);
  EXPECT_GT(bottom, 100 / kRimCircleFill);
  EXPECT_LT(bottom, 125 / kRimCircleFill);
  EXPECT_EQ(session.PointerAction, ActionNone);

  ASSERT_TRUE(HistoryUndo(session));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(session.Elements[0].Corners.c[k].x, placed.c[k].x) << k;
}

TEST_F(ElementSessionTest, StickerShowsOnlyOnTheMarkedBody) {
  // The body is marked left of the new element's centre, over the left half of where the
  // sticker will lie.
  const PanelFrame photo = ReadPanel();
  const QPoint c = NewElementCentre();
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));
  answers = {true};
  for (QPoint p : {c + QPoint(-170, -150), c + QPoint(0, -150), c + QPoint(0, 150),
                   c + QPoint(-170, 150)})
    ClickCorner(PhotoAt(p));
  ClickCorner(PhotoAt(c + QPoint(-167, -148)));
  ASSERT_EQ(questions.size(), 1);

  SwitchMode("NAKLEJKI");
  AddFirstPicture();
  ASSERT_EQ(session.LastElementIndex, 0);
  EXPECT_NE(session.Elements[0].GrayTexture, session.Elements[0].Texture);
  const PanelFrame f = ReadPanel();
  EXPECT_TRUE(Near(f.At(c.x() - 40, c.y()), kSticker)) << "on the body: " << f.At(c.x() - 40, c.y());
  const Rgb outside = f.At(c.x() + 40, c.y()), before = photo.At(c.x() + 40, c.y());
  EXPECT_FALSE(Near(outside, kSticker, 30)) << "off the body: " << outside;
  EXPECT_TRUE(Near(outside, QColor(before.r, before.g, before.b), 2)) << "the photo shows there";
}

TEST_F(ElementSessionTest, ElementModeSlotsArmTheirTools) {
  struct Case {
    const char* mode;
    int slot;
    uint8_t action;
  };
  const Case cases[] = {
      {"FELGI", 3, ActionMove},      {"FELGI", 5, ActionRotate},    {"FELGI", 7, ActionOpacity},
      {"FELGI", 9, ActionNone},      {"BREWKI", 3, ActionMove},     {"BREWKI", 5, ActionRotate},
      {"BREWKI", 7, ActionColor},    {"BREWKI", 9, ActionMirror},   {"NAKLEJKI", 4, ActionScale},
      {"NAKLEJKI", 9, ActionMirror}, {"NAKLEJKI", 10, ActionColor}, {"NAPISY", 6, ActionCorner},
      {"NAPISY", 8, ActionDelete},   {"NAPISY", 9, ActionColor},    {"FELGI", 11, ActionLight},
      {"BREWKI", 11, ActionLight},   {"NAKLEJKI", 11, ActionLight}, {"NAPISY", 11, ActionLight},
  };
  for (const Case& c : cases) {
    SwitchMode(c.mode);
    Click(Slot(c.slot));
    EXPECT_EQ(session.PointerAction, c.action) << c.mode << " slot " << c.slot;
    EXPECT_FALSE(Program().ElementsChooser->isVisible()) << c.mode << " slot " << c.slot;
  }

  // The add slot opens the chooser each time; it never stays latched.
  SwitchMode("BREWKI");
  for (int i = 0; i < 2; ++i) {
    Click(Slot(2));
    EXPECT_TRUE(Program().ElementsChooser->isVisible());
    EXPECT_FALSE(Slot(2)->ButtonState());
    Click(Program().ElementsChooser->CancelButton);
    EXPECT_FALSE(Program().ElementsChooser->isVisible());
    EXPECT_TRUE(E().isEnabled());
  }
  EXPECT_EQ(session.LastElementIndex, -1) << "the covers' group is empty";

  // A catalog without the mode's group: the add slot does nothing.
  session.Catalog.resize(2);
  Click(Slot(2));
  EXPECT_FALSE(Program().ElementsChooser->isVisible());
  EXPECT_TRUE(E().isEnabled());
}

TEST_F(ElementSessionTest, ColouredStickerTurnsToItsGreyPicture) {
  SwitchMode("NAKLEJKI");
  AddFirstPicture();
  ASSERT_EQ(session.LastElementIndex, 0);
  const uint32_t grey = session.Elements[0].GrayTexture;
  Click(Slot(10));
  ASSERT_EQ(session.PointerAction, ActionColor);
  const QPoint p = NewElementCentre();
  Move(p);
  ReadPanel();
  Press(p);
  ASSERT_TRUE(Program().ColorChooser->isVisible());
  EXPECT_FALSE(E().isEnabled());
  EXPECT_EQ(session.ColorTarget, &session.Elements[0].Color);
  EXPECT_EQ(session.PointerAction, ActionColor) << "the tool stays armed";
  Click(Program().ColorChooser->OkButton);
  EXPECT_FALSE(Program().ColorChooser->isVisible());
  EXPECT_TRUE(E().isEnabled());
  Release(p);
  EXPECT_EQ(session.Elements[0].Texture, grey);
}

// The photo's light is on for a new element; the light slot's press switches it for the element
// under the pointer alone, one step of the history each way, and the frame follows.
TEST_F(ElementSessionTest, LightSwitchIsPerElementAndOneUndoStep) {
  SwitchMode("NAKLEJKI");
  AddFirstPicture();
  ASSERT_EQ(session.LastElementIndex, 0);
  EXPECT_TRUE(session.Elements[0].PhotoLight);
  const QPoint p = NewElementCentre();
  ReadPanel();
  EXPECT_TRUE(session.Elements[0].Light) << "measured for the frame";

  Click(Slot(11));
  ASSERT_EQ(session.PointerAction, ActionLight);
  Move(p);
  ReadPanel();
  Press(p);
  Release(p);
  EXPECT_FALSE(session.Elements[0].PhotoLight);
  EXPECT_EQ(session.PointerAction, ActionLight) << "the tool stays armed";
  ReadPanel();
  EXPECT_FALSE(session.Elements[0].Light) << "no map for an element drawn without the light";

  E().UndoEdit();
  EXPECT_TRUE(session.Elements[0].PhotoLight);
  E().RedoEdit();
  EXPECT_FALSE(session.Elements[0].PhotoLight);
  E().UndoEdit();
  EXPECT_TRUE(session.Elements[0].PhotoLight);
  E().UndoEdit();
  EXPECT_EQ(session.LastElementIndex, -1) << "the step before was the placing";
}
