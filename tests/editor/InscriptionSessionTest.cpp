// An inscription as a user makes one: typed and given a font in the inscription editor, coloured
// through the colour tool and its chooser, reshaped by a corner; the panel's own frame must show
// red lettering inside the fitted quad and nowhere else.

#include <QPolygonF>
#include <QTemporaryDir>
#include <QTest>

#include "EditorFixture.h"
#include "Elements.h"
#include "InscriptionEditor.h"
#include "PickColor.h"
#include "EditSession.h"

namespace {

// Key presses carrying each character, Polish letters included.
void TypeText(QWidget* w, const QString& text) {
  for (QChar ch : text)
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

bool Red(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }

class InscriptionSessionTest : public EditorTest {
 protected:
  void TearDown() override {
    EditorTest::TearDown();
    Program().InscriptionEditor->hide();
    Program().ColorChooser->hide();
    E().setEnabled(true);
  }

  // A corner of the element on the panel (no tool offset).
  static QPointF OnPanel(const TCorner& k) {
    return QPointF(k.x * Program().Session.View.ViewScale + Program().Session.View.CentreX - Program().Session.View.ScrollX,
                   k.y * Program().Session.View.ViewScale + Program().Session.View.CentreY - Program().Session.View.ScrollY);
  }
  static QPolygonF Quad(const TPlacedElement& e) {
    QPolygonF q;
    for (const TCorner& k : e.Corners.c) q << OnPanel(k);
    return q;
  }
  // Hover so that a frame finds the element under the tools' point, then press there.
  void PressOnPanel(QPoint toolPoint) {
    Move(toolPoint);
    ReadPanel();
    Press(toolPoint);
  }
  void ClickPicture(QWidget* w, QPoint p) {
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
  }
};

}  // namespace

TEST_F(InscriptionSessionTest, TypedColouredAndFittedInscriptionShowsRedInItsQuad) {
  // Lettering shows on the marked body only: the body is marked around the middle of the view.
  const QPointF middleOfView(session.View.ScrollX + session.View.ViewWidth / 2.0,
                             session.View.ScrollY + session.View.ViewHeight / 2.0);
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));
  const QPointF c = middleOfView / session.View.ViewScale;
  const double w = 380 / session.View.ViewScale, h = 220 / session.View.ViewScale;
  for (QPointF d : {QPointF(-w, -h), QPointF(w, -h), QPointF(w, h), QPointF(-w, h)})
    ClickCorner(c + d);
  ClickCorner(c + QPointF(-w, -h) + QPointF(3, 2));
  ASSERT_EQ(questions.size(), 1);

  SwitchMode("NAPISY");
  const PanelFrame photo = ReadPanel();
  Click(Slot(2));
  ASSERT_TRUE(Program().InscriptionEditor->isVisible());

  // Typed over the proposed text; a font chosen from the list with the keyboard.
  QLineEdit* edit = Program().InscriptionEditor->TextEdit;
  edit->setFocus();
  edit->selectAll();
  TypeText(edit, QStringLiteral("Wyścigówka 77"));
  EXPECT_EQ(edit->text(), QStringLiteral("Wyścigówka 77"));
  ASSERT_GE(Program().InscriptionEditor->FontList->count(), 2) << "a choice of fonts";
  const QString first = Program().InscriptionEditor->FontList->currentText();
  Program().InscriptionEditor->FontList->setFocus();
  QTest::keyClick(Program().InscriptionEditor->FontList, Qt::Key_Down);
  EXPECT_NE(Program().InscriptionEditor->FontList->currentText(), first);
  EXPECT_EQ(edit->font().family(), Program().InscriptionEditor->FontList->currentText()) << "the preview";
  Click(Program().InscriptionEditor->OkButton);
  ASSERT_FALSE(Program().InscriptionEditor->isVisible());
  ASSERT_GE(session.LastElementIndex, 0);
  const int index = session.LastElementIndex;
  ASSERT_EQ(session.Elements[index].Category, 3);

  // Slot 9 colours: a press on the inscription opens the chooser; red is the top of the hue bar
  // and the square's top-right corner.
  Click(Slot(9));
  ASSERT_EQ(session.PointerAction, ActionColor);
  const QPointF centre = Quad(session.Elements[index]).boundingRect().center();
  const QPoint middle(int(centre.x()), int(centre.y()));
  PressOnPanel(middle);
  ASSERT_TRUE(Program().ColorChooser->isVisible());
  ClickPicture(Program().ColorChooser->HueBar, QPoint(10, 0));
  ClickPicture(Program().ColorChooser->ColorSquare, QPoint(Program().ColorChooser->ColorSquare->width() - 1, 0));
  Click(Program().ColorChooser->OkButton);
  ASSERT_FALSE(Program().ColorChooser->isVisible());
  Release(middle);
  EXPECT_EQ(session.Elements[index].Color.Color & 0xFFFFFF, 0x0000FFu) << "pure red";

  // Slot 6: the right-top corner pulled up and out, as onto a door in perspective.
  Click(Slot(6));
  ASSERT_EQ(session.PointerAction, ActionCorner);
  const QRectF before = Quad(session.Elements[index]).boundingRect();
  const QPointF rightTop = OnPanel(session.Elements[index].Corners.c[2]);
  const QPoint grab(int(rightTop.x()) - 2, int(rightTop.y()) + 2);
  PressOnPanel(grab);
  Move(grab + QPoint(50, -60));
  Release(grab + QPoint(50, -60));
  const QPolygonF quad = Quad(session.Elements[index]);
  ASSERT_GT(quad.boundingRect().top(), before.top() - 70);
  ASSERT_LT(quad.boundingRect().top(), before.top() - 50);

  // Leave the corner tool so that no handle is drawn, then read the frame.
  SwitchMode("ZDJECIE");
  const PanelFrame f = ReadPanel();
  int inside = 0, outside = 0, raised = 0;
  const QRect box = quad.boundingRect().toAlignedRect().adjusted(-20, -20, 20, 20);
  for (int y = std::max(0, box.top()); y < std::min(TViewState::kPanelHeight, box.bottom()); ++y)
    for (int x = std::max(0, box.left()); x < std::min(TViewState::kPanelWidth, box.right());
         ++x) {
      if (!Red(f.At(x, y)) || Red(photo.At(x, y))) continue;
      // Anti-aliased edges may spill one pixel over the quad's border.
      const QPointF p(x + 0.5, y + 0.5);
      bool in = quad.containsPoint(p, Qt::OddEvenFill);
      for (QPointF d : {QPointF(1.5, 0), QPointF(-1.5, 0), QPointF(0, 1.5), QPointF(0, -1.5)})
        in = in || quad.containsPoint(p + d, Qt::OddEvenFill);
      (in ? inside : outside)++;
      if (y < before.top() - 5) ++raised;
    }
  EXPECT_GT(inside, 300) << "red lettering in the quad";
  EXPECT_EQ(outside, 0);
  EXPECT_GT(raised, 20) << "the lettering follows the corner above the first outline";
}

