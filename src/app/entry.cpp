/*
 * Decides from the command line whether this process is the launcher or the editor itself. A
 * launcher run hands the splash program its options and returns 0; the splash then starts the
 * editor with "-nosplash". An editor run picks the language first, then builds the backdrop, whose
 * timers create the other windows inside the event loop.
 */
#include "entry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <malloc.h>

#include "Device.h"
#include "Backdrop.h"

// Index 0 is the program's own name, so an empty or one-item list is a launcher run.
bool IsNormalRun(const QStringList& arguments) {
  return arguments.size() > 1 && arguments[1] == QLatin1String("-nosplash");
}

void LauncherRun(const QString& programDir, const QStringList& passOn, const TStartDetached& start) {
  // The names are joined without a separator, so programDir must end with a slash.
  start(programDir + "splash", passOn, programDir);
}

bool ApplyLanguageToQt(TLanguage language, QTranslator& qtTexts) {
  // The system's own locale where it has the language (en_GB keeps its dates), else the main one.
  const QLocale system = QLocale::system();
  if (language == TLanguage::English) {
    QLocale::setDefault(system.language() == QLocale::English
                            ? system
                            : QLocale(QLocale::English, QLocale::UnitedStates));
    return true;  // Qt's own texts are English already
  }
  QLocale::setDefault(system.language() == QLocale::Polish ? system
                                                           : QLocale(QLocale::Polish, QLocale::Poland));
  // QLocale() is the default set just above, so the order matters.
  if (!qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(&qtTexts);
  return true;
}

void ReturnLargeBlocksToSystem() { mallopt(M_MMAP_THRESHOLD, 1 << 20); }

int ProgramEntry(int argc, char** argv, const TStartDetached& start) {
  ReturnLargeBlocksToSystem();
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (!IsNormalRun(arguments)) {
    QCoreApplication core(argc, argv);  // for the program folder only; no window is created
    LauncherRun(ProgramDir(), LanguageArguments(arguments), start);
    return 0;
  }
  QApplication app(argc, argv);
  // Windows hide and show during a run; the backdrop ends the loop itself with quit().
  QApplication::setQuitOnLastWindowClosed(false);
  const TLanguage language = ChooseLanguage(
      arguments, [](const char* name) { return qEnvironmentVariable(name); });
  SetInterfaceLanguage(language);
  QTranslator qtTexts;
  ApplyLanguageToQt(language, qtTexts);
  int code = 0;
  {
    // The inner block destroys the backdrop and its windows before FreeLangIni, while the
    // application still exists.
    TBackdrop back;
    LoadCursors();
    back.ShowBackdrop();
    code = QApplication::exec();
  }
  FreeLangIni();
  return code;
}
