// The element chooser: its scroll track and arrows over groups of every size, the selection,
// and OK, which makes a picture's textures once and places it in the middle of the view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>

#include "Device.h"
#include "ElementPlacement.h"
#include "Elements.h"
#include "PickElement.h"
#include "EditSession.h"

namespace {

// Builds the event by hand and delivers it with sendEvent, which returns after the handlers have
// run, so a test can check the result on its next line. The global position comes from where the
// widget stands at that moment, which matters for widgets that move while being dragged.
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void Press(QWidget* w, QPoint p) {
  Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
}
void Drag(QWidget* w, QPoint p) {
  // By Qt's convention a move event names no button of its own; the left button appears just among
  // those held.
  Mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
}
void Release(QWidget* w, QPoint p) {
  Mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}
void ClickAt(QWidget* w, QPoint p = {3, 3}) {
  Press(w, p);
  Release(w, p);
}
// A sent mouse press brings no enter event with it, so the button is entered explicitly first.
void Click(TButtonImage* b) {
  b->HandleEnter();
  ClickAt(b, {5, 5});
}

// A group of n pictures whose thumbnails are 10 + index pixels wide, so a cell tells which
// picture it shows.
CatalogGroup Group(const QString& name, int n) {
  CatalogGroup g;
  g.Name = name;
  g.PictureCount = n;
  g.Pictures.resize(n);
  for (int j = 0; j < n; ++j) {
    g.Pictures[j].Name = "p" + QString::number(j + 1);
    g.Pictures[j].PlaceWidth = 512;
    g.Pictures[j].PlaceHeight = 256;
    // The pixels stay uninitialised, since the tests look at the width alone: index 13 gives 23.
    g.Pictures[j].Thumbnail = QImage(10 + j, 10, QImage::Format_ARGB32);
  }
  return g;
}

class ChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramDir(CARSTYLER_SOURCE_DIR "/runtime");
    OpenLangIni();
    // The sizes matter: 20 pictures need scrolling, 3 leave cells empty and 6 fill the six cells
    // exactly. ElementCategory is an index into this list.
    session.Catalog = {Group("felgi", 20), Group("naklejki", 3), Group("brewki", 6)};
    session.CatalogFolder = "/catalog/";
    session.Mode = TMode::Rims;
    session.ElementCategory = 0;
    session.DefaultElementColor = ColorSettings();
    session.DefaultElementColor.Color = 0xFFFFFF;
    chooser_ = std::make_unique<TElementsChooser>(session);
    // Stands in for the disk. It records the path asked for and returns a grey picture of another
    // width (100 instead of 1024), so a test can tell whose size was kept.
    chooser_->Source.Read = [this](const QString& path, QImage& picture) {
      reads_ << path;
      if (path.contains("p3")) return false;  // the third picture's files are unreadable
      picture = QImage(path.contains("/gray/") ? 100 : 1024, 512, QImage::Format_ARGB32);
      return true;
    };
    // Texture names count up from 101, so textures_ minus 100 is the number made so far.
    chooser_->Source.MakeTexture = [this](const QImage&) { return ++textures_; };
    chooser_->ShowError = [this](const QString& text) { errors_ << text; };
    chooser_->OnClosed = [this] { ++closes_; };
  }
  void TearDown() override {
    // The chooser goes first, while the language strings it was created with are still loaded.
    chooser_.reset();
    FreeLangIni();
  }
  // The opening protocol of the tool slot.
  void Open() {
    // Settings are read from the session on every opening, so a test changes Mode or
    // ElementCategory before calling Open.
    chooser_->LoadSettings();
    chooser_->show();
  }
  // The width minus 10 is the index of the picture in that cell; an empty cell gives 0.
  int ShownWidth(int slot) const { return chooser_->SlotImage(slot)->Picture().width(); }
  int ThumbTop() const { return chooser_->ScrollThumb->y(); }

  TEditSession session;
  std::unique_ptr<TElementsChooser> chooser_;
  QStringList reads_, errors_;
  uint32_t textures_ = 100;
  int closes_ = 0;
};

}  // namespace

