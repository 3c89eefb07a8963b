// The editor's desktop habits on the real window: undo and redo by keys, the wheel, dropped photos
// and the unsaved-work question.

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QToolTip>
#include <QDropEvent>
#include <QImage>
#include <QKeySequence>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>

#include "Device.h"
#include "EditorFixture.h"
#include "History.h"
#include "EditSession.h"

namespace {

bool SameFrame(const PanelFrame& a, const PanelFrame& b) {
  for (int y = 0; y < TViewState::kPanelHeight; ++y)
    for (int x = 0; x < TViewState::kPanelWidth; ++x) {
      const Rgb p = a.At(x, y), q = b.At(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
    }
  return true;
}

}  // namespace

class DesktopHabitsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    dialogs.Unsaved = [this](const QString&, const QString& text) {
      unsavedAsked << text;
      const auto a = unsavedAnswer;
      return a;
    };
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&E(), Qt::Key(key), modifiers);
  }
  // The photo pixel at panel position (x, y) in the current view.
  static QPointF PhotoAt(int x, int y) {
    return QPointF((x - Program().Session.View.CentreX + Program().Session.View.ScrollX) / Program().Session.View.ViewScale,
                   (y - Program().Session.View.CentreY + Program().Session.View.ScrollY) / Program().Session.View.ViewScale);
  }
  void Wheel(QPoint at, int delta) {
    QWheelEvent w(at, E().Probe().DrawingPanel->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(E().Probe().DrawingPanel, &w);
    E().DrawFrame();  // the frame centres the view anew
  }
  void Drop(const QString& file) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    const QPoint at(500, 300);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&E(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&E(), &drop);
  }
  // One edit: the whole picture mirrored.
  void MakeAChange() {
    SwitchMode("ZDJECIE");
    Click(Slot(3));
    ASSERT_TRUE(session.History->Modified());
  }

  QStringList unsavedAsked;
  TUnsavedAnswer unsavedAnswer = TUnsavedAnswer::Cancel;
};

TEST_F(DesktopHabitsTest, AStrokeUndoneAndRedoneByKeysLeavesTheFrameAsBeforeAndAfter) {
  // The body as if selected: the photo lets paint show where its alpha is 0.
  for (int y = 400; y < 760; ++y)
    for (int x = 250; x < 700; ++x) session.PhotoLayer->Pixel(x, y)[3] = 0;
  session.PhotoLayer->UploadTiles(false);
  const PanelFrame before = ReadPanel();
  SwitchMode("LAKIEROWANIE");
  Click(Slot(4));
  ASSERT_EQ(session.PointerAction, ActionPaint);
  session.PaintColor.Color = 0x0000FF;  // red, as if chosen
  Stroke({{560, 480}, {600, 500}, {640, 520}});
  Stroke({{300, 700}, {340, 700}});
  SwitchMode("ZDJECIE");  // no pulsing overlay in the frames compared
  const PanelFrame after = ReadPanel();
  ASSERT_FALSE(SameFrame(before, after)) << "the strokes show";
  ASSERT_EQ(session.History->Steps(), 2u) << "one step per stroke";

  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Alpha(*session.PaintLayer, 320, 700), 0) << "the second stroke went first";
  EXPECT_GT(Alpha(*session.PaintLayer, 600, 500), 0);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(SameFrame(ReadPanel(), before));
  EXPECT_FALSE(session.History->Modified());
  Key(Qt::Key_Y, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(SameFrame(ReadPanel(), after));

  // The buttons do the same, greyed when there is nothing left to do.
  E().UpdateHistoryButtons();
  EXPECT_TRUE(E().Probe().UndoButton->Enabled());
  EXPECT_FALSE(E().Probe().RedoButton->Enabled());
  Click(E().Probe().UndoButton);
  Click(E().Probe().UndoButton);
  EXPECT_TRUE(SameFrame(ReadPanel(), before));
  EXPECT_FALSE(E().Probe().UndoButton->Enabled());
  EXPECT_TRUE(E().Probe().RedoButton->Enabled());
  Click(E().Probe().RedoButton);
  Click(E().Probe().RedoButton);
  EXPECT_TRUE(SameFrame(ReadPanel(), after));

  // A picker open: the keys leave the picture alone.
  E().setEnabled(false);
  Key(Qt::Key_Z, Qt::ControlModifier);
  E().setEnabled(true);
  EXPECT_TRUE(SameFrame(ReadPanel(), after));
}