// The first thing a user does: a new inscription, default text and colour (white), on a dark
// photo before any body is marked. Its letters show where it was placed; once a body is marked
// they show only on it.
TEST_F(InscriptionSessionTest, ANewWhiteInscriptionShowsOnADarkPhotoBeforeAnyMarking) {
  QTemporaryDir dir;
  const QString path = dir.filePath("dark.png");
  QImage dark(1200, 800, QImage::Format_RGB888);
  dark.fill(QColor(28, 30, 34));
  ASSERT_TRUE(dark.save(path));
  ASSERT_TRUE(E().OpenPhoto(path, false));

  SwitchMode("NAPISY");
  Click(Slot(2));
  ASSERT_TRUE(Program().InscriptionEditor->isVisible());
  Click(Program().InscriptionEditor->OkButton);
  ASSERT_EQ(session.LastElementIndex, 0);
  EXPECT_EQ(session.Elements[0].Color.Color & 0xFFFFFF, 0xFFFFFFu) << "white, as a user gets it";
  const QRect box = Quad(session.Elements[0]).boundingRect().toAlignedRect();
  auto brightInQuad = [&box] {
    const PanelFrame f = ReadPanel();
    int bright = 0;
    for (int y = std::max(0, box.top()); y < std::min(TViewState::kPanelHeight, box.bottom()); ++y)
      for (int x = std::max(0, box.left()); x < std::min(TViewState::kPanelWidth, box.right()); ++x)
        if (const Rgb c = f.At(x, y); c.r > 200 && c.g > 200 && c.b > 200) ++bright;
    return bright;
  };
  SwitchMode("ZDJECIE");
  EXPECT_GT(brightInQuad(), 200) << "the letters show";

  // A marked body elsewhere: the inscription lies off it and is hidden.
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));
  for (QPointF p : {QPointF(10, 10), QPointF(60, 10), QPointF(60, 60), QPointF(10, 60)}) ClickCorner(p);
  ClickCorner(QPointF(11, 11));
  SwitchMode("ZDJECIE");
  EXPECT_EQ(brightInQuad(), 0) << "off the body";
}
