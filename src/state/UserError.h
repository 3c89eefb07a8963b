#pragma once

// Errors as values: which texts of lang.ini tell the user, and what goes into them. The window
// looks the texts up; the code that fails never holds a sentence.

#include <QString>
#include <QStringList>
#include <functional>

#include "Photo.h"

struct TUserError {
  QString Key;  // the text of lang.ini; %1, %2 ... take Args
  QStringList Args;
  QString DetailKey;  // optional second line, the reason
  QStringList DetailArgs;
};

// Replaces %1 ... %9 by args in one pass, so markers inside an argument (a file named "%2.jpg")
// stay as they are. A marker without an argument is kept.
QString FillArgs(const QString& text, const QStringList& args);

// The text of an error, its detail on a second line; lang looks a key up.
QString UserErrorText(const TUserError& error, const std::function<QString(const QString&)>& lang);

// Opening the photo fileName (shown without its folder) failed with status.
TUserError PhotoOpenError(const TPhotoStatus& status, const QString& fileName);
// What the user is told about the photo fileName that opened with status: empty when nothing
// (its colour profile was left out, for one).
TUserError PhotoOpenNote(const TPhotoStatus& status, const QString& fileName);
