// The hint panel's notes through the editor's own buttons, sliders and drawing panel, and the
// open-photo dialog's start folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Device.h"
#include "BrushSlider.h"
#include "EditorFixture.h"
#include "Brush.h"
#include "HintPanel.h"
#include "PhotoFolder.h"
#include "EditSession.h"

namespace {

class HintPanelTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    E().Probe().Hints->hide();
  }
  QString Shown() const { return Program().Editor->Probe().Hints->Text(); }
  QPointF Centre() const { return QPointF(session.View.PhotoWidth / 2.0, session.View.PhotoHeight / 2.0); }

  // Runs the real open-photo dialog, reads the folder it starts in and cancels it.
  QString DialogFolder() {
    QString seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
      if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        seen = d->directory().absolutePath();
        d->reject();
      }
    });
    poll.start(20);
    E().SetDialogs(nullptr);  // the real dialogs
    EXPECT_EQ(E().ChooseFile(TFileChoice::OpenPhoto), QString());
    E().SetDialogs(&dialogs);
    return seen;
  }
};

TEST_F(HintPanelTest, PaintOrEraseBeforeTheBodyIsMarkedSaysToMarkItFirst) {
  const QString note = LangString(QStringLiteral("PodpowiedzNajpierwZaznacz"));
  ASSERT_FALSE(note.isEmpty());
  for (int slot : {4, 9}) {
    E().Probe().Hints->hide();
    SwitchMode(QStringLiteral("LAKIEROWANIE"));
    Click(Slot(slot));
    ASSERT_EQ(session.PointerAction, slot == 4 ? ActionPaint : ActionErase);
    Stroke({Centre()});
    EXPECT_EQ(Shown(), note) << "slot " << slot;
  }
  // Other tools say nothing, even with nothing marked.
  E().Probe().Hints->hide();
  Click(E().Probe().MoveToolButton);  // MOVE
  Stroke({Centre()});
  EXPECT_EQ(Shown(), QString());

  // Once any of the body is marked, strokes show and need no note.
  session.SelectionLayer->Pixel(session.View.PhotoWidth / 3, session.View.PhotoHeight / 3)[3] = 255;
  session.SelectionLayer->UploadTiles(false);
  for (int slot : {4, 9}) {
    E().Probe().Hints->hide();
    SwitchMode(QStringLiteral("LAKIEROWANIE"));
    Click(Slot(slot));
    Stroke({Centre()});
    EXPECT_EQ(Shown(), QString()) << "slot " << slot;
  }
}

TEST_F(HintPanelTest, EnteringMarkingWithPaintSaysThePaintIsOnlyHidden) {
  SwitchMode(QStringLiteral("ZAZNACZANIE"));
  EXPECT_EQ(Shown(), QString()) << "no paint yet";

  SwitchMode(QStringLiteral("LAKIEROWANIE"));
  Click(Slot(4));
  Stroke({Centre()});  // no frame drawn since: the paint is not uploaded yet
  E().Probe().Hints->hide();
  SwitchMode(QStringLiteral("PRZYCIEMNIANIE"));
  EXPECT_EQ(Shown(), QString()) << "other modes show the paint";
  SwitchMode(QStringLiteral("ZAZNACZANIE"));
  EXPECT_EQ(Shown(), LangString(QStringLiteral("PodpowiedzLakierUkryty")));
  EXPECT_FALSE(Shown().isEmpty());
}

TEST_F(HintPanelTest, BrushSlidersReadOutSizeInPhotoPixelsAndSoftness) {
  SwitchMode(QStringLiteral("LAKIEROWANIE"));
  const QString pattern = LangString(QStringLiteral("PodpowiedzPedzel"));
  ASSERT_TRUE(pattern.contains(QLatin1String("%1")) && pattern.contains(QLatin1String("%2")));
  // Softness to the far left, then size to the far right: the hard 128-pixel disc.
  QTest::mousePress(E().Probe().SoftnessSlider, Qt::LeftButton, {}, QPoint(0, 5));
  EXPECT_FALSE(Shown().isEmpty());
  QTest::mouseRelease(E().Probe().SoftnessSlider, Qt::LeftButton, {}, QPoint(0, 5));
  QTest::mousePress(E().Probe().SizeSlider, Qt::LeftButton, {}, QPoint(141, 5));
  EXPECT_EQ(Shown(), pattern.arg(128).arg(0));
  QTest::mouseRelease(E().Probe().SizeSlider, Qt::LeftButton, {}, QPoint(141, 5));
  // Softness knob at 36 of the track's 92 pixels: the rim fades out just inside radius 61.
  QTest::mousePress(E().Probe().SoftnessSlider, Qt::LeftButton, {}, QPoint(70, 5));
  EXPECT_EQ(Shown(), pattern.arg(121).arg(39));
  QTest::mouseRelease(E().Probe().SoftnessSlider, Qt::LeftButton, {}, QPoint(70, 5));

  session.BrushSize = 64;
  session.BrushSoftness = 1.0f;
  GenerateBrush(session.CurrentBrush, session.BrushSize, BrushSoftWidth(session.BrushSize, session.BrushSoftness));
}

// A press on a knob leaves it where it stands; a drag from it moves it along its track.
TEST_F(HintPanelTest, BrushKnobsMoveWhenDraggedNotWhenPressed) {
  SwitchMode(QStringLiteral("LAKIEROWANIE"));
  session.BrushSize = 64;
  E().ShowToolSettings();  // the knobs where the brush puts them
  TImage* knob = E().Probe().SizeSlider->Knob();
  ASSERT_EQ(E().Probe().SizeSlider->KnobLeft(), 118);  // the largest brush
  QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(4, 7));
  EXPECT_EQ(E().Probe().SizeSlider->KnobLeft(), 118);
  EXPECT_EQ(session.BrushSize, 64);
  // 50 pixels left of the knob's edge is track position 68: the knob's left edge goes to 64.
  QMouseEvent drag(QEvent::MouseMove, QPointF(-50, 7), knob->mapToGlobal(QPointF(-50, 7)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(knob, &drag);
  EXPECT_EQ(E().Probe().SizeSlider->KnobLeft(), 64);
  EXPECT_EQ(session.BrushSize, BrushSizeFromKnob(64, E().Probe().SizeSlider->width()));
  QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(4, 7));

  session.BrushSize = 64;
  GenerateBrush(session.CurrentBrush, session.BrushSize, BrushSoftWidth(session.BrushSize, session.BrushSoftness));
  E().ShowToolSettings();
}

TEST_F(HintPanelTest, OpenDialogStartsInTheFolderOfTheLastPhotoOpened) {
  session.Files.Forget();
  EXPECT_EQ(DialogFolder(), QDir(ProgramDir() + "sample").absolutePath());

  QTemporaryDir first, second;
  ASSERT_TRUE(first.isValid() && second.isValid());
  const QString photo = first.filePath(QStringLiteral("auto.bmp"));
  ASSERT_TRUE(QFile::copy(ProgramDir() + "sample/profil.bmp", photo));
  nextPhotoFile = photo;
  Click(Slot(2));  // ZDJECIE: open a photo
  ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
  EXPECT_EQ(DialogFolder(), QDir(first.path()).absolutePath());

  // A file that is refused was not opened: the dialog stays where the last photo came from.
  QFile broken(second.filePath(QStringLiteral("zepsute.jpg")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a photo");
  broken.close();
  nextPhotoFile = broken.fileName();
  Click(Slot(2));
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(DialogFolder(), QDir(first.path()).absolutePath());
  session.Files.Forget();
}

}  // namespace
