// The pointer tools driven headless with panel events: brush and eraser strokes (a quick stroke
// whose moves arrive merged leaves no gaps, a slow one lays exactly the dabs it always did, a
// stroke is one step of the history, a press without a move dabs under the press), the middle
// button's pan, polygon corners under a tap and a close, and the cursor each action shows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Brush.h"
#include "EditSession.h"
#include "EditorEnv.h"
#include "Hints.h"
#include "History.h"
#include "Modes.h"
#include "PointerTools.h"
#include "ToolPanel.h"

namespace {

constexpr size_t kLayerBytes = size_t(TTiledLayer::Side) * TTiledLayer::Stride;

std::vector<uint8_t> Bytes(const TTiledLayer& layer) {
  return std::vector<uint8_t>(layer.Pixels, layer.Pixels + kLayerBytes);
}

uint8_t Alpha(const TTiledLayer& layer, int x, int y) { return layer.Pixel(x, y)[3]; }

// The window's part: questions answered Yes, the rest recorded.
class TToolsEnv : public TEditorEnv {
 public:
  TEditSession& Session() override { return session; }
  void ReleaseButtons(bool) override { ++releases; }
  void OpenPicker(TPicker) override {}
  bool Ask(const QString& textKey) override {
    questions.push_back(textKey);
    return true;
  }
  QString ChooseFile(TFileChoice) override { return {}; }
  void ReportError(const TUserError&) override {}
  void FinishPicture(TFinish) override {}
  void ShowHint(const QString& key) override { hints.push_back(key); }

  int releases = 0;
  std::vector<QString> questions;
  std::vector<QString> hints;
  TEditSession session;
};

struct TPanelPoint {
  int x = 0, y = 0;
};

class PointerToolsTest : public ::testing::Test {
 protected:
  // A photo of the given size, fitted to the panel and centred as the first frame leaves it.
  void OpenPhoto(int width, int height) {
    for (auto* layer : session.LayerHolders()) *layer = std::make_unique<TTiledLayer>();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = session.PhotoLayer->Pixel(x, y);
        p[0] = uint8_t(60 + x % 120);
        p[1] = uint8_t(40 + y % 150);
        p[2] = 90;
        p[3] = 255;
      }
    FitPhoto(session.View, width, height);
    UpdateCentre(session.View);
    session.StartHistory();
  }

  void SwitchMode(TMode mode) {
    session.Mode = mode;
    ApplyModeState(session, mode);
    session.PointerAction = ActionNone;
  }
  // A click on tool slot n of the current mode, as its latching button reports it.
  void ClickSlot(int slot) { RunToolSlot(*session.Mode, slot, true, env); }

  void SetBrush(int size, float softness) {
    session.BrushSize = size;
    session.BrushSoftness = softness;
    // The window's brush surface, made once at its start.
    session.CurrentBrush.Width = session.CurrentBrush.Height = 128;
    session.CurrentBrush.Data.assign(128 * 128, 0);
    GenerateBrush(session.CurrentBrush, session.BrushSize, BrushSoftWidth(session.BrushSize, session.BrushSoftness));
  }

  // Arms the paint brush (slot 4) or the eraser (slot 9) of the painting mode; the eraser gets
  // a paint layer covered everywhere.
  void ArmTool(bool erase) {
    SwitchMode(TMode::Paint);
    session.PaintColor.Color = 0x2040C0;
    ClickSlot(erase ? 9 : 4);
    ASSERT_EQ(session.PointerAction, erase ? ActionErase : ActionPaint);
    session.PaintLayer->Fill(erase ? 0xFF808080u : 0u);
  }

  TPanelPoint PanelPosOf(double x, double y) const {
    const TPointF p = PhotoToPanel(session.View, float(x), float(y));
    return {int(std::lround(p.x)), int(std::lround(p.y))};
  }

  void Send(TPointerEventKind kind, TPanelPoint p, TPointerButton button = TPointerButton::Left) {
    TPointerEvent e;
    e.Kind = kind;
    e.Button = kind == TPointerEventKind::Move ? TPointerButton::None : button;
    e.X = p.x;
    e.Y = p.y;
    tools.Handle(session, env, e);
  }
  void Move(TPanelPoint p) { Send(TPointerEventKind::Move, p); }
  void Press(TPanelPoint p, TPointerButton b = TPointerButton::Left) { Send(TPointerEventKind::Press, p, b); }
  void Release(TPanelPoint p, TPointerButton b = TPointerButton::Left) { Send(TPointerEventKind::Release, p, b); }
  // The pointer arrives at photo point (x, y), as the window's moves bring it.
  void PointAt(double x, double y) {
    Move(PanelPosOf(x, y));
    Move(PanelPosOf(x, y));
  }

