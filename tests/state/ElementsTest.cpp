// Placed elements without OpenGL: which element the pointer takes, and what each mouse tool does
// to it, on small hand-checked shapes.

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "Elements.h"
#include "PointerTools.h"
#include "EditSession.h"

namespace {

// A rectangle as created: C0 left-bottom, C1 right-bottom, C2 right-top, C3 left-top.
TPlacedElement Rect(float left, float top, float right, float bottom, int category = 1) {
  // Photo y grows downwards while the texture's t grows upwards, so the bottom corners carry t = 0
  // and the top ones t = 1.
  TPlacedElement e;
  // Without this the hit test would skip the record.
  e.Present = 1;
  e.Category = category;
  e.Corners.c[0] = {left, bottom, 0, 0};
  e.Corners.c[1] = {right, bottom, 1, 0};
  e.Corners.c[2] = {right, top, 1, 1};
  e.Corners.c[3] = {left, top, 0, 1};
  return e;
}

// Compares positions only, not texture coordinates, and needs four pairs in xy. Tolerance 0
// demands exact equality, which works where the expected numbers are exact in a float.
void ExpectCorners(const QuadCorners& q, std::vector<std::pair<float, float>> xy, float tolerance) {
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(q.c[k].x, xy[k].first, tolerance) << "C" << k;
    EXPECT_NEAR(q.c[k].y, xy[k].second, tolerance) << "C" << k;
  }
}

// Exact comparison that includes the texture coordinates, for shapes that must come back without
// any rounding left over.
bool Same(const QuadCorners& a, const QuadCorners& b) {
  for (int k = 0; k < 4; ++k)
    if (a.c[k].x != b.c[k].x || a.c[k].y != b.c[k].y || a.c[k].s != b.c[k].s ||
        a.c[k].t != b.c[k].t)
      return false;
  return true;
}

// Half zoom, the photo drawn 10 right and 20 down from the panel's corner, no scrolling: photo
// point (x, y) is on the panel at (x / 2 + 10, y / 2 + 20).
TViewState HalfView(int panelX, int panelY) {
  // For example, photo point (250, 250) is found at panel point (135, 145).
  TViewState v;
  v.ViewScale = 0.5f;
  v.CentreX = 10;
  v.CentreY = 20;
  v.PanelMouseX = panelX;
  v.PanelMouseY = panelY;
  return v;
}

// Every test gets a new session with an empty element list and the half zoom view. The tests set
// the active element and the tool by hand, then call the press and the drag as the mouse would.
class ElementToolsTest : public ::testing::Test {
 protected:
  void SetUp() override { session.View = HalfView(0, 0); }
  // AppendElement returns the new record by reference, and the given element is assigned over it.
  void Add(const TPlacedElement& e) { AppendElement(session) = e; }
  // The pointer on a photo point (integral panel position at half zoom: even coordinates).
  void PointAt(float x, float y) {
    // The conversion cuts off fractions: an odd x such as 151 gives 85.5, hence 85, which is photo
    // x 150 again.
    session.View.PanelMouseX = int(x / 2 + 10);
    session.View.PanelMouseY = int(y / 2 + 20);
  }

  TEditSession session;
};

}  // namespace

