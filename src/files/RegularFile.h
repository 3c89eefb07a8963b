#pragma once

#include <QByteArray>
#include <QString>

// Reads a whole file the program did not make, but only when it is a regular file: a FIFO,
// device, socket or folder counts as missing, so no read can block the interface. The file is
// opened without blocking and checked on the open descriptor, so a file swapped between check
// and open is caught too. Files larger than maxBytes are refused.
// Why nothing was read: the reader's own refusals name a text of lang.ini (section Strings);
// a failure the system reports comes with the system's own message.
struct TReadError {
  QString Key;            // "PlikBezNazwy", "PlikNieZwykly" or "PlikZaDuzy"; empty otherwise
  QString SystemMessage;  // the system's reason when Key is empty
};
// Returns false (and says why in *error when given) when nothing was read.
bool ReadRegularFile(const QString& path, QByteArray* bytes, qint64 maxBytes,
                     TReadError* error = nullptr);
