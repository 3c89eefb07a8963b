#include "PhotoFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString g_lastFolder;
QString g_workFile;

bool IsFile(const QString& file) { return !file.isEmpty() && !file.startsWith(QLatin1Char(':')); }

QString WithSlash(const QString& folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
}  // namespace

void RememberPhotoFolder(const QString& photoFile) {
  if (!IsFile(photoFile)) return;
  g_lastFolder = QFileInfo(photoFile).absolutePath() + QLatin1Char('/');
}

QString PhotoDialogFolder(const QString& programDir) {
  if (!g_lastFolder.isEmpty() && QDir(g_lastFolder).exists()) return g_lastFolder;
  return programDir + QStringLiteral("sample/");
}

void ForgetPhotoFolder() {
  g_lastFolder.clear();
  g_workFile.clear();
}

void RememberWorkFile(const QString& file) { g_workFile = IsFile(file) ? file : QString(); }

QString WorkFile() { return g_workFile; }

QString SuggestedSavePath(const QString& lastFolder, const QString& workFile,
                          const QString& picturesFolder, const QString& fallbackName,
                          const QString& nameSuffix, const QString& extension) {
  QString folder;
  if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) {
    folder = lastFolder;
  } else if (IsFile(workFile)) {
    const QFileInfo where(QFileInfo(workFile).absolutePath());
    if (where.isDir() && where.isWritable()) folder = where.absoluteFilePath();
  }
  if (folder.isEmpty()) folder = picturesFolder;
  QString name = IsFile(workFile) ? QFileInfo(workFile).completeBaseName() : QString();
  if (name.isEmpty()) name = fallbackName;
  return WithSlash(folder) + name + nameSuffix + QLatin1Char('.') + extension;
}

QString ProjectOpenFolder(const QString& lastFolder, const QString& workFile,
                          const QString& picturesFolder) {
  if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) return lastFolder;
  if (IsFile(workFile) && QFileInfo(QFileInfo(workFile).absolutePath()).isDir())
    return QFileInfo(workFile).absolutePath();
  return picturesFolder;
}
