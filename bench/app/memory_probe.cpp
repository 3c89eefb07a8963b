// Not a benchmark: the editor's resident memory as a user's first minutes grow it. The program
// starts as it does for a user (backdrop, windows, journal, sample photo, no intro wait); then a
// 4000x3000 photo is opened, a body is marked with one closed polygon and six brush strokes are
// painted, all through the drawing panel's mouse. After each stage the report gives the resident
// size (VmRSS, with its anonymous, file and shared parts) and its peak so far (VmHWM) in MB.
// STAGES (1 ... 4, all by default) ends the run after that many, for a heap profiler's look at
// one of them. Run under an X server: memory_probe BIN_DIR [STAGES].
// The journal is kept in a temporary folder that goes at the end.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Backdrop.h"
#include "Device.h"
#include "EditSession.h"
#include "EditorDialogs.h"
#include "MEditor.h"
#include "View.h"
#include "WorkJournal.h"
#include "entry.h"

namespace {

// Kilobytes of a field of /proc/self/status.
long StatusKb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith(field)) return l.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
  return 0;
}

void Report(const char* stage) {
  std::printf("%-34s resident %4ld MB (anonymous %4ld, files %3ld, shared %3ld)   peak %4ld MB\n",
              stage, StatusKb("VmRSS:") / 1024, StatusKb("RssAnon:") / 1024,
              StatusKb("RssFile:") / 1024, StatusKb("RssShmem:") / 1024, StatusKb("VmHWM:") / 1024);
  std::fflush(stdout);
}

// Yes to every question (the polygon's close), nothing else asked.
class TYesDialogs : public TEditorDialogs {
 public:
  QString ChoosePhotoFile(const QString&) override { return {}; }
  QString ChooseProjectFile(bool, const QString&) override { return {}; }
  QString ChooseSaveFile(const QString&, QString&, TPictureSizes&) override { return {}; }
  bool ShowProgress(const QString&, double) override { return true; }
  bool SetUpPrinter(QPrinter&) override { return false; }
  bool Ask(TQuestion, const QString&, const QString&) override { return true; }
  TUnsavedAnswer AskUnsaved(const QString&, const QString&) override {
    return TUnsavedAnswer::Discard;
  }
  void ShowError(const QString& text) override {
    std::fprintf(stderr, "error shown: %s\n", qPrintable(text));
  }
  void OpenDocument(const QString&) override {}
};

// A photo with detail everywhere: smooth gradients under noise, as a camera's JPEG is.
QString WritePhoto(const QString& folder) {
  QImage photo(4000, 3000, QImage::Format_RGB888);
  QRandomGenerator random(7);
  for (int y = 0; y < photo.height(); ++y) {
    uchar* row = photo.scanLine(y);
    for (int x = 0; x < photo.width(); ++x) {
      const int n = int(random.bounded(24u));
      row[3 * x] = uchar(std::min(255, 60 + x / 25 + n));
      row[3 * x + 1] = uchar(std::min(255, 40 + y / 20 + n));
      row[3 * x + 2] = uchar(std::min(255, 90 + (x + y) / 60 + n));
    }
  }
  const QString path = folder + QStringLiteral("/photo-12mpx.jpg");
  return photo.save(path, "JPEG", 90) ? path : QString();
}

class TDriver {
 public:
  explicit TDriver(TMainEditor& editor) : editor_(editor), session_(editor.Session()) {}

  void ClickButton(TButtonImage* button) {
    const QPoint c = button->rect().center();
    QEnterEvent enter(c, c, button->mapToGlobal(c));
    QApplication::sendEvent(button, &enter);
    QTest::mouseClick(button, Qt::LeftButton, {}, c);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
  }
  void ClickSlot(int n) { ClickButton(editor_.ToolSlots().at(size_t(n - 1))); }
  void ClickMode(TMode mode) { ClickButton(editor_.Probe().ModeButtons[size_t(mode)]); }

