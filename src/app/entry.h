#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Starts a program detached: (program, arguments, working directory) -> started.
using TStartDetached = std::function<bool(const QString&, const QStringList&, const QString&)>;

// The real run is selected by "-nosplash" as the first argument, exactly; anything else is a
// launcher run, which only starts the splash program.
bool IsNormalRun(const QStringList& arguments);

// Asks for the splash program of programDir to be started there; the result is ignored.
void LauncherRun(const QString& programDir, const TStartDetached& start);

// The whole program: returns the exit code. start is used by launcher runs (tests inject it).
int ProgramEntry(int argc, char** argv, const TStartDetached& start);