TEST(ChooserArithmetic, TrackArrowsAndThumbOverGroupsOfEverySize) {
  constexpr int kTop = 17, kHeight = 177;
  struct Case {
    int n, y;
    int thumbTop, topIndex;
  };
  // The thumb's top is y + 7, held between 17 and 174: y 52 gives 59, and 176 would give 183 but
  // stops at 174. The index is (top - 17) / 167 * (n - 6), rounded. As the track ends at 157 of
  // 167, dragging over 20 pictures reaches 13 and not the last top index, 14.
  const Case track[] = {
      {20, 176, 174, 13},  // bottom: 157 / 167 * 14 = 13.16
      {20, 500, 174, 13},  // clamped
      {20, -50, 17, 0},    {20, 10, 17, 0},
      {20, 52, 59, 4},     // 42 / 167 * 14 = 3.52
      {14, 167, 174, 8},   // 157 / 167 * 8 = 7.52
      {6, 120, 127, 0},    {3, 120, 127, 0}, {0, 167, 174, 0},
  };
  for (const Case& c : track) {
    const TTrackScroll t = TrackScroll(c.y, kTop, kHeight, c.n);
    EXPECT_EQ(t.ThumbTop, c.thumbTop) << c.n << " pictures, y " << c.y;
    EXPECT_EQ(t.TopIndex, c.topIndex) << c.n << " pictures, y " << c.y;
  }
  // With six cells, 20 pictures have 14 as their last top index, where the sixth cell shows index
  // 19.
  EXPECT_EQ(ArrowTopIndex(13, +1, 20), 14);
  EXPECT_EQ(ArrowTopIndex(14, +1, 20), 14);
  EXPECT_EQ(ArrowTopIndex(0, -1, 20), 0);
  // Here n - 6 is zero or negative, so neither the index nor the thumb may come from scaling by
  // it; both stay at the start.
  for (int n : {0, 3, 6}) {
    EXPECT_EQ(ArrowTopIndex(0, +1, n), 0) << n;
    EXPECT_EQ(ThumbTopForIndex(0, n, kTop, kHeight), kTop) << n;
  }
  EXPECT_EQ(ThumbTopForIndex(14, 20, kTop, kHeight), 184);
  EXPECT_EQ(ThumbTopForIndex(7, 20, kTop, kHeight), 101);  // 7 / 14 * 167 = 83.5, to even 84
  EXPECT_EQ(ThumbTopForIndex(1, 20, kTop, kHeight), 29);   // 11.93
  // Cells are numbered row by row: three columns 96 pixels apart, two rows 100 apart.
  const int cells[6][2] = {{8, 8}, {104, 8}, {200, 8}, {8, 108}, {104, 108}, {200, 108}};
  for (int s = 0; s < 6; ++s) EXPECT_EQ(CellAt(cells[s][0], cells[s][1]), s);
}

TEST(ChooserArithmetic, NewElementIsCentredInTheVisibleViewAtHalfItsNominalSize) {
  TViewState v;
  v.ViewScale = 0.5f;
  v.ScrollX = 0;
  v.ScrollY = 40;
  v.ViewWidth = 847;
  v.ViewHeight = 601;
  // A 1024 x 512 picture showing its centred 512 x 256: s 0.25 ... 0.75, t 0.25 ... 0.75.
  const QuadCorners q = PlacementCorners(512, 256, 1024, 512, v);
  // The view's centre in photo space is (0 + 423.5) / 0.5 = 847 across and (40 + 300.5) / 0.5 =
  // 681 down. The quad is 512 / 2 / 0.5 = 512 wide and 256 high, hence 591 to 1103 and 553 to 809.
  // Corners run left-bottom, right-bottom, right-top, left-top, and t grows upwards while y grows
  // downwards.
  const float expected[4][4] = {{591, 809, 0.25f, 0.25f},
                                {1103, 809, 0.75f, 0.25f},
                                {1103, 553, 0.75f, 0.75f},
                                {591, 553, 0.25f, 0.75f}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(q.c[k].x, expected[k][0]) << "C" << k;
    EXPECT_FLOAT_EQ(q.c[k].y, expected[k][1]) << "C" << k;
    EXPECT_FLOAT_EQ(q.c[k].s, expected[k][2]) << "C" << k;
    EXPECT_FLOAT_EQ(q.c[k].t, expected[k][3]) << "C" << k;
  }
  // Wider than the picture: texture coordinates beyond 0 ... 1.
  const QuadCorners wide = PlacementCorners(2048, 256, 1024, 512, v);
  // The quad spans 2048 / 1024 = 2 texture widths about the middle, so s runs from 0.5 - 1 to 0.5
  // + 1.
  EXPECT_FLOAT_EQ(wide.c[0].s, -0.5f);
  EXPECT_FLOAT_EQ(wide.c[1].s, 1.5f);
}