  // Where a dab under the tools' pointer goes now.
  TDabCentre PointerCentre() const {
    return PointerDabCentre(session.View, session.View.PanelMouseX, session.View.PanelMouseY);
  }

  TToolsEnv env;
  TEditSession& session = env.session;
  TPointerTools tools;
};

class BrushStroke : public PointerToolsTest {
 protected:
  // The sample car's size at the editing resolution: fitted, it is seen zoomed out.
  void SetUp() override { OpenPhoto(1600, 1200); }
};

TEST_F(BrushStroke, OneFarMoveLeavesAContinuousBand) {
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
    UpdateCentre(session.View);
    ASSERT_TRUE(c.oneToOne ? session.View.ViewScale == 1.0f : session.View.ViewScale < 1.0f)
        << "the fitted photo is seen zoomed out";
    // Across the photo in one press and a single move, as a quick drag arrives.
    const double fromX = 380, toX = c.oneToOne ? 560 : 860, y = 520;
    PointAt(fromX, y);
    const TDabCentre start = PointerCentre();
    Press(PanelPosOf(fromX, y));
    Move(PanelPosOf(toX, y));
    const TDabCentre end = PointerCentre();
    Release(PanelPosOf(toX, y));
    ASSERT_EQ(start.Y, end.Y);
    ASSERT_GT(end.X - start.X, 2 * BrushDiameter(session.CurrentBrush)) << "longer than a dab reaches";

    const int half = c.size / 2;
    int uncovered = 0;
    for (int x = start.X; x <= end.X; ++x)
      for (int yy = start.Y - half; yy <= start.Y + half; ++yy)
        uncovered += Alpha(*session.PaintLayer, x, yy) != (c.erase ? 0 : 255);
    EXPECT_EQ(uncovered, 0);
  }
}

