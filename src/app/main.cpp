/*
 * Runs the whole program through ProgramEntry, handing it Qt's detached process start for launcher
 * runs.
 */
#include <QProcess>

#include "entry.h"

int main(int argc, char** argv) {
  return ProgramEntry(argc, argv, [](const QString& program, const QStringList& args,
                                     const QString& dir) {
    return QProcess::startDetached(program, args, dir);
  });
}
