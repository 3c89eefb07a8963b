/*
 * Builds the program's windows once per test process, then lets each test drive the editor with
 * synthetic mouse events and read back what it draws. The windows share the one session held by
 * Program(), so changes carry over from test to test except where EditorTest::SetUp resets them.
 * With the frame timer stopped after start-up, picture checks go through ReadPanel, which draws a
 * frame and copies it out. Questions the editor asks are answered by the TTestDialogs object that
 * SetUp installs and TearDown removes.
 */
#include "EditorFixture.h"

#include <GL/gl.h>

#include <QApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <cstring>

#include "Device.h"
#include "InscriptionEditor.h"
#include "PickColor.h"
#include "PickElement.h"
#include "EditSession.h"

namespace {

// The windows in the program's start order, created once: the editor's creation (audio, catalog,
// five layers, sample photo) is the slow part.
class EditorEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SetProgramDir(CARSTYLER_BIN_DIR);
    // Taken before any window exists: the limit is process-wide, so a later reading would include
    // whatever the start-up did to it.
    ReaderLimitBeforeStartUp = QImageReader::allocationLimit();
    // As the program starts: the cursors are loaded before any window.
    LoadCursors();
    OpenLangIni();
    TProgramUnderTest& p = Program();
    p.ColorChooser = new TColorChooser();
    p.ElementsChooser = new TElementsChooser(p.Session);
    p.InscriptionEditor = new TInscriptionEditor(p.Session);
    p.Editor = new TMainEditor(p.Session);
    p.Editor->SetPickers({p.ColorChooser, p.ElementsChooser, p.InscriptionEditor});
    p.Editor->ShowCentred();
    // Waiting this way keeps the event loop running. After 10 seconds the assertion leaves SetUp,
    // and the steps below it are skipped.
    ASSERT_TRUE(QTest::qWaitFor([&p] { return p.Editor->Probe().DrawingPanel->GLReady(); }, 10000));
    // The music and the element catalog follow the first frame.
    ASSERT_TRUE(QTest::qWaitFor([&p] { return p.Editor->StartUpFinished(); }, 10000));
    // Frames are drawn when a test reads one, so edge scrolling and the pulses never run between
    // a test's steps.
    p.Editor->Probe().FrameTimer.stop();
  }

  // The editor goes first because SetPickers gave it pointers to the other three. Deleting is
  // harmless for windows a failed SetUp never made, as their pointers are still null.
  void TearDown() override {
    TProgramUnderTest& p = Program();
    delete p.Editor;
    delete p.InscriptionEditor;
    delete p.ElementsChooser;
    delete p.ColorChooser;
    p.Editor = nullptr;
    p.InscriptionEditor = nullptr;
    p.ElementsChooser = nullptr;
    p.ColorChooser = nullptr;
    FreeLangIni();
  }
};

// The initializer runs before main, which registers the environment in time for the test run.
// googletest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new EditorEnvironment);

