#include "entry.h"

#include <QApplication>
#include <QCoreApplication>

#include "Device.h"
#include "back.h"

bool IsNormalRun(const QStringList& arguments) {
  return arguments.size() > 1 && arguments[1] == QLatin1String("-nosplash");
}

void LauncherRun(const QString& programDir, const TStartDetached& start) {
  start(programDir + "splash", QStringList(), programDir);
}

int ProgramEntry(int argc, char** argv, const TStartDetached& start) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (!IsNormalRun(arguments)) {
    QCoreApplication core(argc, argv);  // for the program folder only; no window is created
    LauncherRun(ProgramDir(), start);
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  int code = 0;
  {
    TFormBack back;
    LoadCursors();
    back.ShowBackdrop();
    code = QApplication::exec();
  }
  FreeLangIni();
  return code;
}
