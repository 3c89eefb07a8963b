#pragma once

// Where the file dialogs start and what the save dialogs suggest. The open-photo dialog starts
// in the folder of the last photo opened during the run, the sample folder before any (or once
// that folder has gone). The save dialogs suggest a name made from the work's file (the photo or
// project last opened, or the project last saved) in a folder the user can write to.

#include <QString>

// The folder of the last photo opened and the file the work came from, for one session.
class TWorkFiles {
 public:
  // Notes the folder of a photo file that was opened; resources (":/...") have none.
  void RememberPhotoFolder(const QString& photoFile);
  QString PhotoDialogFolder(const QString& programDir) const;
  // Back to the state at start: nothing opened yet, no work file.
  void Forget();
  // The file the work came from or was last saved as; empty for the sample photo.
  void RememberWorkFile(const QString& file);
  QString WorkFile() const { return workFile_; }
  // The name the work is known by: its work file's name without the folder, or for work brought
  // back from a journal the name the journal kept (its file is then not known); empty for none.
  QString WorkName() const;
  // Work brought back from a journal: no work file, known by name.
  void RememberRecoveredWork(const QString& name);

 private:
  QString lastPhotoFolder_;
  QString workFile_;
  QString recoveredName_;
};

// The path a save dialog starts with: lastFolder (the folder this kind of file was last saved
// to in the run) when it still exists, else the work file's folder when it can be written,
// else picturesFolder; the name is the work file's base name (fallbackName without one) with
// nameSuffix and extension added: "car2.jpg" gives "car2-styl.jpg" or "car2.ora".
QString SuggestedSavePath(const QString& lastFolder, const QString& workFile,
                          const QString& picturesFolder, const QString& fallbackName,
                          const QString& nameSuffix, const QString& extension);
// Where an open-project dialog starts: lastFolder when it exists, else the work file's folder,
// else picturesFolder.
QString ProjectOpenFolder(const QString& lastFolder, const QString& workFile,
                          const QString& picturesFolder);