// Delivers the move synchronously and with no button reported, so it suits hovering but not
// dragging.
void SendMove(QWidget* w, QPoint p) {
  QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace

int ReaderLimitBeforeStartUp = -1;

TProgramUnderTest& Program() {
  static TProgramUnderTest program;
  return program;
}

void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

Rgb PanelFrame::At(int x, int y) const {
  const int w = TViewState::kPanelWidth, h = TViewState::kPanelHeight;
  if (x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1};
  // glReadPixels fills the buffer from the bottom row, so y = 0 reads row h - 1, the last one.
  // Each pixel takes 4 bytes, and the alpha is left out of the result.
  const uint8_t* p = &pixels_[(static_cast<size_t>(h - 1 - y) * w + x) * 4];  // rows bottom-up
  return {p[0], p[1], p[2]};
}

Rgb PanelFrame::AtPhoto(float x, float y) const {
  // Uses the view as it is now, not as it was when the frame was read: scrolling or zooming in
  // between makes the lookup miss.
  const TPointF p = PhotoToPanel(Program().Session.View, x, y);
  return At(int(std::lround(p.x)), int(std::lround(p.y)));
}

PanelFrame ReadPanel() {
  Program().Editor->DrawFrame();
  PanelFrame f;
  // Full size even when reading fails below, so At can still index the frame and finds black.
  f.pixels_.assign(static_cast<size_t>(TViewState::kPanelWidth) * TViewState::kPanelHeight * 4, 0);
  if (!MakeCurrentGL()) {
    ADD_FAILURE() << "no view";
    return f;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, TViewState::kPanelWidth, TViewState::kPanelHeight, GL_RGBA, GL_UNSIGNED_BYTE,
               f.pixels_.data());
  return f;
}

QImage EditorShot() {
  const PanelFrame frame = ReadPanel();
  QImage panel(TViewState::kPanelWidth, TViewState::kPanelHeight, QImage::Format_RGB888);
  for (int y = 0; y < panel.height(); ++y)
    for (int x = 0; x < panel.width(); ++x) {
      const Rgb c = frame.At(x, y);
      panel.setPixelColor(x, y, QColor(c.r, c.g, c.b));
    }
  QImage shot = Program().Editor->grab().toImage().convertToFormat(QImage::Format_RGB888);
  // The painter is a temporary that ends with this statement, so it has let go of the picture
  // before the return.
  QPainter(&shot).drawImage(Program().Editor->Probe().DrawingPanel->pos(), panel);
  return shot;
}

QString TTestDialogs::ChoosePhotoFile(const QString&) {
  Shown << QStringLiteral("ChoosePhotoFile");
  return NextPhotoFile;
}

QString TTestDialogs::ChooseProjectFile(bool save, const QString&) {
  Shown << (save ? QStringLiteral("ChooseProjectFile(save)") : QStringLiteral("ChooseProjectFile"));
  return NextProjectFile;
}

QString TTestDialogs::ChooseSaveFile(const QString& suggested, QString& filter,
                                     TPictureSizes& sizes) {
  Shown << QStringLiteral("ChooseSaveFile");
  // Copied before AtFull is overwritten, so a test sees what the editor offered and not the
  // answer.
  OfferedSizes = sizes;
  sizes.AtFull = SaveAtFull;
  return SaveFile ? SaveFile(suggested, filter) : QString();
}

bool TTestDialogs::ShowProgress(const QString&, double done) {
  Progress.push_back(done);
  if (Progressing) return Progressing(done) || done >= 1;
  // With CancelAt at 0.5, a report of 0.4 goes on, 0.5 cancels, and 1.0 goes on again, since
  // finished work cannot be cancelled. The default of 2 never cancels.
  return done < CancelAt || done >= 1;
}

bool TTestDialogs::SetUpPrinter(QPrinter& printer) {
  Shown << QStringLiteral("SetUpPrinter");
  return Printer && Printer(printer);
}

bool TTestDialogs::Ask(TQuestion, const QString&, const QString& text) {
  Questions << text;
  // Answers are used up in order: with only No queued, the first question gets No and the second
  // Yes.
  if (Answers.empty()) return true;
  const bool yes = Answers.front();
  Answers.pop_front();
  return yes;
}

TUnsavedAnswer TTestDialogs::AskUnsaved(const QString& caption, const QString& text) {
  if (Unsaved) return Unsaved(caption, text);
  ADD_FAILURE() << "unexpected unsaved-work question";
  return TUnsavedAnswer::Cancel;
}

void TTestDialogs::ShowError(const QString& text) { Errors << text; }

void TTestDialogs::OpenDocument(const QString& path) { Documents << path; }

void EditorTest::SetUp() {
  ASSERT_NE(Program().Editor, nullptr);
  // Installed before the mode change and the photo, so that questions raised by them already reach
  // this test's dialogs.
  E().SetDialogs(&dialogs);
  Program().ColorChooser->hide();
  E().setEnabled(true);

  session.ResetTools();
  E().ModeClick(TMode::Photo);
  ASSERT_EQ(ModeKeyOf(session), "ZDJECIE");
  ASSERT_TRUE(E().OpenPhoto(QStringLiteral("DEMO"), false));
  E().BackgroundMouseMove();
  E().DrawFrame();  // the frame centres the photo
}

void EditorTest::TearDown() {
  // The window outlives the test, so a button left down by a test that stopped early would carry
  // into the next one. This comes while the dialogs are still installed, in case the release asks
  // something.
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton})
    if (held_ & b) Release(QPoint(400, 300), b);
  E().SetDialogs(nullptr);  // this test's dialogs go with it
}

