// The colour chooser over painted work: the whole body filled from it, the choice shown live on
// the body while the square is clicked, Cancel giving the work back unchanged and OK recolouring
// in one undo step. Read back from the panel's own frame.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTest>
#include <climits>

#include "EditorFixture.h"
#include "EditSession.h"
#include "History.h"
#include "PaintCommands.h"
#include "PickColor.h"

namespace {

QByteArray PaintDigest(const TEditSession& s) {
  QCryptographicHash h(QCryptographicHash::Md5);
  for (const TTiledLayer* layer : {s.PaintLayer.get(), s.PaintRecordLayer.get()})
    for (int y = 0; y < s.View.PhotoHeight; ++y)
      h.addData(QByteArrayView(reinterpret_cast<const char*>(layer->Pixel(0, y)), s.View.PhotoWidth * 4));
  return h.result();
}

// Which of red, green and blue leads at a photo pixel of the panel.
int Leading(const Rgb& c) { return c.r >= c.g && c.r >= c.b ? 0 : (c.g >= c.b ? 1 : 2); }

}  // namespace

class RecolourPaintPreview : public EditorTest {
 protected:
  TColorChooser& Chooser() { return *Program().ColorChooser; }

  void ClickSquareClosest(QColor want) {
    ClickClosest(Chooser().HueBar, Chooser().HueBar->Picture(), want);
    ClickClosest(Chooser().ColorSquare, Chooser().Square(), want);
    QCoreApplication::processEvents();  // the preview is drawn once the clicks are handled
  }
  static void ClickClosest(QWidget* area, const QImage& picture, QColor want) {
    QPoint best;
    int bestDistance = INT_MAX;
    for (int y = 0; y < std::min(picture.height(), area->height()); ++y)
      for (int x = 1; x < std::min(picture.width(), area->width()); ++x) {
        const QColor c = picture.pixelColor(x, y);
        const int d = std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                      std::abs(c.blue() - want.blue());
        if (d < bestDistance) bestDistance = d, best = QPoint(x, y);
      }
    QTest::mousePress(area, Qt::LeftButton, {}, best);
    QTest::mouseRelease(area, Qt::LeftButton, {}, best);
  }
  void ClickUntil(TPaintApply apply) {
    for (int i = 0; i < kPaintApplyCount && Chooser().ChosenApply() != apply; ++i)
      QTest::mouseClick(Chooser().ApplyButton, Qt::LeftButton);
    ASSERT_EQ(Chooser().ChosenApply(), apply);
  }

  const QRect body{480, 440, 200, 120};  // the front door of the sample photo
  const QPoint inside{580, 500};
};

