/*
 * Remembers the last photo folder and the current work's file or recovered name, and picks
 * starting paths for file dialogs. Setting the file clears the recovered name and the reverse, so
 * at most one is held. The path functions try the last folder, then the work file's, then the
 * pictures folder.
 */
#include "PhotoFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {
// A leading colon marks a Qt resource, such as ":/a.jpg", which has no folder on disk.
bool IsFile(const QString& file) { return !file.isEmpty() && !file.startsWith(QLatin1Char(':')); }

QString WithSlash(const QString& folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
}  // namespace

void TWorkFiles::RememberPhotoFolder(const QString& photoFile) {
  if (!IsFile(photoFile)) return;
  lastPhotoFolder_ = QFileInfo(photoFile).absolutePath() + QLatin1Char('/');
}

QString TWorkFiles::PhotoDialogFolder(const QString& programDir) const {
  if (!lastPhotoFolder_.isEmpty() && QDir(lastPhotoFolder_).exists()) return lastPhotoFolder_;
  // programDir must already end in a slash, as the subfolder is appended directly.
  return programDir + QStringLiteral("sample/");
}

void TWorkFiles::Forget() {
  lastPhotoFolder_.clear();
  workFile_.clear();
  recoveredName_.clear();
}

void TWorkFiles::RememberWorkFile(const QString& file) {
  workFile_ = IsFile(file) ? file : QString();
  recoveredName_.clear();
}

QString TWorkFiles::WorkName() const {
  return workFile_.isEmpty() ? recoveredName_ : QFileInfo(workFile_).fileName();
}

void TWorkFiles::RememberRecoveredWork(const QString& name) {
  workFile_.clear();
  recoveredName_ = name;
}

QString SuggestedSavePath(const QString& lastFolder, const QString& workFile,
                          const QString& picturesFolder, const QString& fallbackName,
                          const QString& nameSuffix, const QString& extension) {
  QString folder;
  if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) {
    folder = lastFolder;
  } else if (IsFile(workFile)) {
    const QFileInfo where(QFileInfo(workFile).absolutePath());
    // Saving needs a writable folder; ProjectOpenFolder only asks that it exists.
    if (where.isDir() && where.isWritable()) folder = where.absoluteFilePath();
  }
  if (folder.isEmpty()) folder = picturesFolder;
  // Only the last suffix goes: "car.v2.abc" with nameSuffix "-new" and extension "png" ends as
  // "car.v2-new.png".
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