TEST(ElementHitTest, FirstElementUnderThePointerOfTheCategoryWins) {
  // The two squares share only the area from 200 to 300 on both axes.
  const TPlacedElement a = Rect(100, 100, 300, 300), b = Rect(200, 200, 400, 400);
  TPlacedElement hidden = Rect(100, 100, 300, 300);
  hidden.Present = 0;
  struct Case {
    const char* what;
    std::vector<TPlacedElement> list;
    // Index of the last record to look at, not a count.
    int last;
    int category;
    int panelX, panelY;  // photo (x, y) is at (x / 2 + 10, y / 2 + 20)
    // -1 means that no element is held; any other value must survive the call.
    int activeBefore;
    int expected;
  };
  // Panel (135, 145) is photo (250, 250), inside both squares; (185, 195) is (350, 350), inside
  // the second only. One panel pixel is two photo pixels, so moving from 60 to 61 goes from the
  // edge at x = 100 to 102.
  const Case cases[] = {
      {"overlap: the one added first, though drawn below", {a, b}, 1, 1, 135, 145, -1, 0},
      {"only the second there", {a, b}, 1, 1, 185, 195, -1, 1},
      {"outside both", {a, b}, 1, 1, 240, 260, -1, -1},
      {"rim of another category under the pointer", {Rect(100, 100, 300, 300, 0), b}, 1, 1, 135,
       145, -1, 1},
      {"no element of the category there", {Rect(100, 100, 300, 300, 0)}, 0, 2, 110, 120, -1, -1},
      {"a record not present is skipped", {hidden, b}, 1, 1, 135, 145, -1, 1},
      {"records after the last index are skipped", {a, b}, 0, 1, 185, 195, -1, -1},
      {"on the left edge's line counts as outside", {a}, 0, 1, 60, 120, -1, -1},
      {"just inside the left edge", {a}, 0, 1, 61, 120, -1, 0},
      {"an element held by a drag stays", {a, b}, 1, 1, 135, 145, 1, 1},
  };
  for (const Case& c : cases) {
    // The corner has to remain 0 in all these cases, as the search by corner handles is switched
    // off.
    int active = c.activeBefore, corner = 0;
    ChooseActiveElement(c.list, c.last, c.category, false, HalfView(c.panelX, c.panelY), active,
                        corner);
    EXPECT_EQ(active, c.expected) << c.what;
    EXPECT_EQ(corner, 0) << c.what;
  }
}

TEST(ElementHitTest, CornerHandleCaughtBelowSquaredDistanceSeventy) {
  // Element 0's C2 (300, 100) and element 1's C3 (300, 100) share the panel point (160, 70).
  const std::vector<TPlacedElement> shared = {Rect(100, 100, 300, 300), Rect(300, 100, 500, 300)};
  // A narrow element whose C0 and C1 lie at (60, 170) and (64, 170).
  const std::vector<TPlacedElement> narrow = {Rect(100, 50, 108, 300)};
  struct Case {
    const std::vector<TPlacedElement>* list;
    int panelX, panelY;
    // Corners are numbered from 1 here, so 3 stands for C2, and 0 means that none was caught.
    int element, corner;
  };
  // The distance is taken in panel pixels, so the zoom does not change the reach: 8 across gives
  // 64 and is caught, 6 across and 6 down gives 72 and is not.
  const Case cases[] = {
      {&shared, 160, 70, 0, 3},   // on it: the first element in list order
      {&shared, 168, 70, 0, 3},   // 64
      {&shared, 165, 76, 0, 3},   // 61
      {&shared, 166, 76, -1, 0},  // 72
      {&shared, 160, 79, -1, 0},  // 81
      {&narrow, 62, 170, 0, 1},   // both within reach: C0 comes first
  };
  for (const Case& c : cases) {
    int active = -1, corner = 0;
    // With corner handles asked for, a pointer that is near no corner leaves both results empty,
    // -1 and 0.
    ChooseActiveElement(*c.list, int(c.list->size()) - 1, 1, true,
                        HalfView(c.panelX, c.panelY), active, corner);
    EXPECT_EQ(active, c.element) << c.panelX << "," << c.panelY;
    EXPECT_EQ(corner, c.corner) << c.panelX << "," << c.panelY;
  }
}

TEST(ElementGeometry, OpacityDragStaysWithinFiftyAndFullyOpaque) {
  struct Case {
    uint8_t start;
    float dy;
    uint8_t expected;
  };
  // Dragging down lowers the opacity by dy and dragging up raises it, held between 50 and 255.
  // Halves come out as the lower number: 60 + 20.5 gives 80, and 51 - 0.5 gives 50.
  const Case cases[] = {{255, -10, 255}, {100, 30, 70},  {100, 60, 50},  {50, 1, 50},
                        {60, -20.5f, 80}, {200, -55, 255}, {51, 0.5f, 50}, {255, 205, 50}};
  for (const Case& c : cases)
    EXPECT_EQ(DraggedOpacity(c.start, c.dy), c.expected) << int(c.start) << " " << c.dy;
}

