#include "entry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "Device.h"
#include "Backdrop.h"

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
  // The interface is Polish: the platform's own dialogs and buttons (Tak/Nie, the file dialog)
  // follow when Qt's Polish translation is installed, and stay English otherwise.
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  int code = 0;
  {
    TBackdrop back;
    LoadCursors();
    back.ShowBackdrop();
    code = QApplication::exec();
  }
  FreeLangIni();
  return code;
}
