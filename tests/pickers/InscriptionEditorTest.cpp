// The inscription editor as a window on a real GL view: its controls, OK placing an element with
// its own mask texture, CANCEL and close placing nothing, and freeing an inscription's texture.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <vector>

#include "GLFuncs.h"
#include "Inscription.h"
#include "InscriptionEditor.h"
#include "InscriptionLayout.h"
#include "EditSession.h"

namespace {

// As a sent click brings no enter event, the button is entered first, as a real pointer would do.
void Click(TButtonImage* b) {
  b->HandleEnter();
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
}

// A texture's pixels read back as RGBA bytes, row after row from t = 0. Texel (2, 1) starts at
// byte (512 + 2) * 4 = 2056.
struct Texels {
  std::vector<uint8_t> rgba;
  const uint8_t* At(int s, int t) const { return &rgba[(size_t(t) * 512 + s) * 4]; }
};

// Needs a current GL context and a texture of exactly 512 x 512: glGetTexImage writes the whole
// level without knowing how large the buffer is. The texture stays bound afterwards.
Texels ReadTexture(uint32_t texture) {
  Texels t;
  t.rgba.resize(512 * 512 * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
  return t;
}

class InscriptionEditorTest : public ::testing::Test {
 protected:
  // One GL panel serves the whole suite, while each test gets a new editor and session. OnGLReady
  // is set before show, so that it is in place when the context comes up; qWaitFor then runs the
  // event loop until that has happened.
  static void SetUpTestSuite() {
    panel_ = new TGLPanel();
    panel_->setFixedSize(TViewState::kPanelWidth, TViewState::kPanelHeight);
    panel_->OnGLReady = [] { InitGL(panel_, TViewState::kPanelWidth, TViewState::kPanelHeight); };
    panel_->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return panel_->GLReady(); }, 10000));
  }
  static void TearDownTestSuite() {
    // GL resources are released while the panel that they were set up on still exists.
    ReleaseGL();
    delete panel_;
  }
  void SetUp() override {
    session.View.ViewScale = 0.5f;
    session.View.ScrollX = 100;
    session.View.ScrollY = 40;
    editor_ = std::make_unique<TInscriptionEditor>(session);
    editor_->OnClosed = [this] { ++closes_; };
  }
  void TearDown() override { editor_.reset(); }
  void Open() {
    editor_->ShowCentredOnce();
    // A failed ASSERT here leaves Open but not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_.get()));
  }
  // Where an OK with this text and family must put the quad.
  QuadCorners Expected(const QString& text, const QString& family) const {
    // Recomputed from the same layout code with the editor's own Dpi, so the expectation follows
    // whatever fonts the machine has instead of fixed numbers.
    const TInscriptionLayout l = LayoutInscription(text, family, editor_->Dpi());
    return InscriptionCorners(l.Width, l.Height, session.View);
  }
  // Exact float comparison is right here, as equal inputs go through the same computation on both
  // sides.
  static bool Same(const QuadCorners& a, const QuadCorners& b) {
    for (int k = 0; k < 4; ++k)
      if (a.c[k].x != b.c[k].x || a.c[k].y != b.c[k].y || a.c[k].s != b.c[k].s ||
          a.c[k].t != b.c[k].t)
        return false;
    return true;
  }

  static TGLPanel* panel_;
  TEditSession session;
  std::unique_ptr<TInscriptionEditor> editor_;
  int closes_ = 0;
};

TGLPanel* InscriptionEditorTest::panel_ = nullptr;

}  // namespace