TEST(ElementGeometry, StretchCollapsesAtMinusHundredAndFlipsBeyond) {
  struct Case {
    float dx, dy;
    std::vector<std::pair<float, float>> corners;
  };
  // The square 100 ... 200 on both axes, centre (150, 150).
  const Case cases[] = {
      {-100, 0, {{150, 200}, {150, 200}, {150, 100}, {150, 100}}},  // no width left
      {-200, 0, {{200, 200}, {100, 200}, {100, 100}, {200, 100}}},  // mirrored
      {50, 0, {{75, 200}, {225, 200}, {225, 100}, {75, 100}}},      // wider
      {0, -100, {{100, 250}, {200, 250}, {200, 50}, {100, 50}}},    // up: taller
      {0, 50, {{100, 175}, {200, 175}, {200, 125}, {100, 125}}},    // down: lower
  };
  for (const Case& c : cases) {
    QuadCorners q = Rect(100, 100, 200, 200).Corners;
    // On this square of side 100, dx is added to the width and dy taken off the height, half on
    // each side of the centre. A dx of 50 makes it 150 wide, from 75 to 225; a dx of -200 makes
    // the width -100, which swaps left and right.
    ScaleCorners(q, c.dx, c.dy);
    ExpectCorners(q, c.corners, 0);
  }
}

TEST(ElementGeometry, MirrorTwiceRestoresTheCorners) {
  QuadCorners q;
  // The corners are uneven so that the mean of the four x values, 851.5 / 4, differs from the
  // middle of the outer edges, 215.375.
  q.c[0] = {100.25f, 310.5f, 0.1f, 0.2f};
  q.c[1] = {340.75f, 300, 0.9f, 0.2f};
  q.c[2] = {320.5f, 120.25f, 0.9f, 0.8f};
  q.c[3] = {90, 140, 0.1f, 0.8f};
  // Centre x = 212.875.
  const QuadCorners once = MirroredCorners(q);
  // Each x becomes 425.75 - x, twice the centre minus x: 100.25 goes to 325.5. Multiples of a
  // quarter are exact in a float, so no tolerance is needed.
  ExpectCorners(once, {{325.5f, 310.5f}, {85, 300}, {105.25f, 120.25f}, {335.75f, 140}}, 0);
  EXPECT_EQ(once.c[1].s, 0.9f) << "texture coordinates stay";
  EXPECT_TRUE(Same(MirroredCorners(once), q));
}

TEST_F(ElementToolsTest, TurningAQuarterAndBackRestoresTheGrabbedShape) {
  Add(Rect(100, 100, 200, 200));  // centre (150, 150)
  const QuadCorners start = session.Elements[0].Corners;
  session.ActiveElement = 0;
  session.PointerAction = ActionRotate;
  PointAt(150, 60);  // straight above the centre
  // The press has to come before the drags: it fixes the shape and the pointer position that the
  // turning starts from.
  ElementPress(session);
  ASSERT_TRUE(session.View.MouseHeld);
  PointAt(240, 150);  // right of the centre: a quarter turn clockwise on screen
  // The deltas are zero because turning goes by where the pointer stands around the centre, not by
  // how far it has moved.
  ElementDrag(session, 0, 0, false);
  // C0 goes from the left bottom to the left top. The small tolerance covers the rounding of sine
  // and cosine.
  ExpectCorners(session.Elements[0].Corners, {{100, 100}, {100, 200}, {200, 200}, {200, 100}}, 1e-3f);
  PointAt(150, 240);  // below: half a turn
  ElementDrag(session, 0, 0, false);
  ExpectCorners(session.Elements[0].Corners, {{200, 100}, {100, 100}, {100, 200}, {200, 200}}, 1e-3f);
  PointAt(150, 60);
  ElementDrag(session, 0, 0, false);
  // Exact equality holds because each drag turns the shape as it was grabbed; turning the previous
  // result again would pile up rounding errors.
  EXPECT_TRUE(Same(session.Elements[0].Corners, start));
}

