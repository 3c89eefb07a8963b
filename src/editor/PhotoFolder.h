#pragma once

// Where the open-photo dialog starts: the folder of the last photo opened during the run, the
// sample folder before any (or once that folder has gone).

#include <QString>

// Notes the folder of a photo file that was opened; resources (":/...") have none.
void RememberPhotoFolder(const QString& photoFile);
QString PhotoDialogFolder(const QString& programDir);
// Back to the state at start: nothing opened yet.
void ForgetPhotoFolder();