TEST_F(InscriptionEditorTest, ControlsStandWhereTheWindowPlacesThem) {
  TInscriptionEditor& e = *editor_;
  EXPECT_EQ(e.size(), QSize(400, 160));
  EXPECT_TRUE(e.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(e.BackgroundImage->geometry(), QRect(0, 0, 400, 160));
  EXPECT_EQ(e.TextEdit->geometry(), QRect(8, 24, 385, 32));
  EXPECT_EQ(e.FontList->geometry(), QRect(136, 100, 249, 32));
  EXPECT_EQ(e.OkButton->geometry(), QRect(9, 99, 38, 35));
  EXPECT_EQ(e.CancelButton->geometry(), QRect(47, 99, 58, 38));
  EXPECT_FALSE(e.OkButton->PictureOn.isNull());
  EXPECT_EQ(e.CancelButton->PictureHover.size(), QSize(58, 38));
  EXPECT_FALSE(e.BackgroundImage->Picture().isNull());

  EXPECT_EQ(e.TextEdit->text(), "abc");
  EXPECT_EQ(e.TextEdit->font().pixelSize(), 19);
  EXPECT_FALSE(e.TextEdit->hasFrame());
  // QTest::keyClicks narrows its characters to Latin-1, which lacks these two letters, so they are
  // sent as key events carrying their text.
  for (const QString& typed : {QStringLiteral("ż"), QStringLiteral("Ł")}) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
    QApplication::sendEvent(e.TextEdit, &key);
  }
  QTest::keyClicks(e.TextEdit, QStringLiteral("0123456789 0123456789 0123456789"));
  // The box holds 30 characters: "abc" and the two letters take 5, so 25 of the 32 typed here fit.
  EXPECT_EQ(e.TextEdit->text(), QStringLiteral("abcżŁ0123456789 0123456789 012"));

  ASSERT_GT(e.FontList->count(), 0);
  EXPECT_EQ(e.FontList->currentIndex(), 0);
  EXPECT_EQ(e.FontList->MeasureItem(-1), 32);
  for (int i = 0; i < e.FontList->count(); ++i) {
    QFont font(e.FontList->itemText(i));
    // 15 points at 96 dpi are 15 * 96 / 72 = 20 pixels.
    font.setPixelSize(e.Dpi() == 96 ? 20 : PointsToPixels(15, e.Dpi()));  // 15 points
    EXPECT_EQ(e.FontList->MeasureItem(i), QFontMetrics(font).height());
    const QModelIndex index = e.FontList->model()->index(i, 0);
    // The popup takes its row heights from this hint, so it must agree with MeasureItem or tall
    // fonts would be cut.
    EXPECT_EQ(e.FontList->view()->sizeHintForIndex(index).height(), e.FontList->MeasureItem(i));
  }
  // The text box previews the chosen family at its own size.
  const int last = e.FontList->count() - 1;
  e.FontList->setCurrentIndex(last);
  EXPECT_EQ(e.TextEdit->font().family(), e.FontList->itemText(last));
  EXPECT_EQ(e.TextEdit->font().pixelSize(), 19);
}

TEST_F(InscriptionEditorTest, OkPlacesTheTextInTheFontSelectedThenWithATextureOfItsOwn) {
  Open();
  editor_->TextEdit->setText(QStringLiteral("Wyścigówka 77"));
  // Right after creation the list's first family counts, whatever the text box shows.
  ASSERT_NE(editor_->TextEdit->font().family(), editor_->FontList->itemText(0));
  // The check above makes this OK meaningful: as the box shows another family than the list's
  // first, the corners compared below reveal which of the two was used.
  Click(editor_->OkButton);
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(editor_->isVisible());
  ASSERT_EQ(session.LastElementIndex, 0);

  // Then the second one with a different box, and the same text again in it.
  int other = -1;
  // Looks for a family whose quad differs from the first one's, since the corners are what tells
  // the fonts apart below. Without one, other stays -1 and the test stops.
  for (int i = 1; i < editor_->FontList->count() && other < 0; ++i)
    if (!Same(Expected("Wyścigówka 77", editor_->FontList->itemText(i)),
              Expected("Wyścigówka 77", editor_->FontList->itemText(0))))
      other = i;
  ASSERT_GT(other, 0) << "needs two fonts of different proportions";
  Open();
  editor_->FontList->setCurrentIndex(other);
  Click(editor_->OkButton);
  Open();
  // Neither text nor font is set again: the editor keeps both between showings, so this repeats
  // the second inscription.
  Click(editor_->OkButton);
  ASSERT_EQ(session.LastElementIndex, 2);
  ASSERT_EQ(session.Elements.size(), 3u);
  EXPECT_EQ(closes_, 3);

  EXPECT_TRUE(Same(session.Elements[0].Corners, Expected("Wyścigówka 77", editor_->FontList->itemText(0))));
  EXPECT_TRUE(Same(session.Elements[1].Corners, Expected("Wyścigówka 77", editor_->FontList->itemText(other))));
  EXPECT_TRUE(Same(session.Elements[2].Corners, session.Elements[1].Corners));
  for (const TPlacedElement& e : session.Elements) {
    EXPECT_EQ(e.Present, 1);
    EXPECT_EQ(e.Category, 3);
    EXPECT_EQ(e.Opacity, 255);
    EXPECT_EQ(e.Color.Color, session.DefaultElementColor.Color);
    EXPECT_NE(e.Texture, 0u);
    EXPECT_EQ(e.GrayTexture, e.Texture);
  }
  // Equal text and font still give separate textures, so that deleting one inscription cannot
  // blank the other.
  EXPECT_NE(session.Elements[1].Texture, session.Elements[2].Texture);
  EXPECT_NE(session.Elements[0].Texture, session.Elements[1].Texture);

  // The mask: white everywhere, opaque where the text is, clear around it and outside its box.
  ASSERT_TRUE(MakeCurrentGL());
  const Texels tex = ReadTexture(session.Elements[2].Texture);
  // Corner 0 is left-bottom and corner 2 right-top, so their s and t times 512 bound the text's
  // box in texels.
  const TCorner& c0 = session.Elements[2].Corners.c[0];
  const TCorner& c2 = session.Elements[2].Corners.c[2];
  int opaque = 0, strayInk = 0, notWhite = 0;
  for (int t = 0; t < 512; ++t)
    for (int s = 0; s < 512; ++s) {
      const uint8_t* p = tex.At(s, t);
      notWhite += p[0] != 255 || p[1] != 255 || p[2] != 255;
      opaque += p[3] == 255;
      // Letters may reach a little past their advance width, hence 4 texels of slack at the sides
      // and none above or below.
      const bool inBox = s >= c0.s * 512 - 4 && s <= c2.s * 512 + 4 && t >= c0.t * 512 &&
                         t <= c2.t * 512;
      strayInk += p[3] != 0 && !inBox;
    }
  EXPECT_EQ(notWhite, 0);
  // A blank mask would pass the other checks, so some solid ink is required.
  EXPECT_GT(opaque, 300);
  EXPECT_EQ(strayInk, 0);
  EXPECT_EQ(tex.At(0, 0)[3], 0);
  EXPECT_EQ(tex.At(256, int(c2.t * 512) - 1)[3], 0) << "the line's top above the letters";
}

