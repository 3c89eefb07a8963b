// The editor's modes and tool panel driven through its buttons: what each mode loads into the
// tool slots and sets, and what each slot's command does in the photo, marking, painting,
// tinting and finishing modes.

#include <QTest>
#include <cstring>
#include <initializer_list>

#include "Device.h"
#include "BrushSlider.h"
#include "EditorFixture.h"
#include "PickColor.h"
#include "EditSession.h"

namespace {

// Packs slot numbers into a bit mask in which slot n is bit n, so Slots({1, 2, 3}) is 2 + 4 + 8 =
// 14 and bit 0 stays unused. Sixteen bits hold numbers up to 15; the panel test goes up to 11.
constexpr uint16_t Slots(std::initializer_list<int> numbers) {
  uint16_t bits = 0;
  for (int s : numbers) bits |= uint16_t(1u << s);
  return bits;
}

// Expected values for the two pointers a mode may set. kUnchanged means the pointer must still
// hold what the test put there before the switch.
enum Target { kUnchanged, kSelection, kPaintArea, kTint };

// What one mode must leave behind after a switch. A category of -1 is a value the mode has to
// write, not a "left unchanged" mark as it is in alphaOnly.
struct ModeRow {
  const char* key;
  uint16_t pictured;  // slots with pictures of their own; the others show the blank pictures
  Target polygonTarget;
  Target colorTarget;  // kPaintArea stands for PaintColor, kTint for TintColor
  int alphaOnly;       // -1: left unchanged
  int category;
};

// Gives null for kUnchanged, so a caller has to handle that case itself before comparing, as the
// panel test does with its PaintLayer sentinel.
TTiledLayer* LayerOf(TEditSession& session, Target t) {
  switch (t) {
    case kSelection:
      return session.SelectionLayer.get();
    case kPaintArea:
      return session.PaintAreaLayer.get();
    case kTint:
      return session.TintLayer.get();
    default:
      return nullptr;
  }
}

}  // namespace

using ModesTest = EditorTest;

