// Not a benchmark: how long a new user waits for the first picture. Each round starts this
// program twice as fresh processes, in alternating order:
//   bare    a window with a GL widget of the drawing panel's size drawing one textured quad;
//   editor  the program's own start (backdrop, windows, sample photo) without the intro's wait,
//           up to the first frame of the drawing panel that shows the sample photo.
// Both count from the moment the process is started and from the application object's creation;
// the report gives every round, the medians and the editor's ratio to the bare window.
// OTHER_PROBE, another build of this probe (an older start-up), adds its editor as a third column.
// Run under an X server: startup_probe BIN_DIR [ROUNDS [OTHER_PROBE]].
#include <GL/gl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QOpenGLWidget>
#include <QProcess>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include "Backdrop.h"
#include "Device.h"
#include "GLFuncs.h"
#include "MEditor.h"

namespace {

constexpr int kPanelLeft = 162, kPanelTop = 154, kPanelWidth = 847, kPanelHeight = 601;

// CLOCK_MONOTONIC in milliseconds: one clock for the parent and its children.
double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// What a child reports: milestones since its process was started ("since start") and since the
// application object was created ("since app").
class TMilestones {
 public:
  TMilestones(double spawnedMs, double appMs) : spawned_(spawnedMs), app_(appMs) {}
  void Mark(const char* name, double at = NowMs()) const {
    std::printf("%s %.1f %.1f\n", name, at - spawned_, at - app_);
    std::fflush(stdout);
  }
  // The last milestone: the measurement is all, skip every destructor.
  [[noreturn]] void Done(const char* name, double at = NowMs()) const {
    Mark(name, at);
    _exit(0);
  }

 private:
  double spawned_, app_;
};

// The baseline: a plain window, the panel's GL widget in its place, one textured quad.
class TBareView : public QOpenGLWidget {
 public:
  explicit TBareView(QWidget* parent) : QOpenGLWidget(parent) {}

 protected:
  void initializeGL() override {
    QImage picture(512, 512, QImage::Format_RGBA8888);
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) picture.setPixel(x, y, qRgb(x / 2, y / 2, 128));
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.constBits());
  }
  void paintGL() override {
    glClearColor(0.5f, 1.0f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-0.9f, -0.9f);
    glTexCoord2f(1, 0), glVertex2f(0.9f, -0.9f);
    glTexCoord2f(1, 1), glVertex2f(0.9f, 0.9f);
    glTexCoord2f(0, 1), glVertex2f(-0.9f, 0.9f);
    glEnd();
    drawn_ = true;
  }

 public:
  bool drawn_ = false;

 private:
  GLuint texture_ = 0;
};

int RunBare(int argc, char** argv, double spawnedMs) {
  const double appMs = NowMs();
  QApplication app(argc, argv);
  const TMilestones marks(spawnedMs, appMs);
  QWidget window;
  window.setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
  window.setFixedSize(1024, 768);
  auto* view = new TBareView(&window);
  view->setGeometry(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);
  QObject::connect(view, &QOpenGLWidget::frameSwapped, [&] {
    if (view->drawn_) marks.Done("frame");
  });
  window.show();
  return QApplication::exec();
}

// True when the panel's last frame shows a photo at its centre: neither the empty framebuffer
// nor the clear colour around the photo.
bool PhotoShown(TGLPanel* panel) {
  const QImage frame = panel->grabFramebuffer();
  if (frame.isNull()) return false;
  const QRgb c = frame.pixel(frame.width() / 2, frame.height() / 2);
  const bool empty = qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0;
  const bool clear = qRed(c) == 127 && qGreen(c) == 255 && qBlue(c) == 127;
  return !empty && !clear;
}

int RunEditor(int argc, char** argv, const QString& binDir, double spawnedMs) {
  const double appMs = NowMs();
  // As the program's normal run starts, minus the intro's deliberate second.
  QApplication app(argc, argv);
  const TMilestones marks(spawnedMs, appMs);
  SetProgramDir(binDir);
  QApplication::setQuitOnLastWindowClosed(false);
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  TBackTiming timing;
  timing.startMs = 0;
  TBackdrop back(timing);
  LoadCursors();
  back.ShowBackdrop();
  // Connected after the backdrop's own handler: runs once the windows exist.
  QObject::connect(&back.StartTimer, &QTimer::timeout, [&] {
    marks.Mark("windows");
    TGLPanel* panel = back.MainEditor->Probe().DrawingPanel;
    QObject::connect(panel, &TGLPanel::frameSwapped, [&marks, panel] {
      // The check's own read-back is not the editor's time.
      const double at = NowMs();
      if (PhotoShown(panel)) marks.Done("frame", at);
    });
  });
  return QApplication::exec();
}

