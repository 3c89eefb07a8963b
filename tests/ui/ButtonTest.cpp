/*
 * Drives TButtonImage with enter, leave, press, release and double-click events and checks its
 * picture, its state and the callbacks it fires. A table of event strings calls the Handle methods
 * directly, so no window or real mouse is involved. Separate tests cover the state and picture
 * writers, painting into an image, and a mouse release that lands on a neighbouring button.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "ButtonImage.h"

namespace {

struct Counts {
  int click = 0, down = 0, up = 0, enter = 0, leave = 0;
};

// The callbacks hold c by reference, so c has to stay alive for as long as b can receive events.
void Count(TButtonImage& b, Counts& c) {
  b.OnClick = [&c](TButtonImage*) { ++c.click; };
  b.OnMouseDown = [&c](TButtonImage*) { ++c.down; };
  b.OnMouseUp = [&c](TButtonImage*) { ++c.up; };
  b.OnMouseEnter = [&c](TButtonImage*) { ++c.enter; };
  b.OnMouseLeave = [&c](TButtonImage*) { ++c.leave; };
}

// Anything other than off and hover reads as O, so an unexpected picture would pass for the on
// picture.
char Shown(const TButtonImage& b) {
  switch (b.ShownPicture()) {
    case TButtonImage::bpOff: return 'F';
    case TButtonImage::bpHover: return 'H';
    default: return 'O';
  }
}

// One row of the table. The string shown needs exactly one letter for each letter in events, since
// the two are compared as a whole at the end.
struct ButtonCase {
  const char* name;
  bool bounceUp, enabled, disableOnClick, latchedAtStart;
  const char* events;  // E enter, L leave, P press, R release, D double click
  const char* shown;   // picture after each event: F off, H hover, O on
  bool finalState;
  int clicks, downs, ups, enters, leaves;
};

class ButtonTable : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonTable, FollowsBehaviour) {
  const ButtonCase& c = GetParam();
  TButtonImage b;
  Counts n;
  Count(b, n);
  b.BounceUp = c.bounceUp;
  b.EnabledFalseOnClick = c.disableOnClick;
  // Comes after BounceUp is set, because a bounce-up button ignores this writer. It fires no
  // click: the latched case expects a count of 0.
  if (c.latchedAtStart) b.SetButtonState(true);
  b.SetEnabled(c.enabled);
  std::string shown;
  for (const char* e = c.events; *e; ++e) {
    switch (*e) {
      case 'E': b.HandleEnter(); break;
      case 'L': b.HandleLeave(); break;
      case 'P': b.HandlePress(); break;
      case 'R': b.HandleRelease(); break;
      case 'D': b.HandleDoubleClick(); break;
    }
    shown += Shown(b);
  }
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(b.ButtonState(), c.finalState);
  EXPECT_EQ(n.click, c.clicks);
  EXPECT_EQ(n.down, c.downs);
  EXPECT_EQ(n.up, c.ups);
  EXPECT_EQ(n.enter, c.enters);
  EXPECT_EQ(n.leave, c.leaves);
}

// In LatchingTwice the second press already shows hover, and the release keeps it.
// EnabledFalseOnClick is disabled by its first release, so the second press still counts as a down
// (2) but the second release adds neither an up nor a click (1 each). In the EPRDR case D returns
// the picture to hover without counting as a down, and the last release latches it again with a
// second click. ReleaseOutsideDoesNotClick has no E, so its release reports an up but no click.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonTable,
    ::testing::Values(
        ButtonCase{"BounceUpClick", true, true, false, false, "EPRL", "HOHF", false, 1, 1, 1, 1, 1},
        ButtonCase{"LatchingTwice", false, true, false, false, "EPRPRL", "HOOHHF", false, 2, 2, 2,
                   1, 1},
        ButtonCase{"LatchedKeepsPictureOnEnterLeave", false, true, false, true, "EL", "OO", true, 0,
                   0, 0, 1, 1},
        ButtonCase{"DisabledOnlyReportsPress", true, false, false, false, "EPRL", "FFFF", false, 0,
                   1, 0, 0, 0},
        ButtonCase{"EnabledFalseOnClick", true, true, true, false, "EPRPR", "HOHHH", false, 1, 2, 1,
                   1, 0},
        ButtonCase{"DoubleClickTogglesThreeTimes", false, true, false, false, "EPRDR", "HOOHO", true,
                   2, 1, 2, 1, 0},
        ButtonCase{"DoubleClickOnDisabledStillToggles", false, false, false, false, "D", "O", true,
                   0, 0, 0, 0, 0},
        ButtonCase{"ReleaseWithoutPressClicks", true, true, false, false, "ER", "HH", false, 1, 0, 1,
                   1, 0},
        ButtonCase{"ReleaseOutsideDoesNotClick", true, true, false, false, "PR", "OH", false, 0, 1,
                   1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ButtonImage, StateWriterIgnoredOnBounceUp) {
  TButtonImage latching, bounce;
  bounce.BounceUp = true;
  latching.SetButtonState(true);
  bounce.SetButtonState(true);
  EXPECT_EQ(latching.ShownPicture(), TButtonImage::bpOn);
  EXPECT_TRUE(latching.ButtonState());
  EXPECT_EQ(bounce.ShownPicture(), TButtonImage::bpOff);
  EXPECT_FALSE(bounce.ButtonState());
}

// A null image leaves the size alone; otherwise clearing one picture would collapse the button's
// layout.
TEST(ButtonImage, PictureWriterResizesOnlyForRealPictures) {
  TButtonImage b;
  EXPECT_EQ(b.size(), QSize(200, 17));
  QImage pic(55, 55, QImage::Format_RGB888);
  pic.fill(Qt::red);
  b.SetPictureOff(pic);
  EXPECT_EQ(b.size(), QSize(55, 55));
  b.SetPictureOn(QImage());
  EXPECT_EQ(b.size(), QSize(55, 55));
}

// The red fill stands in for the parent. Empty render flags leave out Qt's default window
// background, so red survives wherever the button itself paints nothing.
QImage Render(TButtonImage& b) {
  QImage out(b.size(), QImage::Format_RGB32);
  out.fill(QColor(200, 0, 0));
  b.render(&out, QPoint(), QRegion(), QWidget::RenderFlags());
  return out;
}

TEST(ButtonImage, PaintsPlaceholderPictureOrNothing) {
  TButtonImage empty;
  empty.resize(120, 30);
  QImage img = Render(empty);
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));        // frame
  EXPECT_EQ(img.pixel(119, 15), qRgb(0, 0, 0));     // frame
  EXPECT_EQ(img.pixel(118, 28), qRgb(255, 255, 255));  // white box

  // Only the hover picture present, the on picture shown: nothing is drawn over the parent.
  TButtonImage partial;
  QImage hover(20, 20, QImage::Format_RGB888);
  hover.fill(Qt::blue);
  partial.SetPictureHover(hover);
  partial.SetButtonState(true);
  img = Render(partial);
  EXPECT_EQ(img.pixel(10, 10), qRgb(200, 0, 0));
  // Unlatched first, since a latched button keeps its on picture when the pointer enters.
  partial.SetButtonState(false);
  partial.HandleEnter();
  EXPECT_EQ(Render(partial).pixel(10, 10), qRgb(0, 0, 255));
}

// The release at (110, 10) in a's coordinates is (10, 10) inside b, which starts at x = 100. So b
// clicks without ever having been pressed.
TEST(ButtonImage, ReleaseOverAnotherButtonClicksThatOne) {
  QWidget window;
  window.resize(200, 100);
  TButtonImage a(&window), b(&window);
  a.setGeometry(0, 0, 50, 50);
  b.setGeometry(100, 0, 50, 50);
  a.BounceUp = b.BounceUp = true;
  Counts ca, cb;
  Count(a, ca);
  Count(b, cb);
  QTest::mousePress(&a, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(&a, Qt::LeftButton, {}, QPoint(110, 10));  // a's coordinates, over b
  // A bounce-up button drops its state on release, so a state that is still true proves the event
  // went elsewhere.
  EXPECT_TRUE(a.ButtonState());  // a never saw its release
  EXPECT_EQ(ca.click, 0);
  EXPECT_EQ(cb.click, 1);
  EXPECT_EQ(cb.up, 1);
}

}  // namespace