// For each row the test first puts the session and some buttons into a state the mode must not end
// with, then switches and compares everything with the row. Since each row starts from the mode of
// the row before it, the order of the rows decides which transitions are covered.
TEST_F(ModesTest, EachModeLoadsItsToolPanelAndState) {
  // Visits every mode, each from a different one, and ends where it started.
  const ModeRow rows[] = {
      {"ZAZNACZANIE", Slots({1, 2, 3, 4, 5}), kSelection, kUnchanged, 0, -1},
      {"LAKIEROWANIE", Slots({1, 2, 3, 4, 5, 6, 7, 8, 9}), kPaintArea, kPaintArea, 0, -1},
      {"NAKLEJKI", Slots({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), kUnchanged, kUnchanged, -1, 1},
      {"KONIEC", Slots({1, 2, 3, 4, 5}), kUnchanged, kUnchanged, -1, -1},
      {"PRZYCIEMNIANIE", Slots({1, 2, 3, 4, 5, 6, 7}), kTint, kTint, 1, -1},
      {"FELGI", Slots({1, 2, 3, 4, 5, 6, 7, 8, 11}), kUnchanged, kUnchanged, -1, 0},
      {"NAPISY", Slots({1, 2, 3, 4, 5, 6, 7, 8, 9, 11}), kUnchanged, kUnchanged, -1, 3},
      {"BREWKI", Slots({1, 2, 3, 4, 5, 6, 7, 8, 9, 11}), kUnchanged, kUnchanged, -1, 2},
      {"ZDJECIE", Slots({1, 2, 3, 4, 5}), kUnchanged, kUnchanged, -1, -1},
  };
  // Indexed by the slot number modulo 2: even slots show the first picture, odd slots the second.
  const QImage blank[2] = {LoadBitmapResource("RES_EDITMAIN_TOOL_0"),
                           LoadBitmapResource("RES_EDITMAIN_TOOL_1")};
  // Two null images compare equal, so without these checks missing resources could pass the
  // picture comparisons below.
  ASSERT_FALSE(blank[0].isNull());
  ASSERT_FALSE(blank[1].isNull());

  for (const ModeRow& row : rows) {
    const QString key = row.key;
    SCOPED_TRACE(row.key);
    // Something to release and drop, and sentinels for the state a mode leaves alone.
    Slot(3)->SetButtonState(true);
    E().Probe().ZoomToolButton->SetButtonState(true);
    E().Probe().HelpButton->SetButtonState(true);
    session.PointerAction = ActionZoom;
    session.Polygon.PolygonIdle = false;
    session.Polygon.PolygonCount = 3;
    // No row expects PaintLayer or DefaultElementColor, so finding them after the switch proves
    // that the mode left the pointers alone.
    session.PolygonTarget = session.PaintLayer.get();
    session.ColorTarget = &session.DefaultElementColor;
    // Starts as the opposite of what the row expects: false for alphaOnly 1, true for 0. A mode
    // that forgets to set the flag therefore fails. For -1 it starts true and must stay true.
    const bool alphaBefore = row.alphaOnly != 1;
    session.Polygon.PolygonAlphaOnly = alphaBefore;
    // No row has category 7, so every mode must write the category, including those that expect
    // -1.
    session.ElementCategory = 7;

    SwitchMode(key);

    EXPECT_EQ(ModeKeyOf(session), key);
    EXPECT_EQ(session.PointerAction, ActionNone);
    EXPECT_TRUE(session.Polygon.PolygonIdle);
    EXPECT_EQ(session.Polygon.PolygonCount, 0);
    for (TButtonImage* b : E().ImageButtons())
      EXPECT_FALSE(b->ButtonState()) << b->Caption().toStdString();
    EXPECT_EQ(session.PolygonTarget,
              row.polygonTarget == kUnchanged ? session.PaintLayer.get() : LayerOf(session, row.polygonTarget));
    EXPECT_EQ(session.ColorTarget, row.colorTarget == kUnchanged   ? &session.DefaultElementColor
                           : row.colorTarget == kPaintArea ? &session.PaintColor
                                                           : &session.TintColor);
    EXPECT_EQ(session.Polygon.PolygonAlphaOnly, row.alphaOnly == -1 ? alphaBefore : row.alphaOnly == 1);
    EXPECT_EQ(session.ElementCategory, row.category);

    for (TBrushSlider* slider : {E().Probe().SizeSlider, E().Probe().SoftnessSlider}) {
      EXPECT_EQ(!slider->isHidden(), key == "LAKIEROWANIE");
      EXPECT_EQ(slider->Knob()->isVisible(), key == "LAKIEROWANIE");
    }
    // ToolSlots counts from 0, so indexes 9 and 10 are the rows' slots 10 and 11. Only NAKLEJKI
    // pictures slot 10, and the four rows with a category of 0 or more are the ones that picture
    // slot 11.
    EXPECT_EQ(!E().Probe().ToolSlots[9]->isHidden(), key == "NAKLEJKI");
    EXPECT_EQ(!E().Probe().ToolSlots[10]->isHidden(), row.category >= 0);

    for (int n = 1; n <= 11; ++n) {
      SCOPED_TRACE(n);
      TButtonImage* b = Slot(n);
      // Resource names join the mode key and slot number without a separator: slot 10 of NAKLEJKI
      // gives RES_EDITMAIN_NAKLEJKI10_TOOLS_OFF.
      const QString base = "RES_EDITMAIN_" + key + QString::number(n) + "_TOOLS_";
      if (row.pictured & (1u << n)) {
        const QImage off = LoadBitmapResource(base + "OFF");
        ASSERT_FALSE(off.isNull());
        EXPECT_EQ(b->PictureOff, off);
        EXPECT_EQ(b->PictureHover, LoadBitmapResource(base + "HOVER"));
        // The header has no pressed picture: it shows its plain one.
        EXPECT_EQ(b->PictureOn, n == 1 ? off : LoadBitmapResource(base + "ON"));
      } else {
        EXPECT_EQ(b->PictureOff, blank[n % 2]);
        EXPECT_EQ(b->PictureHover, blank[n % 2]);
        EXPECT_EQ(b->PictureOn, blank[n % 2]);
      }
      // Every slot has a hint of its own: an empty one says what the mode offers instead of the
      // panel's general hint.
      const QString own = LangString("EDITMAIN_" + key + QString::number(n) + "_TOOLS");
      // An empty text would equal an empty tooltip, so the comparison after this one means
      // something only once the text is known to exist.
      EXPECT_FALSE(own.isEmpty());
      EXPECT_EQ(b->toolTip(), own);
      EXPECT_NE(b->toolTip(), LangString("EDITMAIN_TOOLS"));
    }
    if (key == "NAKLEJKI") {
      EXPECT_EQ(Slot(10)->PictureOff.size(), QSize(142, 29));
    }
  }

  // The current mode's own button reloads nothing but still releases the tools.
  Slot(4)->SetButtonState(true);
  // The last row left the editor in ZDJECIE, which is what makes the next click one on the current
  // mode. Another row at the end of the table would turn it into a real switch.
  session.PointerAction = ActionPan;
  SwitchMode("ZDJECIE");
  EXPECT_EQ(ModeKeyOf(session), "ZDJECIE");
  EXPECT_FALSE(Slot(4)->ButtonState());
  EXPECT_EQ(session.PointerAction, ActionNone);
}

// Leaving ZAZNACZANIE sets the photo's alpha to 255 minus the selection's coverage; entering it,
// or clicking it again, changes nothing. The test marks one pixel and follows its alpha through
// both kinds of switch.
TEST_F(ModesTest, OnlyLeavingTheSelectionModeInvertsThePhotosAlpha) {
  const int tile = 0;                                     // (100, 100) lies in tile column 0, row 0
  SetPixelValue(*session.SelectionLayer, 100, 100, 0xC8C8C8C8u);  // coverage 200

  SwitchMode("LAKIEROWANIE");
  SwitchMode("ZAZNACZANIE");
  EXPECT_EQ(Alpha(*session.PhotoLayer, 100, 100), 255) << "only leaving the selection mode inverts";
  SwitchMode("ZAZNACZANIE");
  EXPECT_EQ(Alpha(*session.PhotoLayer, 100, 100), 255) << "the same mode is not left";
  EXPECT_TRUE(session.PhotoLayer->Opaque[tile]);

  // The marked pixel gets 255 - 200 = 55. Its neighbour has coverage 0 and keeps 255.
  SwitchMode("LAKIEROWANIE");
  EXPECT_EQ(Alpha(*session.PhotoLayer, 100, 100), 55);
  EXPECT_EQ(Alpha(*session.PhotoLayer, 101, 100), 255);
  EXPECT_FALSE(session.PhotoLayer->Opaque[tile]) << "the tile was not uploaded";

  // The selection is emptied outside its own mode, so the photo must keep the old 55 through the
  // four switches that follow.
  SetPixelValue(*session.SelectionLayer, 100, 100, 0);
  for (const char* mode : {"PRZYCIEMNIANIE", "NAKLEJKI", "KONIEC", "ZDJECIE"}) {
    SwitchMode(mode);
    EXPECT_EQ(Alpha(*session.PhotoLayer, 100, 100), 55) << mode;
  }
  // The alpha is worked out afresh from the selection, now 0, which gives 255. Inverting the
  // photo's own alpha instead would give 255 - 55 = 200.
  SwitchMode("ZAZNACZANIE");
  SwitchMode("ZDJECIE");
  EXPECT_EQ(Alpha(*session.PhotoLayer, 100, 100), 255);
}

// A photo size of 0 stands for no photo. A refused mode button keeps the current mode and its tool
// panel, yet still drops the polygon and sets the state of its own mode.
TEST_F(ModesTest, WithoutAPhotoOnlyThePhotoModeSwitches) {
  // Starting outside ZDJECIE makes the final switch to it a real change of mode.
  SwitchMode("PRZYCIEMNIANIE");
  session.View.PhotoWidth = session.View.PhotoHeight = 0;
  for (const char* mode :
       {"ZAZNACZANIE", "LAKIEROWANIE", "NAKLEJKI", "NAPISY", "FELGI", "BREWKI", "KONIEC"}) {
    session.Polygon.PolygonIdle = false;
    session.Polygon.PolygonCount = 2;
    Slot(2)->SetButtonState(true);
    SwitchMode(mode);
    EXPECT_EQ(ModeKeyOf(session), "PRZYCIEMNIANIE") << mode;
    EXPECT_TRUE(session.Polygon.PolygonIdle) << mode;
    EXPECT_EQ(Slot(2)->ButtonState(), true) << "the tool panel stays as it was: " << mode;
  }
  // The state of the button's mode is set all the same.
  session.PolygonTarget = session.SelectionLayer.get();
  // All three values differ from what LAKIEROWANIE sets, so the checks below can pass only if the
  // refused click wrote them.
  session.ColorTarget = &session.TintColor;
  session.Polygon.PolygonAlphaOnly = true;
  SwitchMode("LAKIEROWANIE");
  EXPECT_EQ(session.PolygonTarget, session.PaintAreaLayer.get());
  EXPECT_EQ(session.ColorTarget, &session.PaintColor);
  EXPECT_FALSE(session.Polygon.PolygonAlphaOnly);

  SwitchMode("ZDJECIE");
  EXPECT_EQ(ModeKeyOf(session), "ZDJECIE");
  // The size comes back only after the switch above, which has thus been made without a photo.
  session.View.PhotoWidth = 1280;
  session.View.PhotoHeight = 960;
}

namespace {

// What a click does to the polygon in progress. kKept leaves it as it was; kDropped makes it idle
// with no corners but leaves its mask bytes; kCleared also zeroes the mask. kAdding and kRemoving
// keep the corners and set PolygonSubtract to false or true.
enum Poly { kKept, kDropped, kCleared, kAdding, kRemoving };
// Bit flags, so one row can name several layers: kArea | kPaint is 6.
enum Layers { kNone = 0, kSel = 1, kArea = 2, kPaint = 4, kTintCover = 8 };

// One click and its expected result. The defaults fit a click that leaves painting limited to the
// area, opens no colour chooser and does not mirror the picture.
struct SlotRow {
  const char* mode;
  int slot;
  uint8_t action;
  bool latched;  // the clicked button stays pressed
  Poly polygon;  // a polygon with two corners was in progress
  int cleared;   // layers that lost their work
  bool limitAfter = true;
  bool picker = false;
  bool mirrors = false;
};

// The alpha byte is 0, so this is also the pixel expected from a cleared tint layer: the colour
// stays and only the cover goes.
constexpr uint32_t kTintRgb = 0x00123456u;
constexpr int kMx = 50, kMy = 50;  // where each layer holds some work

}  // namespace

// Every row rebuilds the same starting state, with work on four layers, a polygon of two corners
// and another tool latched, then clicks one slot and checks what changed. Rows must not depend on
// each other, hence the full setup before each click and the tidying at the end of the loop.
TEST_F(ModesTest, ToolSlotCommandsPerMode) {
  // Rows with ActionNone and a latched button are slots the mode shows blank pictures for: the
  // click starts no tool, but the button stays down and the polygon is dropped.
  const SlotRow rows[] = {
      {"ZDJECIE", 2, ActionNone, false, kKept, kNone},
      {"ZDJECIE", 3, ActionNone, false, kKept, kNone, true, false, true},
      {"ZDJECIE", 4, ActionNone, false, kKept, kNone},
      {"ZDJECIE", 5, ActionNone, false, kKept, kNone},
      {"ZDJECIE", 6, ActionNone, true, kDropped, kNone},
      {"ZDJECIE", 9, ActionNone, true, kDropped, kNone},
      {"ZDJECIE", 10, ActionNone, true, kDropped, kNone},

      {"ZAZNACZANIE", 2, ActionPolygon, true, kAdding, kSel},
      {"ZAZNACZANIE", 3, ActionPolygon, true, kAdding, kNone},
      {"ZAZNACZANIE", 4, ActionNone, false, kCleared, kSel},
      {"ZAZNACZANIE", 5, ActionPolygon, true, kRemoving, kNone},
      {"ZAZNACZANIE", 6, ActionNone, true, kDropped, kNone},
      {"ZAZNACZANIE", 8, ActionNone, true, kDropped, kNone},

      {"LAKIEROWANIE", 2, ActionPolygon, true, kAdding, kArea},
      {"LAKIEROWANIE", 3, ActionPolygon, true, kAdding, kNone},
      {"LAKIEROWANIE", 4, ActionPaint, true, kKept, kNone},
      {"LAKIEROWANIE", 5, ActionPolygon, true, kRemoving, kNone},
      {"LAKIEROWANIE", 6, ActionPaintOpacity, true, kDropped, kNone},
      {"LAKIEROWANIE", 7, ActionNone, false, kDropped, kNone, true, true},
      {"LAKIEROWANIE", 8, ActionNone, false, kCleared, kArea | kPaint, false},
      {"LAKIEROWANIE", 9, ActionErase, true, kDropped, kNone},
      {"LAKIEROWANIE", 10, ActionNone, true, kDropped, kNone},

      {"PRZYCIEMNIANIE", 2, ActionPolygon, true, kAdding, kTintCover},
      {"PRZYCIEMNIANIE", 3, ActionPolygon, true, kAdding, kNone},
      {"PRZYCIEMNIANIE", 4, ActionNone, false, kKept, kNone, true, true},
      {"PRZYCIEMNIANIE", 5, ActionPolygon, true, kRemoving, kNone},
      {"PRZYCIEMNIANIE", 6, ActionNone, false, kCleared, kTintCover},
      {"PRZYCIEMNIANIE", 7, ActionTintOpacity, true, kDropped, kNone},
      {"PRZYCIEMNIANIE", 8, ActionNone, true, kDropped, kNone},

      {"KONIEC", 2, ActionNone, false, kKept, kNone},
      {"KONIEC", 3, ActionNone, false, kKept, kNone},
      {"KONIEC", 4, ActionNone, false, kKept, kNone},
      {"KONIEC", 5, ActionNone, false, kKept, kNone},
      {"KONIEC", 7, ActionNone, true, kDropped, kNone},
  };
  for (const SlotRow& row : rows) {
    SCOPED_TRACE(std::string(row.mode) + " slot " + std::to_string(row.slot));
    SwitchMode(row.mode);
    // Set anew for each row because the rows that open the chooser overwrite this colour further
    // down.
    session.TintColor.Color = kTintRgb;
    SetPixelValue(*session.SelectionLayer, kMx, kMy, 0xFFFFFFFFu);
    SetPixelValue(*session.PaintAreaLayer, kMx, kMy, 0xFFFFFFFFu);
    SetPixelValue(*session.PaintLayer, kMx, kMy, 0xFF0000FFu);
    SetPixelValue(*session.TintLayer, kMx, kMy, 0xFF000000u | kTintRgb);
    session.Polygon.PaintLimitedToArea = true;
    session.Polygon.PolygonIdle = false;
    session.Polygon.PolygonCount = 2;
    // Starts as the opposite of what an adding or removing row expects, so the click itself has to
    // set it.
    session.Polygon.PolygonSubtract = row.polygon != kRemoving;
    // One byte of the mask serves as a witness: it becomes 0 only where the whole polygon is
    // cleared.
    session.Polygon.PolygonMask[1000] = 255;
    session.PointerAction = ActionPolygon;
    E().Probe().MoveToolButton->SetButtonState(true);  // another latched tool

    Click(Slot(row.slot));

    EXPECT_EQ(session.PointerAction, row.action);
    EXPECT_EQ(Slot(row.slot)->ButtonState(), row.latched);
    EXPECT_FALSE(E().Probe().MoveToolButton->ButtonState());
    const bool on = row.polygon == kKept || row.polygon == kAdding || row.polygon == kRemoving;
    EXPECT_EQ(session.Polygon.PolygonIdle, !on);
    EXPECT_EQ(session.Polygon.PolygonCount, on ? 2 : 0);
    EXPECT_EQ(session.Polygon.PolygonMask[1000], row.polygon == kCleared ? 0 : 255);
    if (row.polygon == kAdding || row.polygon == kRemoving) {
      EXPECT_EQ(session.Polygon.PolygonSubtract, row.polygon == kRemoving);
    }
    EXPECT_EQ(session.Polygon.PaintLimitedToArea, row.limitAfter);

    // Mirroring moves column x to width - 1 - x, so with a width of 1280 the work at column 50 is
    // looked for at 1229.
    const int x = row.mirrors ? session.View.PhotoWidth - 1 - kMx : kMx;
    EXPECT_EQ(PixelValue(*session.SelectionLayer, x, kMy), row.cleared & kSel ? 0 : 0xFFFFFFFFu);
    EXPECT_EQ(PixelValue(*session.PaintAreaLayer, x, kMy), row.cleared & kArea ? 0 : 0xFFFFFFFFu);
    EXPECT_EQ(PixelValue(*session.PaintLayer, x, kMy), row.cleared & kPaint ? 0 : 0xFF0000FFu);
    EXPECT_EQ(PixelValue(*session.TintLayer, x, kMy),
              row.cleared & kTintCover ? kTintRgb : 0xFF000000u | kTintRgb);
    if (row.mirrors) {
      // The old column now holds what lay at its mirror image, which was empty.
      EXPECT_EQ(PixelValue(*session.SelectionLayer, kMx, kMy), 0u);
    }

    EXPECT_EQ(Program().ColorChooser->isVisible(), row.picker);
    EXPECT_EQ(E().isEnabled(), !row.picker);
    if (row.picker) {
      // Only two rows open the chooser, slot 7 of LAKIEROWANIE and slot 4 of PRZYCIEMNIANIE, so
      // the slot number alone tells which colour it edits.
      EXPECT_EQ(session.ColorTarget, row.slot == 7 ? &session.PaintColor : &session.TintColor);
      // Closing the chooser gives the window tint the colour now in its record.
      session.TintColor.Color = 0x00654321u;
      Click(Program().ColorChooser->CancelButton);
      EXPECT_TRUE(E().isEnabled());
      EXPECT_FALSE(Program().ColorChooser->isVisible());
      // Even CANCEL recolours the tint when the chooser was opened for it: the cover 0xFF stays
      // and 123456 becomes 654321. Opened for the paint colour, it leaves the tint layer alone
      // although the record has changed.
      EXPECT_EQ(PixelValue(*session.TintLayer, kMx, kMy),
                row.slot == 4 ? 0xFF654321u : 0xFF000000u | kTintRgb);
    }
    // Turns the layers back, or the following rows would start with this row's work left in the
    // far column.
    if (row.mirrors) E().MirrorPicture();
    // Leaving ZAZNACZANIE with this pixel fully covered would set the photo's alpha there to 0.
    SetPixelValue(*session.SelectionLayer, kMx, kMy, 0);
  }
}

// The first click on slot 2 empties the selection layer and starts a polygon; a click while the
// slot is latched only puts the tool down.
TEST_F(ModesTest, SecondClickOnNewSelectionSwitchesThePolygonOff) {
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));
  ASSERT_EQ(session.PointerAction, ActionPolygon);
  ClickCorner({200, 200});
  ClickCorner({400, 200});
  ASSERT_EQ(session.Polygon.PolygonCount, 2);
  // Written after the first click, since that one would have wiped it.
  SetPixelValue(*session.SelectionLayer, 300, 300, 0xFFFFFFFFu);

  Click(Slot(2));
  EXPECT_FALSE(Slot(2)->ButtonState());
  EXPECT_EQ(session.PointerAction, ActionNone);
  EXPECT_TRUE(session.Polygon.PolygonIdle);
  EXPECT_EQ(session.Polygon.PolygonCount, 0);
  EXPECT_EQ(PixelValue(*session.SelectionLayer, 300, 300), 0xFFFFFFFFu) << "the layer is not touched";
}