// One child run: its milestones by name, {since start, since app}; empty when it failed.
std::map<QString, std::pair<double, double>> RunChild(const QString& program, const QString& mode,
                                                      const QString& binDir) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const double spawned = NowMs();
  child.start(program, {mode, binDir, QString::number(spawned, 'f', 3)});
  std::map<QString, std::pair<double, double>> marks;
  if (!child.waitForFinished(120000)) {
    child.kill();
    child.waitForFinished();
    return marks;
  }
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> f = line.split(' ');
    if (f.size() == 3) marks[QString::fromLatin1(f[0])] = {f[1].toDouble(), f[2].toDouble()};
  }
  if (!marks.count(QStringLiteral("frame"))) marks.clear();
  return marks;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using TMarks = std::map<QString, std::pair<double, double>>;

std::pair<double, double> Mark(const TMarks& m, const char* name) {
  const auto i = m.find(QString::fromLatin1(name));
  return i == m.end() ? std::make_pair(-1.0, -1.0) : i->second;
}

// other, when given, is another build of this probe whose editor runs as a third column: the
// same measurement of an older start-up in the same run.
int RunRounds(int argc, char** argv, const QString& binDir, int rounds, const QString& other) {
  QCoreApplication core(argc, argv);
  const QString self = QCoreApplication::applicationFilePath();
  struct TSide {
    QString program, mode;
    std::vector<double> start, app, windows;
  };
  std::vector<TSide> sides = {{self, QStringLiteral("--bare"), {}, {}, {}},
                              {self, QStringLiteral("--editor"), {}, {}, {}}};
  if (!other.isEmpty()) sides.push_back({other, QStringLiteral("--editor"), {}, {}, {}});
  const char* names[] = {"bare", "editor", "other editor"};
  std::printf("ms from process start / from the application object (editor: windows made)\n");
  for (int r = 0; r < rounds; ++r) {
    std::printf("round %d:", r + 1);
    // Rotating order, so no side always runs on a warmer machine.
    for (size_t k = 0; k < sides.size(); ++k) {
      TSide& side = sides[(k + size_t(r)) % sides.size()];
      const TMarks marks = RunChild(side.program, side.mode, binDir);
      if (marks.empty()) {
        std::fprintf(stderr, "\n%s did not draw its first frame\n",
                     names[&side - sides.data()]);
        return 1;
      }
      side.start.push_back(Mark(marks, "frame").first);
      side.app.push_back(Mark(marks, "frame").second);
      side.windows.push_back(Mark(marks, "windows").second);
    }
    for (size_t k = 0; k < sides.size(); ++k)
      std::printf("   %s %.0f / %.0f", names[k], sides[k].start.back(), sides[k].app.back());
    std::printf("\n");
  }
  std::printf("median:");
  for (size_t k = 0; k < sides.size(); ++k) {
    std::printf("   %s %.0f / %.0f", names[k], Median(sides[k].start), Median(sides[k].app));
    if (k > 0) std::printf(" (windows %.0f)", Median(sides[k].windows));
  }
  std::printf("\n");
  for (size_t k = 1; k < sides.size(); ++k)
    std::printf("%s / bare: %.2f from process start, %.2f from the application object\n", names[k],
                Median(sides[k].start) / Median(sides[0].start),
                Median(sides[k].app) / Median(sides[0].app));
  std::printf("(the program itself shows its intro for %d ms more before creating the windows)\n",
              TBackTiming().startMs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && QByteArray(argv[1]) == "--bare") return RunBare(argc, argv, std::atof(argv[3]));
  if (argc >= 4 && QByteArray(argv[1]) == "--editor")
    return RunEditor(argc, argv, QString::fromLocal8Bit(argv[2]), std::atof(argv[3]));
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_probe BIN_DIR [ROUNDS [OTHER_PROBE]]\n");
    return 2;
  }
  const QString binDir = QString::fromLocal8Bit(argv[1]);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const QString other = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  return RunRounds(argc, argv, binDir.endsWith('/') ? binDir : binDir + '/', rounds, other);
}
