#pragma once

#include <QImage>
#include <QSize>

class QPrinter;

// Printing the finished picture, apart from the dialog so it can run without one.

// Turns the page to landscape for a picture wider than high, to portrait otherwise.
void PreparePrinter(QPrinter& printer, QSize picture);
// Prints the picture on one page, as large as the printable area allows, centred; false when the
// printer could not be started or finished.
bool PrintPicture(QPrinter& printer, const QImage& picture);
