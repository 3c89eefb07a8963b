#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "Language.h"

class QTranslator;

// Starts a program detached: (program, arguments, working directory) -> started.
using TStartDetached = std::function<bool(const QString&, const QStringList&, const QString&)>;

// The real run is selected by "-nosplash" as the first argument, exactly; anything else is a
// launcher run, which only starts the splash program.
bool IsNormalRun(const QStringList& arguments);

// Asks for the splash program of programDir to be started there with passOn (the options the
// editor's real run needs, such as the language); the result is ignored.
void LauncherRun(const QString& programDir, const QStringList& passOn, const TStartDetached& start);

// Makes Qt's own texts (dialog buttons, the file dialog) and its number formats follow the
// interface language: Polish installs Qt's Polish translation when it is there. The translator is
// the caller's, kept alive as long as the application; false when a translation was wanted but
// not found (Qt's texts then stay English).
bool ApplyLanguageToQt(TLanguage language, QTranslator& qtTexts);

// Makes freed memory go back to the system: blocks of a megabyte and more are mapped on their own
// and unmapped when freed, whatever was freed before. Without it the allocator raises that bound
// to the largest block freed so far, and the photo-sized pictures the editor makes and lets go
// (decoding, the journal's snapshots) stay resident in its heaps. Called first by the program.
void ReturnLargeBlocksToSystem();

// The whole program: returns the exit code. start is used by launcher runs (tests inject it).
int ProgramEntry(int argc, char** argv, const TStartDetached& start);