TEST_F(ChooserTest, TrackDragIsRememberedPerGroupAndArrowsAreNot) {
  Open();
  EXPECT_EQ(ShownWidth(0), 10);
  Press(chooser_->ScrollTrack, {5, 100});
  Drag(chooser_->ScrollTrack, {5, 176});
  Release(chooser_->ScrollTrack, {5, 176});
  EXPECT_EQ(chooser_->TopIndex, 13);
  EXPECT_EQ(ThumbTop(), 174);
  // Slot 0 shows index 13 (10 + 13) and slot 5 shows index 18 (10 + 18).
  EXPECT_EQ(ShownWidth(0), 23);
  EXPECT_EQ(ShownWidth(5), 28);
  ClickAt(chooser_->DownArrowZone);
  EXPECT_EQ(chooser_->TopIndex, 14);
  // An arrow derives the thumb from the index, so it can stand at 17 + 167 = 184, below the 174
  // where the track stops.
  EXPECT_EQ(ThumbTop(), 184);
  EXPECT_EQ(ShownWidth(5), 29) << "the last picture";
  ClickAt(chooser_->DownArrowZone);
  EXPECT_EQ(chooser_->TopIndex, 14);
  chooser_->hide();
  Open();
  EXPECT_EQ(chooser_->TopIndex, 13) << "only the track's position is remembered";

  // Dragged by the thumb, whose top stays 8 pixels above the pointer: window y 67 puts it at 59.
  Press(chooser_->ScrollThumb, {5, 5});
  // Subtracting ThumbTop turns window y 67 into the thumb's own coordinates. The release computes
  // it afresh because the drag has moved the thumb meanwhile.
  Drag(chooser_->ScrollThumb, {5, 67 - ThumbTop()});
  Release(chooser_->ScrollThumb, {5, 67 - ThumbTop()});
  EXPECT_EQ(ThumbTop(), 59);
  EXPECT_EQ(chooser_->TopIndex, 4);

  // Four clicks lead from 4 to 0; the other two must hold it there.
  for (int i = 0; i < 6; ++i) ClickAt(chooser_->UpArrowZone);
  EXPECT_EQ(chooser_->TopIndex, 0);
  EXPECT_EQ(ThumbTop(), 17) << "the up arrow at the top still moves the thumb to the top";

  // Another group starts where its own track was left.
  session.ElementCategory = 1;
  Open();
  EXPECT_EQ(chooser_->TopIndex, 0);
}

TEST_F(ChooserTest, ShortGroupShowsEmptyCellsAndNeverScrolls) {
  session.ElementCategory = 1;  // three pictures
  Open();
  EXPECT_EQ(ShownWidth(2), 12);
  for (int s = 3; s < 6; ++s) EXPECT_TRUE(chooser_->SlotImage(s)->Picture().isNull()) << s;
  Press(chooser_->ScrollTrack, {5, 100});
  Drag(chooser_->ScrollTrack, {5, 170});
  // On the track the thumb follows the pointer even when there is nothing to scroll; the arrow
  // then puts it back where index 0 belongs, at 17.
  ClickAt(chooser_->DownArrowZone);
  EXPECT_EQ(chooser_->TopIndex, 0);
  EXPECT_EQ(ThumbTop(), 17);
  // OK on an empty cell places nothing and closes.
  ClickAt(chooser_->Cell5);
  // Slots count from 0 while the cells' names count from 1. An empty cell can be selected too.
  EXPECT_EQ(chooser_->SelectedSlot, 4);
  Click(chooser_->OkButton);
  EXPECT_EQ(session.LastElementIndex, -1);
  EXPECT_TRUE(reads_.isEmpty());
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(chooser_->isVisible());
}

TEST_F(ChooserTest, SelectingACellNumbersThePicture) {
  Open();
  for (int i = 0; i < 7; ++i) ClickAt(chooser_->DownArrowZone);
  ClickAt(chooser_->Cell5);
  EXPECT_EQ(chooser_->SelectedSlot, 4);
  // Seven steps down plus slot 4 is index 11, shown counting from 1.
  EXPECT_EQ(chooser_->NumberLabel->text(), "12");
  EXPECT_EQ(chooser_->SelectionFrame->pos(), chooser_->Cell5->pos());
  ClickAt(chooser_->UpArrowZone);
  EXPECT_EQ(chooser_->NumberLabel->text(), "11") << "the slot stays selected while scrolling";
}