// The shortcuts of the tool panel's commands show what their slots show; Shift matters only
// where a key has two meanings, and Alt makes every key the system's.
TEST_F(DesktopHabitsTest, ShortcutsRunTheToolPanelsCommands) {
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* shown;  // the dialog the command opens; empty: none
  } cases[] = {
      {Qt::Key_O, ctrl, "ChoosePhotoFile"},
      {Qt::Key_O, ctrl | shift, ""},
      {Qt::Key_S, ctrl, "ChooseSaveFile"},
      {Qt::Key_S, ctrl | shift, "ChooseProjectFile(save)"},
      {Qt::Key_P, ctrl, "SetUpPrinter"},
      {Qt::Key_P, ctrl | shift, "SetUpPrinter"},
      {Qt::Key_S, ctrl | Qt::AltModifier, ""},
      {Qt::Key_S, Qt::NoModifier, ""},
      {Qt::Key_Q, ctrl, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
    dialogs.Shown.clear();
    Key(c.key, c.modifiers);
    EXPECT_EQ(dialogs.Shown.join(','), QString::fromLatin1(c.shown));
  }
  // The same commands as the slots: the finishing mode's project slot asks the same dialog.
  SwitchMode("KONIEC");
  dialogs.Shown.clear();
  Click(Slot(4));
  EXPECT_EQ(dialogs.Shown, QStringList({QStringLiteral("ChooseProjectFile(save)")}));

  // Opening from the key drops an unfinished polygon and opens the chosen photo.
  SwitchMode("ZAZNACZANIE");
  Click(Slot(3));
  ClickCorner({300, 300});
  ClickCorner({500, 300});
  ASSERT_EQ(session.Polygon.PolygonCount, 2);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  nextPhotoFile = dir.filePath("small.png");
  QImage small(40, 30, QImage::Format_RGB888);
  small.fill(Qt::red);
  ASSERT_TRUE(small.save(nextPhotoFile));
  Key(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(session.Polygon.PolygonCount, 0);
  EXPECT_EQ(session.View.PhotoWidth, 40);
  EXPECT_TRUE(errors.isEmpty());

  // Help opens the help page.
  Key(Qt::Key_F1);
  EXPECT_EQ(dialogs.Documents, QStringList({ProgramDir() + "help/index.htm"}));
}

TEST_F(DesktopHabitsTest, TheWheelKeepsThePhotoPointUnderThePointer) {
  const float fit = session.View.FitScale;
  const QPoint at(250, 180);
  const QPointF p = PhotoAt(at.x(), at.y());
  Wheel(at, 120);
  EXPECT_NEAR(session.View.ViewScale, fit * 1.25f, 1e-4);
  Wheel(at, 240);
  EXPECT_NEAR(session.View.ViewScale, fit * 1.25f * 1.25f * 1.25f, 1e-4);
  const QPointF q = PhotoAt(at.x(), at.y());
  EXPECT_LE(std::abs(q.x() - p.x()) * session.View.ViewScale, 1.0) << "within a panel pixel";
  EXPECT_LE(std::abs(q.y() - p.y()) * session.View.ViewScale, 1.0);
  for (int i = 0; i < 20; ++i) Wheel(at, 120);
  EXPECT_NEAR(session.View.ViewScale, 3.0f, 1e-4) << "the zoom tools' largest scale";
  for (int i = 0; i < 30; ++i) Wheel(at, -120);
  EXPECT_NEAR(session.View.ViewScale, std::max(fit, 0.21f), 1e-4) << "never below the fit";
}

TEST_F(DesktopHabitsTest, ADroppedPhotoOpensAndUnsavedWorkIsAskedAboutFirst) {
  QTemporaryDir dir;
  const QString file = dir.filePath("dropped.png");
  QImage photo(640, 400, QImage::Format_RGB888);
  photo.fill(QColor(30, 120, 200));
  ASSERT_TRUE(photo.save(file));
  const int width = session.View.PhotoWidth;

  MakeAChange();
  unsavedAnswer = TUnsavedAnswer::Cancel;
  Drop(file);
  EXPECT_EQ(unsavedAsked, QStringList{LangString("NiezapisaneZmiany")});
  EXPECT_EQ(session.View.PhotoWidth, width) << "cancel keeps the picture";

  unsavedAnswer = TUnsavedAnswer::Discard;
  Drop(file);
  EXPECT_EQ(unsavedAsked.size(), 2);
  EXPECT_EQ(session.View.PhotoWidth, 640);
  EXPECT_EQ(session.View.PhotoHeight, 400);
  EXPECT_FALSE(session.History->Modified());
  EXPECT_FALSE(session.History->CanUndo()) << "a new photo starts a new history";

  Drop(file);  // nothing unsaved: no question
  EXPECT_EQ(unsavedAsked.size(), 2);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DesktopHabitsTest, ExitAsksAboutUnsavedWorkOnlyWhenThereIsSome) {
  answers = {false};
  E().ExitClick(E().Probe().ExitButton);
  EXPECT_EQ(questions, QStringList{LangString("Wyjscie")}) << "the question as it always was";
  EXPECT_TRUE(unsavedAsked.isEmpty());

  MakeAChange();
  questions.clear();
  unsavedAnswer = TUnsavedAnswer::Cancel;
  E().ExitClick(E().Probe().ExitButton);
  unsavedAnswer = TUnsavedAnswer::Save;  // the save dialog is cancelled
  E().ExitClick(E().Probe().ExitButton);
  EXPECT_EQ(unsavedAsked.size(), 2);
  EXPECT_TRUE(questions.isEmpty()) << "asked once, not twice";
  EXPECT_TRUE(E().isVisible()) << "the work stays";

  Key(Qt::Key_Z, Qt::ControlModifier);  // back to the picture as opened
  answers = {false};
  E().ExitClick(E().Probe().ExitButton);
  EXPECT_EQ(questions, QStringList{LangString("Wyjscie")});
  EXPECT_EQ(unsavedAsked.size(), 2);
}

// "Zapisz" in the unsaved-work question saves the work itself, as a project that reopens as it
// was; a close from the window system (Alt+F4, the title bar) asks the same question, and
// Cancel keeps the editor and the work.
TEST_F(DesktopHabitsTest, SavingUnsavedWorkKeepsAProjectAndEveryCloseAsks) {
  QTemporaryDir dir;
  const QString photoFile = dir.filePath("other.png");
  QImage other(640, 400, QImage::Format_RGB888);
  other.fill(QColor(200, 60, 30));
  ASSERT_TRUE(other.save(photoFile));
  MakeAChange();
  const QImage before = E().CapturePicture();

  unsavedAnswer = TUnsavedAnswer::Cancel;
  QCloseEvent close;
  QApplication::sendEvent(&E(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_EQ(unsavedAsked, QStringList{LangString("NiezapisaneZmiany")});
  EXPECT_TRUE(E().isVisible());
  EXPECT_TRUE(session.History->Modified());

  unsavedAnswer = TUnsavedAnswer::Save;
  nextProjectFile = dir.filePath("kept");
  Drop(photoFile);
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_TRUE(QFileInfo::exists(dir.filePath("kept.ora"))) << "saved as a project";
  EXPECT_EQ(session.View.PhotoWidth, 640) << "then the dropped photo opened";

  nextProjectFile = dir.filePath("kept.ora");
  SwitchMode("ZDJECIE");
  Click(Slot(4));
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_TRUE(E().CapturePicture() == before) << "the saved work came back";
  EXPECT_FALSE(session.History->Modified());
  nextProjectFile.clear();
}

// The paint model's switch says what it does on hover, like every other button.
TEST_F(DesktopHabitsTest, TheShadingSwitchShowsItsHintOnHover) {
  SwitchMode("LAKIEROWANIE");
  TButtonImage* shading = E().Probe().ShadingSwitch;
  ASSERT_TRUE(shading->isVisible());
  EXPECT_EQ(shading->toolTip(), LangString("CieniowanieKlasyczne"));
  const QPoint centre = shading->rect().center();
  EXPECT_EQ(E().childAt(shading->mapTo(&E(), centre)), shading) << "nothing lies over it";
  QHelpEvent help(QEvent::ToolTip, centre, shading->mapToGlobal(centre));
  QApplication::sendEvent(shading, &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), shading->toolTip());
  QToolTip::hideText();
  SwitchMode("ZDJECIE");
}
