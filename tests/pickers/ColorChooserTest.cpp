/*
 * Drives the colour chooser with synthetic mouse events and checks its markers, its swatch and the
 * record it edits. Open points session.ColorTarget at a record, hands the chooser its values and a
 * callback, and shows the window; OK sends the result through that callback to ApplyChosenColor,
 * while CANCEL and closing leave the record alone. Positions come in three systems: marker fields
 * in the record, pixels in the pictures, and window coordinates. A marker field is the picked
 * pixel less 6; in the window the square marker sits 8 further on and the hue marker 7.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <memory>

#include "ColorMath.h"
#include "PickColor.h"
#include "EditSession.h"
#include "Elements.h"

namespace {

// Red is in the lowest byte, as in ColorSettings::Color and unlike QRgb, which has blue there:
// Rgb(128, 64, 64) is 0x404080.
uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// Compares the marker fields as well as the colours, since reopening has to put the markers back
// where they were.
bool Same(const ColorSettings& a, const ColorSettings& b) {
  return a.Color == b.Color && a.Hue[0] == b.Hue[0] && a.Hue[1] == b.Hue[1] &&
         a.Hue[2] == b.Hue[2] && a.HueMarkerTop == b.HueMarkerTop &&
         a.SquareMarkerLeft == b.SquareMarkerLeft && a.SquareMarkerTop == b.SquareMarkerTop;
}

// Mouse events go straight to the widget, as the platform's implicit grab would deliver them
// during a drag, even when the pointer has left the widget.
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
  // The global position is worked out at the moment of sending, so it stays right for a window
  // that moves during a drag.
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
  // sendEvent returns after the widget has handled the event, so the tests can check the result at
  // once, and the event may live on the stack.
  QApplication::sendEvent(w, &e);
}
void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  Mouse(w, QEvent::MouseButtonPress, p, b, b);
}
void Drag(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::LeftButton) {
  Mouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  // On release the button no longer counts as held, as Qt reports it.
  Mouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
void Click(TButtonImage* b) {
  // A real pointer enters a button before pressing it; the events sent here include no enter, so
  // it is called directly.
  b->HandleEnter();
  Press(b, {5, 5});
  Release(b, {5, 5});
}

// Owns the session and one chooser per test. closes_ counts OnClosed calls; tests that open the
// chooser in a loop set it back to 0 each round.
class ColorChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Mode = TMode::Paint;
    session.Elements.clear();
    session.ActiveElement = -1;
    chooser_ = std::make_unique<TColorChooser>();
    chooser_->OnClosed = [this] { ++closes_; };
  }
  void TearDown() override {
    // The chooser goes first, while the session and the counter its callbacks refer to still
    // exist.
    chooser_.reset();
  }
  // The opening protocol of every opener.
  void Open(ColorSettings* target) {
    // ApplyChosenColor gets the session and the colour but no record, so the target has to be set
    // here. It must outlive the open chooser.
    session.ColorTarget = target;
    chooser_->Edit(*target, [this](const ColorSettings& c) { ApplyChosenColor(session, c); });
    chooser_->LoadSettings();
    chooser_->ShowCentredOnce();
  }
  QPoint SquareMarker() const { return chooser_->SquareMarker->pos(); }
  int HueMarkerTop() const { return chooser_->HueMarker->y(); }
  // Reads the colour the swatch widget really displays, to be compared with what SwatchColor()
  // reports.
  uint32_t Shown() const {
    const QColor c = chooser_->Swatch->palette().color(QPalette::Window);
    return Rgb(c.red(), c.green(), c.blue());
  }

  TEditSession session;
  std::unique_ptr<TColorChooser> chooser_;
  int closes_ = 0;
};

TEST_F(ColorChooserTest, OpeningShowsTheRecordAndOkWritesItBackUnchanged) {
  // The colour fits the markers: 114 + 6 = 120 is the middle of columns 0 to 240, and row 119 is
  // about half way down.
  ColorSettings reddish;
  reddish.Hue[0] = 255;
  reddish.HueMarkerTop = -6;
  reddish.SquareMarkerLeft = 114;
  reddish.SquareMarkerTop = 113;
  reddish.Color = Rgb(128, 64, 64);
  struct Case {
    const char* name;
    ColorSettings record;
    QPoint squareMarker;
    int hueMarkerTop;
    uint32_t swatch;
  } cases[] = {
      {"layer default", MakeDefaultLayerColor(), {242, 241}, 7, 0},
      {"element default", MakeDefaultElementColor(), {2, 2}, 7, Rgb(255, 255, 255)},
      {"red hue", reddish, {122, 121}, 1, Rgb(128, 64, 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closes_ = 0;
    ColorSettings record = c.record;
    Open(&record);
    EXPECT_EQ(SquareMarker(), c.squareMarker);
    EXPECT_EQ(HueMarkerTop(), c.hueMarkerTop);
    EXPECT_EQ(chooser_->SwatchColor(), c.swatch);
    EXPECT_EQ(Shown(), c.swatch);
    // The top-right pixel of the square is the pure hue. The mask drops the alpha byte.
    EXPECT_EQ(chooser_->Square().pixel(240, 0) & 0xFFFFFF,
              QColor(c.record.Hue[0], c.record.Hue[1], c.record.Hue[2]).rgb() & 0xFFFFFF);

    Click(chooser_->OkButton);
    EXPECT_TRUE(Same(record, c.record));
    EXPECT_EQ(closes_, 1);
    EXPECT_FALSE(chooser_->isVisible());
  }
}

TEST_F(ColorChooserTest, PickingHueThenSquareAndOkWritesTheMarkersAndThePixelUnderThem) {
  ColorSettings record = MakeDefaultLayerColor();
  Open(&record);

  Press(chooser_->HueBar, {10, 70});
  // The drag ends on another row than the press, so the result shows that the last position
  // counts.
  Drag(chooser_->HueBar, {10, 80});  // blue
  Release(chooser_->HueBar, {10, 80});
  Press(chooser_->ColorSquare, {120, 119});
  Release(chooser_->ColorSquare, {120, 119});
  Click(chooser_->OkButton);

  // The hue depends on the row: column 2 is read here although the pointer was at column 10.
  const QRgb bar = chooser_->HueBar->Picture().pixel(2, 80);
  const uint8_t hue[3] = {static_cast<uint8_t>(qRed(bar)), static_cast<uint8_t>(qGreen(bar)),
                          static_cast<uint8_t>(qBlue(bar))};
  // Row 80 need not hit pure blue exactly, hence the small tolerance.
  EXPECT_LE(hue[0], 3);
  EXPECT_LE(hue[1], 3);
  EXPECT_GE(hue[2], 252);
  EXPECT_EQ(record.Hue[0], hue[0]);
  EXPECT_EQ(record.Hue[1], hue[1]);
  EXPECT_EQ(record.Hue[2], hue[2]);
  // 80 - 6 = 74, and likewise 120 - 6 = 114 and 119 - 6 = 113 for the square.
  EXPECT_EQ(record.HueMarkerTop, 74);
  EXPECT_EQ(record.SquareMarkerLeft, 114);
  EXPECT_EQ(record.SquareMarkerTop, 113);
  // The stored colour must be the pixel under the stored markers, or reopening the record would
  // show another colour than the one saved.
  EXPECT_EQ(record.Color, ColorSquarePixel(hue, record.SquareMarkerLeft + kSquareMarkerOffset,
                                           record.SquareMarkerTop + kSquareMarkerOffset));
  EXPECT_EQ(closes_, 1);
}

TEST_F(ColorChooserTest, HueAloneChangesTheSwatchUnderTheUnmovedSquareMarker) {
  ColorSettings record = MakeDefaultElementColor();
  record.SquareMarkerLeft = 234;  // top-right pixel: the hue itself
  Open(&record);
  EXPECT_EQ(chooser_->SwatchColor(), 0u);  // hue black

  Press(chooser_->HueBar, {10, 0});
  // 234 + 8 = 242 and -6 + 8 = 2: picking a hue leaves the square marker alone.
  EXPECT_EQ(SquareMarker(), QPoint(242, 2));
  EXPECT_EQ(chooser_->SwatchColor(), Rgb(255, 0, 0));
  EXPECT_EQ(Shown(), Rgb(255, 0, 0));
  Drag(chooser_->HueBar, {10, 160});
  EXPECT_EQ(chooser_->SwatchColor(), HueBarColor(160));  // green
}

TEST_F(ColorChooserTest, MarkersPassTheDragOnAndClampAtTheEdges) {
  ColorSettings record = MakeDefaultElementColor();
  Open(&record);
  TImage* bar = chooser_->HueBar;
  TImage* square = chooser_->ColorSquare;
  // The cases build on each other and must keep their order. The presses on the markers hit them
  // because earlier cases left them at (2, 241) and at row 242. In the first case x = 400 in the
  // square is held to 240, which puts the marker at 240 - 6 + 8 = 242.
  struct Case {
    const char* name;
    TImage* pressOn;
    QPoint press, to;  // window coordinates; the pressed control keeps the pointer
    QPoint squareMarker;
    int hueMarkerTop;
  } cases[] = {
      {"square past the right edge", square, {108, 58}, {408, 58}, {242, 52}, 7},
      {"square past the bottom left", square, {108, 58}, {-22, 908}, {2, 241}, 7},
      {"bar above its top", bar, {262, 57}, {262, -33}, {2, 241}, 1},
      {"bar below its bottom", bar, {262, 57}, {262, 507}, {2, 241}, 242},
      // Presses on the markers themselves; they hand the pointer to the square or the bar.
      {"square marker to (60, 30)", chooser_->SquareMarker, {7, 246}, {68, 38}, {62, 32}, 242},
      {"hue marker to row 120", chooser_->HueMarker, {288, 247}, {288, 127}, {62, 32}, 121},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooser_->childAt(c.press), c.pressOn);  // the markers lie on top
    Press(c.pressOn, c.pressOn->mapFrom(chooser_.get(), c.press));
    // Mapped anew for each event, because a pressed marker may itself have moved since the press.
    Drag(c.pressOn, c.pressOn->mapFrom(chooser_.get(), c.to));
    Release(c.pressOn, c.pressOn->mapFrom(chooser_.get(), c.to));
    EXPECT_EQ(SquareMarker(), c.squareMarker);
    EXPECT_EQ(HueMarkerTop(), c.hueMarkerTop);
    // Back from window to picture coordinates: (62, 32) - (8, 8) + (6, 6) is pixel (60, 30).
    const QPoint ref =
        SquareMarker() - square->pos() + QPoint(kSquareMarkerOffset, kSquareMarkerOffset);
    EXPECT_EQ(chooser_->SwatchColor(), SquareColorAt(chooser_->Square(), ref.x(), ref.y()));
  }
  // Moving without the left button held picks nothing.
  Drag(square, {10, 10}, Qt::NoButton);
  EXPECT_EQ(SquareMarker(), QPoint(62, 32));
}

TEST_F(ColorChooserTest, CancelAndSystemCloseLeaveTheRecordAndCallTheCallback) {
  ColorSettings record = MakeDefaultLayerColor();
  const ColorSettings before = record;
  for (bool systemClose : {false, true}) {
    SCOPED_TRACE(systemClose ? "system close" : "CANCEL");
    closes_ = 0;
    Open(&record);
    // Both picks change the chooser's own state, so there is something to throw away.
    Press(chooser_->HueBar, {5, 100});
    Press(chooser_->ColorSquare, {30, 40});
    if (systemClose)
      chooser_->close();
    else
      Click(chooser_->CancelButton);
    EXPECT_TRUE(Same(record, before));
    // Either way out must report the close exactly once.
    EXPECT_EQ(closes_, 1);
    EXPECT_FALSE(chooser_->isVisible());

    Open(&record);  // shows the old state again
    EXPECT_EQ(SquareMarker(), QPoint(242, 241));
    EXPECT_EQ(HueMarkerTop(), 7);
    EXPECT_EQ(chooser_->SwatchColor(), 0u);
  }
}

TEST_F(ColorChooserTest, OkOnAStickerSwitchesItToItsGrayTextureOnlyInStickerMode) {
  struct Case {
    const char* mode;
    bool ok;
    uint32_t texture;
  } cases[] = {{"NAKLEJKI", true, 21}, {"NAKLEJKI", false, 20}, {"BREWKI", true, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.ok ? " OK" : " CANCEL"));
    TMode mode;
    // ModeOf fills mode through its argument; going on after a failure would use it uninitialised.
    ASSERT_TRUE(ModeOf(QString::fromLatin1(c.mode), mode));
    session.Mode = mode;
    session.Elements.assign(3, TPlacedElement{});
    for (int i = 0; i < 3; ++i) {
      // Textures 10, 20, 30 with gray ones 11, 21, 31, so a wrong element or a wrong texture shows
      // up in the number.
      session.Elements[i].Texture = 10 * (i + 1);
      session.Elements[i].GrayTexture = 10 * (i + 1) + 1;
      session.Elements[i].Color = MakeDefaultElementColor();
    }
    session.ActiveElement = -1;  // the frames forget the hovered element while the chooser is open
    // Points into the vector, so Elements must not be resized while the chooser is open. With no
    // active element, this pointer is what tells which one to switch.
    Open(&session.Elements[1].Color);
    Click(c.ok ? chooser_->OkButton : chooser_->CancelButton);
    // The neighbours must keep their textures whatever happens to the middle element.
    EXPECT_EQ(session.Elements[0].Texture, 10u);
    EXPECT_EQ(session.Elements[1].Texture, c.texture);
    EXPECT_EQ(session.Elements[2].Texture, 30u);
  }
}

TEST_F(ColorChooserTest, AnyButtonDragsTheWindowByItsBackground) {
  chooser_->move(100, 100);
  TImage* back = chooser_->BackgroundImage;
  Press(back, {50, 50}, Qt::RightButton);
  Drag(back, {60, 70}, Qt::RightButton);
  // The window moves by the pointer's distance from the pressed point: (60, 70) - (50, 50) adds
  // (10, 20) to (100, 100).
  EXPECT_EQ(chooser_->pos(), QPoint(110, 120));
  Drag(back, {55, 45}, Qt::RightButton);  // the picture moved along: same point of reference
  // Again measured from (50, 50): (55, 45) adds (5, -5) to (110, 120).
  EXPECT_EQ(chooser_->pos(), QPoint(115, 115));
  Release(back, {55, 45}, Qt::RightButton);
  // After the release a move without a button must leave the window where it is.
  Drag(back, {90, 90}, Qt::NoButton);
  EXPECT_EQ(chooser_->pos(), QPoint(115, 115));
}

}  // namespace