TEST_F(ElementToolsTest, DeletingRemovesTheActiveRecordAndKeepsTheOrder) {
  struct Case {
    int deleted;
    std::vector<float> leftsAfter;
  };
  for (const Case& c : {Case{0, {20, 40}}, Case{1, {0, 40}}, Case{2, {0, 20}}}) {
    // The list is emptied for each case, as the session is shared by the whole loop.
    ClearElements(session);
    for (float left : {0.f, 20.f, 40.f}) Add(Rect(left, 0, left + 10, 10));
    session.ActiveElement = c.deleted;
    session.PointerAction = ActionDelete;
    // Deleting is finished with the press, so no drag may follow and the mouse is not held.
    EXPECT_FALSE(ElementPress(session));
    EXPECT_FALSE(session.View.MouseHeld);
    // Two of the three records are left, and the index of the last one is 1.
    EXPECT_EQ(session.LastElementIndex, 1);
    // The old index would now name the following element, or none at all, so it must be given up.
    EXPECT_EQ(session.ActiveElement, -1);
    for (int i = 0; i <= session.LastElementIndex; ++i)
      EXPECT_EQ(session.Elements[i].Corners.c[0].x, c.leftsAfter[i]) << "delete " << c.deleted;
    // A new element takes the freed place.
    AppendElement(session) = Rect(90, 0, 100, 10);
    EXPECT_EQ(session.LastElementIndex, 2);
    // The deleted record does not linger as a spare: two remaining plus one new make three.
    EXPECT_EQ(session.Elements.size(), 3u);
    EXPECT_EQ(session.Elements[2].Corners.c[0].x, 90);
  }
  ClearElements(session);
  Add(Rect(0, 0, 10, 10));
  session.ActiveElement = 0;
  // The tool is still ActionDelete from the loop above.
  ElementPress(session);
  EXPECT_EQ(session.LastElementIndex, -1) << "the list may become empty";
}

TEST_F(ElementToolsTest, DragToolsChangeOnlyTheActiveElement) {
  struct Case {
    const char* what;
    uint8_t action;
    int corner;
    float dx, dy;
    bool right;
    std::vector<std::pair<float, float>> corners;
    uint8_t opacity;
  };
  // Element 1 is the square 100 ... 200 at half zoom: panel pixels count double.
  const Case cases[] = {
      {"move", ActionMove, 0, 10, -5, false, {{120, 190}, {220, 190}, {220, 90}, {120, 90}}, 255},
      {"right button held", ActionMove, 0, 10, -5, true,
       {{100, 200}, {200, 200}, {200, 100}, {100, 100}}, 255},
      {"corner C2", ActionCorner, 3, 4, 6, false, {{100, 200}, {200, 200}, {208, 112}, {100, 100}},
       255},
      {"no corner caught", ActionCorner, 0, 4, 6, false,
       {{100, 200}, {200, 200}, {200, 100}, {100, 100}}, 255},
      {"opacity down", ActionOpacity, 0, 3, 100, false,
       {{100, 200}, {200, 200}, {200, 100}, {100, 100}}, 155},
      {"opacity with the right button", ActionOpacity, 0, 0, 100, true,
       {{100, 200}, {200, 200}, {200, 100}, {100, 100}}, 255},
  };
  for (const Case& c : cases) {
    ClearElements(session);
    Add(Rect(0, 0, 10, 10));
    Add(Rect(100, 100, 200, 200));
    PointAt(150, 150);
    session.ActiveElement = 1;
    // Set directly, in place of a hit test that would have caught the corner.
    session.ActiveCorner = c.corner;
    session.PointerAction = c.action;
    // Needed before the drag, since it takes hold of the element that the drag then changes.
    ElementPress(session);
    // Positions follow the zoom: a move of (10, -5) on the panel shifts the corners by (20, -10),
    // and (4, 6) takes C2 to (208, 112). Opacity uses panel pixels as they are, so 100 down gives
    // 255 - 100 = 155.
    ElementDrag(session, c.dx, c.dy, c.right);
    SCOPED_TRACE(c.what);
    ExpectCorners(session.Elements[1].Corners, c.corners, 0);
    EXPECT_EQ(session.Elements[1].Opacity, c.opacity);
    // The other element must stay where it was, whichever tool is used.
    ExpectCorners(session.Elements[0].Corners, {{0, 10}, {10, 10}, {10, 0}, {0, 0}}, 0);
  }
}