// A vertical drag of 400 pixels covers the whole range from 0 to 1, and the value is clamped at
// each move, not just at the end. Paint starts at 1.0: up 40 stays at 1.0, down 200 gives 0.5,
// down 400 stops at 0, up 100 gives 0.25. Tint starts at 0.7 and goes through 0.8, 0.3, 0 and
// 0.25.
TEST_F(ModesTest, OpacityDragsFollowThePointerAndClamp) {
  struct Row {
    const char* mode;
    int slot;
    float* opacity;
    float expected[4];  // after dragging up 40, down 200, down 400, up 100 pixels
  };
  const Row rows[] = {{"LAKIEROWANIE", 6, &session.PaintOpacity, {1.0f, 0.5f, 0.0f, 0.25f}},
                      {"PRZYCIEMNIANIE", 7, &session.TintOpacity, {0.8f, 0.3f, 0.0f, 0.25f}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    SwitchMode(row.mode);
    Click(Slot(row.slot));
    QPoint p(400, 300);
    Move(p);
    Move(p + QPoint(0, 10));  // without a button held nothing changes
    EXPECT_FLOAT_EQ(*row.opacity, row.mode == std::string("LAKIEROWANIE") ? 1.0f : 0.7f);
    // Brings p to where the pointer already is, so the press adds no movement of its own.
    p += QPoint(0, 10);
    Press(p);
    const int steps[4] = {-40, 200, 400, -100};
    for (int i = 0; i < 4; ++i) {
      // The sideways 7 pixels must have no effect on the opacity.
      p += QPoint(7, steps[i]);
      Move(p);
      EXPECT_NEAR(*row.opacity, row.expected[i], 1e-5) << "step " << i;
    }
    Release(p);
  }
}

TEST_F(ModesTest, MirroringTwiceRestoresLayersAndElements) {
  const int w = session.View.PhotoWidth, h = session.View.PhotoHeight;
  TTiledLayer* layers[5] = {session.PhotoLayer.get(), session.SelectionLayer.get(), session.TintLayer.get(),
                                  session.PaintAreaLayer.get(), session.PaintLayer.get()};
  // Each layer gets its own column and value, so a layer mirrored into another one, or left out,
  // would show.
  for (int i = 0; i < 5; ++i) SetPixelValue(*layers[i], 10 + i, 20, 0x80402010u + i);
  // Copies the photo's area of all five layers row by row. Pixel(w, y) is used only as the end of
  // row y, which relies on the pixels of a row lying next to each other in memory.
  auto snapshot = [&] {
    std::vector<uint8_t> all;
    for (TTiledLayer* l : layers)
      for (int y = 0; y < h; ++y) all.insert(all.end(), l->Pixel(0, y), l->Pixel(w, y));
    return all;
  };
  const std::vector<uint8_t> before = snapshot();
  // A sticker and an inscription, both as the quads the element tools leave.
  auto quad = [](float left, float right) {
    // Corners run (left, 100), (right, 100), (right, 150), (left, 150); the integer division k / 2
    // gives 0, 0, 1, 1 for the rows.
    QuadCorners q{};
    const float xs[4] = {left, right, right, left};
    for (int k = 0; k < 4; ++k) {
      q.c[k].x = xs[k];
      q.c[k].y = 100.0f + 50 * (k / 2);
    }
    return q;
  };
  session.Elements.assign(2, TPlacedElement{});
  session.Elements[0].Present = session.Elements[1].Present = 1;
  // The categories are those the modes set: 1 for NAKLEJKI, 3 for NAPISY.
  session.Elements[0].Category = 1;
  session.Elements[1].Category = 3;
  session.Elements[0].Corners = session.Elements[1].Corners = quad(100, 300);
  session.LastElementIndex = 1;

  Click(Slot(3));
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(PixelValue(*layers[i], w - 1 - (10 + i), 20), 0x80402010u + i) << "layer " << i;
  // Corners are positions, not pixel indexes, so x becomes w - x without the extra 1. With w =
  // 1280 the sticker's first corner goes from 100 to 1180. The inscription covers the same
  // mirrored span, but its corners are reordered so that the first is still the left one, at 980.
  EXPECT_FLOAT_EQ(session.Elements[0].Corners.c[0].x, w - 100.0f);  // the picture turns over
  EXPECT_FLOAT_EQ(session.Elements[0].Corners.c[1].x, w - 300.0f);
  EXPECT_FLOAT_EQ(session.Elements[1].Corners.c[0].x, w - 300.0f);  // the text still reads left to right
  EXPECT_FLOAT_EQ(session.Elements[1].Corners.c[1].x, w - 100.0f);
  EXPECT_FALSE(Slot(3)->ButtonState());

  Click(Slot(3));
  // The second mirroring must bring back every byte of the five layers, and below it each corner's
  // x of both elements.
  EXPECT_TRUE(snapshot() == before);
  for (const TPlacedElement& e : session.Elements)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(e.Corners.c[k].x, quad(100, 300).c[k].x);
  // The list and the index change together: with no elements the last index is -1.
  session.Elements.clear();
  session.LastElementIndex = -1;
}