TEST_F(RecolourPaintPreview, FollowsTheSquareLiveAndCancelLeavesTheWorkAsItWas) {
  SwitchMode("ZAZNACZANIE");
  for (int y = body.top(); y <= body.bottom(); ++y)
    for (int x = body.left(); x <= body.right(); ++x) session.SelectionLayer->Pixel(x, y)[3] = 255;
  SwitchMode("LAKIEROWANIE");

  // Nothing painted yet: the chooser offers the colour for new strokes, with the finish beside.
  Click(Slot(7));
  ASSERT_TRUE(Chooser().isVisible());
  EXPECT_TRUE(Chooser().FinishButton->isVisible());
  EXPECT_EQ(Chooser().ChosenApply(), TPaintApply::NewStrokes);
  EXPECT_FALSE(Chooser().ApplyButton->text().isEmpty());
  ClickUntil(TPaintApply::FillBody);
  QTest::mouseClick(Chooser().FinishButton, Qt::LeftButton);
  EXPECT_EQ(Chooser().ChosenFinish(), TPaintFinish::Satin);
  ClickSquareClosest(QColor(220, 20, 20));
  EXPECT_EQ(Alpha(*session.PaintLayer, inside.x(), inside.y()), 255) << "the fill is shown live";
  const size_t steps = session.History->Steps();
  Click(Chooser().OkButton);
  EXPECT_EQ(session.History->Steps(), steps + 1) << "the colour and the fill are one step";
  EXPECT_EQ(session.PaintFinish, TPaintFinish::Satin);
  EXPECT_EQ(Leading(ReadPanel().AtPhoto(inside.x(), inside.y())), 0) << "red";
  EXPECT_EQ(Alpha(*session.PaintLayer, body.left() - 5, inside.y()), 0) << "outside the body";
  const QByteArray red = PaintDigest(session);

  // Over painted work the chooser recolours by default, shown on the body as the square is
  // clicked; Cancel gives the work back.
  Click(Slot(7));
  EXPECT_EQ(Chooser().ChosenApply(), TPaintApply::RecolourStrokes);
  ClickSquareClosest(QColor(20, 40, 220));
  EXPECT_EQ(Leading(ReadPanel().AtPhoto(inside.x(), inside.y())), 2) << "blue under the pointer";
  ClickSquareClosest(QColor(20, 200, 40));
  EXPECT_EQ(Leading(ReadPanel().AtPhoto(inside.x(), inside.y())), 1) << "green follows";
  Click(Chooser().CancelButton);
  EXPECT_EQ(PaintDigest(session), red);
  EXPECT_EQ(Leading(ReadPanel().AtPhoto(inside.x(), inside.y())), 0);
  EXPECT_EQ(session.History->Steps(), steps + 1) << "Cancel keeps no step";

  // OK keeps what was shown, as one step that undo takes back.
  Click(Slot(7));
  ClickSquareClosest(QColor(20, 40, 220));
  Click(Chooser().OkButton);
  EXPECT_EQ(Leading(ReadPanel().AtPhoto(inside.x(), inside.y())), 2);
  EXPECT_EQ(session.History->Steps(), steps + 2);
  ASSERT_TRUE(HistoryUndo(session));
  EXPECT_EQ(PaintDigest(session), red);
}

// Beside the finish, the old paint named instead of measured re-shades the natural model's paint
// on the body live, back to the same pixels when it returns to automatic; OK keeps the choice.
TEST_F(RecolourPaintPreview, TheOldPaintNamedBesideTheFinishReshadesTheNaturalPaintLive) {
  SwitchMode("ZAZNACZANIE");
  for (int y = body.top(); y <= body.bottom(); ++y)
    for (int x = body.left(); x <= body.right(); ++x) session.SelectionLayer->Pixel(x, y)[3] = 255;
  SwitchMode("LAKIEROWANIE");
  session.ShadingModel = TShadingModel::Natural;

  Click(Slot(7));
  ASSERT_TRUE(Chooser().SourceButton->isVisible());
  EXPECT_EQ(Chooser().ChosenSourcePaint(), TSourcePaintChoice::Automatic);
  ClickUntil(TPaintApply::FillBody);
  ClickSquareClosest(QColor(220, 20, 20));
  const QByteArray automatic = PaintDigest(session);
  const QString automaticText = Chooser().SourceButton->text();
  EXPECT_FALSE(automaticText.isEmpty());
  int reshaded = 0;
  for (int i = 1; i < kSourcePaintChoiceCount; ++i) {
    QTest::mouseClick(Chooser().SourceButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_NE(Chooser().SourceButton->text(), automaticText);
    reshaded += PaintDigest(session) != automatic;
  }
  EXPECT_GT(reshaded, 0) << "some named class shades the body otherwise";
  QTest::mouseClick(Chooser().SourceButton, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(Chooser().ChosenSourcePaint(), TSourcePaintChoice::Automatic);
  EXPECT_EQ(PaintDigest(session), automatic);
  QTest::mouseClick(Chooser().SourceButton, Qt::LeftButton);
  Click(Chooser().OkButton);
  EXPECT_EQ(session.SourcePaint, TSourcePaintChoice::Black);
}
