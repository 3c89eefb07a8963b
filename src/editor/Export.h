#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QPrinter;

// Printing the finished picture, apart from the dialog so it can run without one.

// Turns the page to landscape for a picture wider than high, to portrait otherwise.
void PreparePrinter(QPrinter& printer, QSize picture);
// Prints the picture on one page, as large as the printable area allows, centred; false when the
// printer could not be started or finished.
bool PrintPicture(QPrinter& printer, const QImage& picture);

// The user's pictures folder (the home folder without one): where saves go when the photo's own
// folder cannot be written.
QString PicturesFolder();
// The path a save dialog suggests: see SuggestedSavePath; the work's file and the user's folders
// filled in.
QString SuggestedFile(const QString& lastFolder, const QString& workFile, const QString& nameSuffix,
                      const QString& extension);