TEST_F(ElementToolsTest, MovingAtTheViewsEdgeScrollsAndTheElementFollows) {
  session.View.ScrollBarX.SetMax(100);
  // Leaves 2 of the range of 100, less than one full scrolling step.
  session.View.ScrollBarX.SetPosition(98);
  session.View.CentreX = 0;
  Add(Rect(100, 100, 200, 200));
  session.ActiveElement = 0;
  session.PointerAction = ActionMove;
  // Close enough to the right edge for the drag to scroll the view.
  session.View.PanelMouseX = session.View.ViewWidth - 5;
  session.View.PanelMouseY = 300;
  ElementPress(session);
  ElementDrag(session, 4, 0, false);  // scrolls by 5 but only 2 are left: 6 panel pixels, 12 photo pixels
  EXPECT_EQ(session.View.ScrollX, 100);
  EXPECT_EQ(session.Elements[0].Corners.c[0].x, 112);
  ElementDrag(session, 4, 0, false);  // at the end of the range
  // With nothing left to scroll, only the pointer's own 4 panel pixels count, 8 on the photo: 112
  // + 8.
  EXPECT_EQ(session.Elements[0].Corners.c[0].x, 120);
  session.View.PanelMouseX = 5;
  ElementDrag(session, -1, 0, false);  // back by 5: 6 panel pixels to the left
  EXPECT_EQ(session.View.ScrollX, 95);
  // One pixel from the pointer and five from scrolling make 6 on the panel, 12 on the photo: 120 -
  // 12.
  EXPECT_EQ(session.Elements[0].Corners.c[0].x, 108);
}

TEST_F(ElementToolsTest, PressOnlyToolsReleaseTheMouseAndColourPointsAtTheElement) {
  Add(Rect(0, 0, 10, 10));
  Add(Rect(100, 100, 200, 200));
  session.ActiveElement = 1;
  session.PointerAction = ActionMirror;
  // Mirroring is done at once by the press, about the centre x = 150, and there is nothing to drag
  // afterwards.
  EXPECT_FALSE(ElementPress(session));
  EXPECT_FALSE(session.View.MouseHeld);
  EXPECT_EQ(session.Elements[1].Corners.c[0].x, 200.0f) << "the left corner goes right";
  EXPECT_EQ(session.Elements[1].Corners.c[0].s, 0.0f) << "with the picture's left edge";
  session.PointerAction = ActionColor;
  // Returns true although the mouse is not held, so the result must not be read as the start of a
  // drag.
  EXPECT_TRUE(ElementPress(session));
  EXPECT_FALSE(session.View.MouseHeld);
  // The target is the colour inside the list's own record, not a copy. Deleting an earlier element
  // moves the records, so the pointer must not be kept across such a change.
  EXPECT_EQ(session.ColorTarget, &session.Elements[1].Color);
  session.ActiveElement = -1;
  session.PointerAction = ActionMove;
  EXPECT_FALSE(ElementPress(session));
  EXPECT_FALSE(session.View.MouseHeld) << "a press beside every element grabs nothing";
}

TEST_F(ElementToolsTest, WholePictureMirrorFlipsPicturesButNotInscriptions) {
  // Both elements get the same rectangle, so any difference in the results comes from the category
  // alone.
  Add(Rect(100, 10, 300, 50, 1));  // sticker
  Add(Rect(100, 10, 300, 50, 3));  // inscription
  const QuadCorners sticker = session.Elements[0].Corners, inscription = session.Elements[1].Corners;
  // With the width taken as 1000, each x becomes 1000 - x: the edges 100 and 300 go to 900 and
  // 700.
  MirrorElementsWithPhoto(session, 1001);  // taken as 1000
  // The sticker's left corners go right: the picture shows mirrored.
  ExpectCorners(session.Elements[0].Corners, {{900, 50}, {700, 50}, {700, 10}, {900, 10}}, 0);
  // The inscription lands at the same place but its C0 stays left, so it still reads left to
  // right.
  ExpectCorners(session.Elements[1].Corners, {{700, 50}, {900, 50}, {900, 10}, {700, 10}}, 0);
  EXPECT_EQ(session.Elements[1].Corners.c[0].s, 0.0f);
  MirrorElementsWithPhoto(session, 1001);
  // Doing it twice gives back the exact corners, texture coordinates included, for both kinds of
  // element.
  EXPECT_TRUE(Same(session.Elements[0].Corners, sticker));
  EXPECT_TRUE(Same(session.Elements[1].Corners, inscription));
}