TEST_F(ChooserTest, FirstOkReadsThePictureAndLaterOnesShareItsTextures) {
  session.View.ViewScale = 0.5f;
  Open();
  ClickAt(chooser_->Cell2);  // p2
  Click(chooser_->OkButton);
  ASSERT_EQ(reads_, QStringList{"/catalog/felgi/big/p2.png"});
  ASSERT_EQ(session.LastElementIndex, 0);
  EXPECT_EQ(closes_, 1);
  // A copy, because the next OK adds to session.Elements and could leave a reference dangling.
  const TPlacedElement first = session.Elements[0];
  EXPECT_EQ(first.Category, 0);
  EXPECT_EQ(first.Opacity, 255);
  EXPECT_EQ(first.Color.Color, 0xFFFFFFu);
  EXPECT_EQ(first.Texture, first.GrayTexture) << "a rim has one picture";
  // Half of the 512 wide quad lies left of the centre: 847 - 256.
  EXPECT_FLOAT_EQ(first.Corners.c[0].x, 591);

  Open();
  // No cell is clicked this time: the selection made before the chooser closed still holds, so p2
  // is placed again.
  Click(chooser_->OkButton);
  EXPECT_EQ(reads_.size(), 1) << "nothing read again";
  ASSERT_EQ(session.LastElementIndex, 1);
  EXPECT_EQ(session.Elements[1].Texture, first.Texture);
  EXPECT_EQ(textures_, 101u);

  // A sticker, placed in the stickers' mode, also takes its grey picture.
  session.Mode = TMode::Stickers;
  session.ElementCategory = 1;
  Open();
  ClickAt(chooser_->Cell1);
  Click(chooser_->OkButton);
  // mid(1) skips the rim read earlier; the big picture is read before the grey one.
  EXPECT_EQ(reads_.mid(1), (QStringList{"/catalog/naklejki/big/p1.png",
                                        "/catalog/naklejki/gray/p1.png"}));
  ASSERT_EQ(session.LastElementIndex, 2);
  EXPECT_EQ(session.Elements[2].Category, 1);
  EXPECT_NE(session.Elements[2].GrayTexture, session.Elements[2].Texture);
  EXPECT_EQ(session.Catalog[1].Pictures[0].BigWidth, 1024) << "the big picture's size, not the grey's";
}

TEST_F(ChooserTest, UnreadablePictureIsReportedAndTheChooserStaysOpen) {
  Open();
  ClickAt(chooser_->Cell3);  // p3
  Click(chooser_->OkButton);
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].startsWith(LangString("NieMoznaWczytacObrazka")));
  // Every string starts with an empty one, so without this check a missing translation would let
  // the test above pass.
  EXPECT_FALSE(LangString("NieMoznaWczytacObrazka").isEmpty());
  EXPECT_TRUE(errors_[0].contains("felgi/big/p3.png")) << errors_[0].toStdString();
  EXPECT_EQ(session.LastElementIndex, -1);
  EXPECT_EQ(closes_, 0);
  EXPECT_TRUE(chooser_->isVisible());
  // Loaded must stay false after a failure, or the next OK would take the picture as read and use
  // textures that were never made.
  EXPECT_FALSE(session.Catalog[0].Pictures[2].Loaded);
  Click(chooser_->OkButton);
  EXPECT_EQ(reads_.size(), 2) << "the next OK tries again";
  EXPECT_EQ(textures_, 100u) << "no texture made for a picture that failed";
  Click(chooser_->CancelButton);
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(chooser_->isVisible());
}

TEST_F(ChooserTest, CatalogWithoutTheModesGroupPlacesNothing) {
  // Leaves just the first group, so category 2 lies past the end of the catalog. Drawing,
  // scrolling and OK must all cope without a group.
  session.Catalog.resize(1);
  session.ElementCategory = 2;
  Open();
  for (int s = 0; s < 6; ++s) EXPECT_TRUE(chooser_->SlotImage(s)->Picture().isNull());
  ClickAt(chooser_->DownArrowZone);
  Click(chooser_->OkButton);
  EXPECT_EQ(session.LastElementIndex, -1);
  EXPECT_EQ(closes_, 1);
}
