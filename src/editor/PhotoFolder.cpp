/*
 * Holds one folder for the whole run and checks that it exists at each request.
 */
#include "PhotoFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString g_lastFolder;
}

void RememberPhotoFolder(const QString& photoFile) {
  if (photoFile.isEmpty() || photoFile.startsWith(QLatin1Char(':'))) return;
  g_lastFolder = QFileInfo(photoFile).absolutePath() + QLatin1Char('/');
}

QString PhotoDialogFolder(const QString& programDir) {
  if (!g_lastFolder.isEmpty() && QDir(g_lastFolder).exists()) return g_lastFolder;
  // programDir must already end in a slash, since the name is appended directly.
  return programDir + QStringLiteral("sample/");
}

void ForgetPhotoFolder() { g_lastFolder.clear(); }
