// Not a benchmark: starts the editor as the program does (sample photo, photo mode), reports the
// resident memory after start-up, then the processor time the idle editor takes over 10 seconds,
// first drawing on every timer tick, then drawing only when something changed. Run under an X
// server: idle_probe BIN_DIR.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

#include "Device.h"
#include "EditSession.h"
#include "MEditor.h"
#include "InscriptionEditor.h"
#include "PickColor.h"
#include "PickElement.h"

namespace {

// User plus system time of this process in seconds, from /proc.
double CpuSeconds() {
  QFile f(QStringLiteral("/proc/self/stat"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = f.readAll();
  // Fields after the command name (which is in parentheses and may hold spaces).
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
  return ticks / double(sysconf(_SC_CLK_TCK));
}

long ResidentKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

double IdleShare(int ms) {
  const double cpu = CpuSeconds();
  QElapsedTimer t;
  t.start();
  QTest::qWait(ms);
  return (CpuSeconds() - cpu) / (t.elapsed() / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: idle_probe BIN_DIR\n");
    return 2;
  }
  SetProgramDir(QString::fromLocal8Bit(argv[1]));
  OpenLangIni();
  static TEditSession session;  // outlives the windows: the probe ends without tearing down
  auto* editor = new TMainEditor(session);
  editor->ColorChooser = new TColorChooser();
  editor->ElementsChooser = new TElementsChooser(session);
  editor->InscriptionEditor = new TInscriptionEditor(session);
  editor->ShowCentred();
  if (!QTest::qWaitFor([editor] { return editor->DrawingPanel->GLReady(); }, 10000)) return 1;
  QTest::qWait(2000);  // start-up settles
  std::printf("resident after start-up: %ld MB\n", ResidentKb() / 1024);
  editor->DrawEveryTick = true;
  std::printf("idle, a frame every tick:      %.1f%% of one core\n", 100 * IdleShare(10000));
  editor->DrawEveryTick = false;
  std::printf("idle, frames only on a change: %.1f%% of one core\n", 100 * IdleShare(10000));
  std::fflush(stdout);
  _exit(0);  // the measurement is all; skip the credits and shutdown
}