TEST_F(BrushStroke, CloseMovesLayTheSameDabsAsOneDabPerMove) {
  for (bool erase : {false, true}) {
    SCOPED_TRACE(erase ? "erasing" : "painting");
    SetBrush(16, 0.5f);
    ArmTool(erase);
    const int spacing = DabSpacing(BrushDiameter(session.CurrentBrush));
    const std::vector<uint8_t> before = Bytes(*session.PaintLayer);

    // Moves a little under the spacing apart in the photo; each stamps where the pointer was
    // before it, the press where the pointer stood.
    std::vector<TDabCentre> acted;
    double px = 420, py = 480;
    PointAt(px, py);
    acted.push_back(PointerCentre());
    Press(PanelPosOf(px, py));
    for (int i = 0; i < 40; ++i) {
      px += i % 3 == 0 ? 2.0 : 3.0;
      py += i % 5 == 0 ? -2.0 : 1.0;
      const TDabCentre previous = PointerCentre();
      acted.push_back(previous);
      Move(PanelPosOf(px, py));
      const TDabCentre now = PointerCentre();
      ASSERT_LE(std::hypot(now.X - previous.X, now.Y - previous.Y), spacing) << "move " << i;
    }
    Release(PanelPosOf(px, py));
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

TEST_F(BrushStroke, AFilledStrokeIsOneStepOfTheHistory) {
  SetBrush(8, 0.0f);
  ArmTool(false);
  const std::vector<uint8_t> before = Bytes(*session.PaintLayer);
  const size_t steps = session.History->Steps();
  // A long diagonal over several tiles in one move, then a short one.
  PointAt(250, 420);
  Press(PanelPosOf(250, 420));
  Move(PanelPosOf(900, 700));
  Move(PanelPosOf(905, 702));
  Release(PanelPosOf(905, 702));
  const std::vector<uint8_t> after = Bytes(*session.PaintLayer);
  ASSERT_EQ(session.History->Steps(), steps + 1);
  ASSERT_EQ(Alpha(*session.PaintLayer, 575, 560), 255) << "the middle of the diagonal is painted";
  EXPECT_EQ(env.hints.size(), 1u) << "the press shows its hint";

  HistoryUndo(session);
  EXPECT_TRUE(Bytes(*session.PaintLayer) == before) << "one undo takes the whole stroke back";
  HistoryRedo(session);
  EXPECT_TRUE(Bytes(*session.PaintLayer) == after);
}

// A pen or a touch presses where no move went before: the dab goes to the photo point under the
// press, not under the last hover. At 1:1 that is exactly the dab stamped there by hand; zoomed
// out, the painted patch is centred within one panel pixel of the point.
TEST_F(BrushStroke, APressWithoutAMoveDabsUnderThePress) {
  struct Case {
    bool oneToOne;
    int scrollX, scrollY;
  } cases[] = {{true, 0, 0}, {true, 137, 58}, {false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.oneToOne ? "1:1 scrolled " : "fitted ") << c.scrollX << ","
                                    << c.scrollY);
    SetBrush(8, 0.0f);
    ArmTool(false);
    if (c.oneToOne)
      ZoomOneToOne(session.View);
    else
      FitPhoto(session.View, session.View.PhotoWidth, session.View.PhotoHeight);
    session.View.ScrollBarX.SetPosition(c.scrollX);
    session.View.ScrollBarY.SetPosition(c.scrollY);
    UpdateCentre(session.View);
    ASSERT_EQ(session.View.ScrollX, c.scrollX);
    const int hoverX = 400, hoverY = 450, targetX = 520, targetY = 500;  // photo pixels, both in view
    PointAt(hoverX, hoverY);
    const std::vector<uint8_t> before = Bytes(*session.PaintLayer);
    Press(PanelPosOf(targetX, targetY));
    Release(PanelPosOf(targetX, targetY));
    EXPECT_EQ(Alpha(*session.PaintLayer, hoverX, hoverY), 0) << "nothing at the last hover";
    if (c.oneToOne) {
      std::vector<uint8_t> pressed = Bytes(*session.PaintLayer);
      std::memcpy(session.PaintLayer->Pixels, before.data(), kLayerBytes);
      const TStampOrigin o = DabOrigin(session.CurrentBrush, {targetX, targetY});
      PaintDab({*session.PaintLayer, *session.PhotoLayer, *session.PaintAreaLayer, session.Polygon.PaintLimitedToArea},
               session.CurrentBrush, o.Left, o.Top, session.PaintColor.Color);
      EXPECT_TRUE(Bytes(*session.PaintLayer) == pressed) << "one dab centred on the pressed pixel";
      continue;
    }
    int left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    for (int y = targetY - 40; y <= targetY + 40; ++y)
      for (int x = targetX - 40; x <= targetX + 40; ++x)
        if (Alpha(*session.PaintLayer, x, y)) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_LE(left, right) << "something is painted";
    // The centre of the painted pixels' bounding box, each pixel a unit square.
    const double centreX = (left + right + 1) / 2.0, centreY = (top + bottom + 1) / 2.0;
    EXPECT_LE(std::abs(centreX - targetX), 1 / session.View.ViewScale) << centreX;
    EXPECT_LE(std::abs(centreY - targetY), 1 / session.View.ViewScale) << centreY;
  }
}

// A pen or a touch taps where no move went before: the corner goes under the tap, not under the
// last hover, and the band ends there.
TEST_F(PointerToolsTest, ATapWithoutAMovePutsTheCornerUnderIt) {
  OpenPhoto(400, 300);  // at 1:1 from panel (223.5, 150.5)
  ASSERT_FLOAT_EQ(session.View.ViewScale, 1.0f);
  SwitchMode(TMode::Selection);
  ClickSlot(2);
  ASSERT_EQ(session.PointerAction, ActionPolygon);
  Move({309, 206});
  Move({309, 206});
  Press({509, 256});
  Release({509, 256});
  ASSERT_EQ(session.Polygon.PolygonCount, 1);
  EXPECT_EQ(session.Polygon.PolygonPoints[1], (TPolygonPoint{285, 105}));
  EXPECT_EQ(session.Polygon.PolygonPoints[2], (TPolygonPoint{285, 105}));
  Press({509, 256}, TPointerButton::Right);
  Release({509, 256}, TPointerButton::Right);
  EXPECT_EQ(session.PointerAction, ActionNone) << "the right button switches the tool off";
  EXPECT_TRUE(session.Polygon.PolygonIdle);
}

// Clicked corners land on the photo pixel under the pointer at 1:1 and zoomed out; a click near
// the first corner asks to close, and Yes fills the marking as one step.
TEST_F(PointerToolsTest, CornersLandUnderThePointerAndAClickAtTheFirstClosesThePolygon) {
  struct Case {
    int width, height;
    float scale;
    std::vector<TPanelPoint> clicks;
    std::vector<TPolygonPoint> corners;
  } cases[] = {
      {400, 300, 1.0f, {{309, 206}, {509, 256}, {359, 406}}, {{85, 55}, {285, 105}, {135, 255}}},
      {1694, 1202, 0.5f, {{309, 206}, {609, 266}, {429, 506}}, {{618, 412}, {1218, 532}, {858, 1012}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    OpenPhoto(c.width, c.height);
    ASSERT_FLOAT_EQ(session.View.ViewScale, c.scale);
    SwitchMode(TMode::Selection);
    ClickSlot(2);
    ASSERT_EQ(session.PointerAction, ActionPolygon);
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      SCOPED_TRACE(i);
      Move(c.clicks[i]);
      Press(c.clicks[i]);
      Release(c.clicks[i]);
      ASSERT_EQ(session.Polygon.PolygonCount, int(i) + 1);
      EXPECT_EQ(session.Polygon.PolygonPoints[i + 1], c.corners[i]);
      EXPECT_EQ(session.Polygon.PolygonPoints[i + 2], c.corners[i]) << "band ends at the pointer";
    }
    const size_t steps = session.History->Steps();
    env.questions.clear();
    const TPanelPoint first{c.clicks[0].x + 2, c.clicks[0].y + 1};
    Move(first);
    Press(first);
    Release(first);
    ASSERT_EQ(env.questions.size(), 1u);
    EXPECT_EQ(session.Polygon.PolygonCount, 0);
    EXPECT_TRUE(LayerHasCoverage(*session.SelectionLayer)) << "the closed polygon is marked";
    EXPECT_GT(session.History->Steps(), steps);
    Press(first, TPointerButton::Right);
    Release(first, TPointerButton::Right);
  }
}

// The middle button pans whatever tool is armed: the brush stamps nothing, the stroke's step is
// not opened, and a left drag during the pan still paints.
TEST_F(BrushStroke, TheMiddleButtonPansAndLeavesTheToolAlone) {
  SetBrush(8, 0.0f);
  ArmTool(false);
  ZoomOneToOne(session.View);
  UpdateCentre(session.View);
  const std::vector<uint8_t> before = Bytes(*session.PaintLayer);
  const size_t steps = session.History->Steps();
  const int scrollX = session.View.ScrollX, scrollY = session.View.ScrollY;
  Move({400, 300});
  Press({400, 300}, TPointerButton::Middle);
  TPointerEvent drag;
  drag.Kind = TPointerEventKind::Move;
  drag.MiddleHeld = true;
  drag.X = 370;
  drag.Y = 280;
  tools.Handle(session, env, drag);
  EXPECT_EQ(session.View.ScrollX, scrollX + 30) << "the picture follows the pointer";
  EXPECT_EQ(session.View.ScrollY, scrollY + 20);
  Release({370, 280}, TPointerButton::Middle);
  EXPECT_TRUE(Bytes(*session.PaintLayer) == before) << "nothing painted";
  EXPECT_EQ(session.History->Steps(), steps);
  EXPECT_EQ(session.PointerAction, ActionPaint);
  EXPECT_FALSE(session.View.MouseHeld);

  // Left held too: the move pans and paints.
  Press({370, 280}, TPointerButton::Middle);
  Press({370, 280});
  drag.LeftHeld = true;
  drag.X = 340;
  tools.Handle(session, env, drag);
  Release({340, 280});
  Release({340, 280}, TPointerButton::Middle);
  EXPECT_EQ(session.View.ScrollX, scrollX + 60);
  EXPECT_FALSE(Bytes(*session.PaintLayer) == before);
  EXPECT_EQ(session.History->Steps(), steps + 1);
}

TEST(PointerToolTable, EachActionHasItsRowAndCursor) {
  for (uint8_t action : {ActionNone, ActionRotate, ActionScale, ActionCorner, ActionDelete, ActionMirror,
                         ActionLight, ActionOpacity, ActionPan, ActionZoom, ActionPaint, ActionErase,
                         ActionPolygon, ActionTintOpacity, ActionPaintOpacity, ActionMove, ActionColor}) {
    const TPointerTool& tool = PointerTool(action);
    EXPECT_EQ(tool.Action, action);
    EXPECT_TRUE(tool.Press && tool.Move && tool.Release) << int(action);
  }
  EXPECT_EQ(PointerTool(200).Action, ActionNone) << "an unknown action acts as none";
  EXPECT_EQ(PointerCursor(ActionNone, false), 32);
  EXPECT_EQ(PointerCursor(ActionPolygon, false), 13);
  EXPECT_EQ(PointerCursor(ActionPolygon, true), 14);
  EXPECT_EQ(PointerCursor(ActionZoom, true), 9);
}

}  // namespace