void EditorTest::Click(TButtonImage* button) {
  ASSERT_NE(button, nullptr);
  const QPoint c = button->rect().center();
  QEnterEvent enter(c, c, button->mapToGlobal(c));
  QApplication::sendEvent(button, &enter);
  QTest::mouseClick(button, Qt::LeftButton, {}, c);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
}

TButtonImage* EditorTest::ModeButton(const QString& key) {
  TMode mode;
  if (ModeOf(key, mode)) return E().Probe().ModeButtons[static_cast<size_t>(mode)];
  ADD_FAILURE() << "no mode " << key.toStdString();
  return nullptr;
}

void EditorTest::SwitchMode(const QString& key) {
  Click(ModeButton(key));
}

TButtonImage* EditorTest::Slot(int n) {
  return E().ToolSlots().at(n - 1);
}

void EditorTest::Move(QPoint p) {
  // A drag goes through QTest, like the press and release around it; SendMove would report that no
  // button is down.
  if (held_ != Qt::NoButton)
    QTest::mouseMove(E().Probe().DrawingPanel, p);
  else
    SendMove(E().Probe().DrawingPanel, p);
}

void EditorTest::Press(QPoint p, Qt::MouseButton button) {
  held_ |= button;
  QTest::mousePress(E().Probe().DrawingPanel, button, {}, p);
}

void EditorTest::Release(QPoint p, Qt::MouseButton button) {
  // Clears just this button: with left and right held, releasing left keeps right.
  held_ &= ~Qt::MouseButtons(button);
  QTest::mouseRelease(E().Probe().DrawingPanel, button, {}, p);
}

QPoint EditorTest::PanelPosOf(QPointF photo) const {
  const TPointF p = PhotoToPanel(session.View, float(photo.x()), float(photo.y()));
  return QPoint(int(std::lround(p.x)), int(std::lround(p.y)));
}

void EditorTest::PointAt(QPointF photo) {
  const QPoint p = PanelPosOf(photo);
  Move(p);
  Move(p);
}

void EditorTest::ClickCorner(QPointF photo) {
  PointAt(photo);
  const QPoint p = PanelPosOf(photo);
  Press(p);
  Release(p);
}

void EditorTest::Stroke(const std::vector<QPointF>& photo) {
  // front() and back() need at least one point. For points A and B the panel gets: move A twice,
  // press A, move A, B, B, release B.
  if (photo.empty()) return;
  PointAt(photo.front());
  Press(PanelPosOf(photo.front()));
  // Each move stamps at the pointer the previous event left, so the last point needs one more.
  for (const QPointF& q : photo) Move(PanelPosOf(q));
  Move(PanelPosOf(photo.back()));
  Release(PanelPosOf(photo.back()));
}

uint32_t PixelValue(const TTiledLayer& layer, int x, int y) {
  uint32_t v;
  // Copies the four bytes in memory order, so the number depends on the machine: on a
  // little-endian one the alpha, byte 3, is the highest byte.
  std::memcpy(&v, layer.Pixel(x, y), 4);
  return v;
}

uint8_t Alpha(const TTiledLayer& layer, int x, int y) {
  return layer.Pixel(x, y)[3];
}

void SetPixelValue(TTiledLayer& layer, int x, int y, uint32_t value) {
  // Overwrites the alpha along with the colour, and changes the layer's memory without calling
  // UploadTiles.
  std::memcpy(layer.Pixel(x, y), &value, 4);
}