  QPoint PanelPos(QPointF photo) const {
    const TPointF p = PhotoToPanel(session_.View, float(photo.x()), float(photo.y()));
    return {int(std::lround(p.x)), int(std::lround(p.y))};
  }
  void Move(QPoint p, bool held) {
    QWidget* w = editor_.Probe().DrawingPanel;
    if (held) {
      QTest::mouseMove(w, p);
      return;
    }
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  // The tools act where the previous move left the pointer: two moves put it there.
  void PointAt(QPointF photo) {
    Move(PanelPos(photo), false);
    Move(PanelPos(photo), false);
  }
  void ClickCorner(QPointF photo) {
    PointAt(photo);
    QTest::mousePress(editor_.Probe().DrawingPanel, Qt::LeftButton, {}, PanelPos(photo));
    QTest::mouseRelease(editor_.Probe().DrawingPanel, Qt::LeftButton, {}, PanelPos(photo));
  }
  void Stroke(const std::vector<QPointF>& photo) {
    PointAt(photo.front());
    QTest::mousePress(editor_.Probe().DrawingPanel, Qt::LeftButton, {}, PanelPos(photo.front()));
    for (const QPointF& q : photo) Move(PanelPos(q), true);
    Move(PanelPos(photo.back()), true);
    QTest::mouseRelease(editor_.Probe().DrawingPanel, Qt::LeftButton, {}, PanelPos(photo.back()));
  }
  // What the stage leaves once its work is done: the frame drawn, the journal written.
  void Settle() {
    editor_.DrawFrame();
    if (editor_.Journal()) editor_.Journal()->Flush();
    QTest::qWait(1000);
  }

 private:
  TMainEditor& editor_;
  TEditSession& session_;
};

int RunProbe(const QString& binDir, int stages) {
  QTemporaryDir work;
  if (!work.isValid()) return 1;
  // The journal's folder follows the data home: kept apart from the user's own.
  qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));
  SetProgramDir(binDir);
  QApplication::setQuitOnLastWindowClosed(false);
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  TBackTiming timing;
  timing.startMs = 0;
  TBackdrop back(timing);
  LoadCursors();
  back.ShowBackdrop();
  if (!QTest::qWaitFor([&] { return back.MainEditor && back.MainEditor->StartUpFinished(); },
                       20000))
    return 1;
  TMainEditor& editor = *back.MainEditor;
  QTest::qWait(2000);  // start-up settles
  Report("after start-up (sample photo)");
  if (stages < 2) _exit(0);

  TYesDialogs dialogs;
  editor.SetDialogs(&dialogs);
  const QString photo = WritePhoto(work.path());
  if (photo.isEmpty() || !editor.OpenPhoto(photo, false)) return 1;
  TDriver drive(editor);
  drive.Settle();
  Report("12 Mpx photo opened");
  if (stages < 3) _exit(0);

  // The editing size is 2048 x 1536: a body across most of it, one edge on the photo's border.
  drive.ClickMode(TMode::Selection);
  drive.ClickSlot(2);  // a new selection: the polygon tool
  const QPointF corners[] = {{300, 500}, {900, 300}, {1700, 350}, {2047, 800},
                             {1900, 1300}, {600, 1350}, {250, 1000}};
  for (const QPointF& c : corners) drive.ClickCorner(c);
  drive.ClickCorner(corners[0]);  // closes: the question is answered Yes
  drive.Settle();
  Report("one polygon closed");
  if (stages < 4) _exit(0);

  drive.ClickMode(TMode::Paint);
  drive.ClickSlot(4);  // the paint brush
  for (int k = 0; k < 6; ++k) {
    std::vector<QPointF> points;
    for (int i = 0; i <= 40; ++i)
      points.emplace_back(400 + 30.0 * i, 500 + 120.0 * k + 40 * std::sin(i / 5.0));
    drive.Stroke(points);
  }
  drive.Settle();
  Report("six strokes painted");
  editor.SetDialogs(nullptr);
  std::fflush(stdout);
  _exit(0);  // the measurement is all; skip the credits and shutdown
}

}  // namespace

int main(int argc, char** argv) {
  ReturnLargeBlocksToSystem();  // as the program starts
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: memory_probe BIN_DIR [STAGES]\n");
    return 2;
  }
  int result = 1;
  QTimer::singleShot(0, [&] {
    result = RunProbe(QString::fromLocal8Bit(argv[1]), argc > 2 ? std::atoi(argv[2]) : 4);
    QApplication::exit(result);
  });
  QApplication::exec();
  return result;
}