TEST_F(InscriptionEditorTest, CancelAndCloseLeaveTheElementsAlone) {
  for (bool viaClose : {false, true}) {
    SCOPED_TRACE(viaClose ? "closed by the system" : "CANCEL");
    // Both rounds share one editor and fixture, so the count starts afresh.
    closes_ = 0;
    Open();
    editor_->TextEdit->setText(QStringLiteral("nic"));
    if (viaClose)
      editor_->close();
    else
      Click(editor_->CancelButton);
    EXPECT_EQ(closes_, 1);
    EXPECT_FALSE(editor_->isVisible());
    EXPECT_EQ(session.LastElementIndex, -1);
    EXPECT_TRUE(session.Elements.empty());
    EXPECT_EQ(editor_->TextEdit->text(), "nic") << "the text stays for the next showing";
  }
}

TEST_F(InscriptionEditorTest, DeletingAnInscriptionFreesOnlyItsOwnTexture) {
  Open();
  Click(editor_->OkButton);
  Open();
  Click(editor_->OkButton);
  ASSERT_TRUE(MakeCurrentGL());
  GLuint shared = 0;
  glGenTextures(1, &shared);
  // glGenTextures merely reserves a name; glIsTexture answers true once the name has been bound.
  glBindTexture(GL_TEXTURE_2D, shared);
  TPlacedElement sticker;
  sticker.Present = 1;
  sticker.Category = 1;
  sticker.Texture = sticker.GrayTexture = shared;

  // The names are copied out first, because releasing sets the element's Texture to 0.
  const uint32_t first = session.Elements[0].Texture, second = session.Elements[1].Texture;
  ReleaseInscriptionTexture(session.Elements[0]);
  // A sticker's texture may be shared with other elements, so for category 1 the call must leave
  // it alone, unlike for an inscription's category 3.
  ReleaseInscriptionTexture(sticker);
  ASSERT_TRUE(MakeCurrentGL());
  EXPECT_FALSE(glIsTexture(first));
  EXPECT_EQ(session.Elements[0].Texture, 0u);
  EXPECT_TRUE(glIsTexture(second));
  EXPECT_TRUE(glIsTexture(shared));
  EXPECT_EQ(sticker.Texture, shared);
  // Releasing twice frees nothing else.
  ReleaseInscriptionTexture(session.Elements[0]);
  EXPECT_TRUE(glIsTexture(second));
}

TEST_F(InscriptionEditorTest, DraggingTheBackgroundMovesTheWindow) {
  Open();
  const QPoint start = editor_->pos();
  QWidget* bg = editor_->BackgroundImage;
  QTest::mousePress(bg, Qt::RightButton, {}, QPoint(200, 80));
  // The move names the right button as held, and its global point is taken before the window
  // starts to move.
  QMouseEvent move(QEvent::MouseMove, QPointF(230, 70), bg->mapToGlobal(QPointF(230, 70)),
                   Qt::NoButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(bg, &move);
  // The background has moved with the window, so the same local point now lies elsewhere on the
  // screen; the release must not shift the window again.
  QTest::mouseRelease(bg, Qt::RightButton, {}, QPoint(230, 70));
  // The pointer went from (200, 80) to (230, 70).
  EXPECT_EQ(editor_->pos(), start + QPoint(30, -10));
}
