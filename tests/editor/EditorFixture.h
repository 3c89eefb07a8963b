#pragma once

// The main editor as the program starts it (pickers first, then the editor, shown on screen with
// its drawing panel's GL context), created once per test program. Each test starts from the
// sample photo in the photo mode with nothing armed, and drives the editor through its buttons
// and the drawing panel's mouse.

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <vector>

#include "EditSession.h"
#include "EditorDialogs.h"
#include "InscriptionEditor.h"
#include "MEditor.h"
#include "PickColor.h"
#include "PickElement.h"

// The program as it starts: one session and the windows that edit it, made once per test program
// (the editor's creation is the slow part).
struct TProgramUnderTest {
  TEditSession Session;
  TColorChooser* ColorChooser = nullptr;
  TElementsChooser* ElementsChooser = nullptr;
  TInscriptionEditor* InscriptionEditor = nullptr;
  TMainEditor* Editor = nullptr;
};
TProgramUnderTest& Program();
// The key of the session's mode; empty before the editor has entered one.
inline QString ModeKeyOf(const TEditSession& session) {
  return session.Mode ? QString::fromLatin1(ModeKey(*session.Mode)) : QString();
}

// Qt's image readers' process-wide allocation limit as it was before the start-up ran.
extern int ReaderLimitBeforeStartUp;

// Readable failures for texts.
void PrintTo(const QString& s, std::ostream* os);

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// One frame of the drawing panel read back from its framebuffer.
class PanelFrame {
 public:
  Rgb At(int x, int y) const;           // panel pixels, origin top-left
  Rgb AtPhoto(float x, float y) const;  // photo pixels, through the current view

 private:
  friend PanelFrame ReadPanel();
  std::vector<uint8_t> pixels_;
};

// Draws one frame and reads it back.
PanelFrame ReadPanel();
// The main editor as the user sees it: its widgets grabbed, with the drawing panel's real frame
// pasted in (a grab cannot read the GL panel).
QImage EditorShot();

// The window's dialogs in tests: answers from queues and hooks instead of windows, and a record of
// what was asked. Cancel where nothing is queued or set; an unexpected unsaved-work question fails.
class TTestDialogs : public TEditorDialogs {
 public:
  QString ChoosePhotoFile(const QString& folder) override;
  QString ChooseProjectFile(bool save, const QString& start) override;
  QString ChooseSaveFile(const QString& suggested, QString& filter, TPictureSizes& sizes) override;
  bool ShowProgress(const QString& text, double done) override;
  bool SetUpPrinter(QPrinter& printer) override;
  bool Ask(TQuestion kind, const QString& caption, const QString& text) override;
  TUnsavedAnswer AskUnsaved(const QString& caption, const QString& text) override;
  void ShowError(const QString& text) override;
  void OpenDocument(const QString& path) override;

  std::deque<bool> Answers;  // to the Yes/No questions; Yes when empty
  QStringList Questions;     // the Yes/No questions' texts
  QStringList Errors;
  QString NextPhotoFile;
  QString NextProjectFile;
  std::function<QString(const QString& suggested, QString& filter)> SaveFile;
  TPictureSizes OfferedSizes;  // what the last save dialog offered
  bool SaveAtFull = true;      // the size the save dialog answers with
  std::vector<double> Progress;  // every progress report
  double CancelAt = 2;           // progress from this fraction on is cancelled
  std::function<bool(double done)> Progressing;  // when set, answers instead of CancelAt
  std::function<bool(QPrinter& printer)> Printer;
  std::function<TUnsavedAnswer(const QString& caption, const QString& text)> Unsaved;
  QStringList Documents;  // opened with the desktop's viewer
  QStringList Shown;      // the file and print dialogs, by their method's name, in order
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TMainEditor& E() { return *Program().Editor; }
  // The session the editor edits.
  TEditSession& session = Program().Session;

  // A real click on an image button: the pointer enters it, then press and release.
  void Click(TButtonImage* button);
  // Clicks the mode button of a mode key.
  void SwitchMode(const QString& key);
  TButtonImage* ModeButton(const QString& key);
  TButtonImage* Slot(int n);  // tool slot 1 ... 10

  // The drawing panel's mouse, in panel pixels as the panel reports them.
  void Move(QPoint p);
  void Press(QPoint p, Qt::MouseButton button = Qt::LeftButton);
  void Release(QPoint p, Qt::MouseButton button = Qt::LeftButton);
  // The panel position, where the tools act, that lies on the given photo pixel in the current
  // view.
  QPoint PanelPosOf(QPointF photo) const;
  // Points the tools at a photo pixel: the first move leaves the pointer there, the second one
  // places the polygon's moving point, which is taken from the previous pointer.
  void PointAt(QPointF photo);
  // A polygon corner by the mouse: point at it, press, release.
  void ClickCorner(QPointF photo);
  // A brush stroke through photo points: press at the first, moves through the rest, release.
  void Stroke(const std::vector<QPointF>& photo);

  // The editor's dialogs for this test. Answers queued for the editor's Yes/No questions (Yes
  // when the queue is empty); what was asked; the errors shown; the next file the open-photo
  // command gets; what the project dialogs answer (empty: Cancel).
  TTestDialogs dialogs;
  std::deque<bool>& answers = dialogs.Answers;
  QStringList& questions = dialogs.Questions;
  QStringList& errors = dialogs.Errors;
  QString& nextPhotoFile = dialogs.NextPhotoFile;
  QString& nextProjectFile = dialogs.NextProjectFile;

 private:
  Qt::MouseButtons held_;
};

uint8_t Alpha(const TTiledLayer& layer, int x, int y);
uint32_t PixelValue(const TTiledLayer& layer, int x, int y);
void SetPixelValue(TTiledLayer& layer, int x, int y, uint32_t value);
