/*
 * Reads a file into memory through POSIX calls, on one descriptor from open to close. The type and
 * size checks come between opening and reading, and each way out after a successful open closes
 * the descriptor. Refuse and SystemFailure fill the optional error and return false, so a failing
 * step can report and leave in one statement.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace {

bool Refuse(TReadError* error, const char* key) {
  if (error) *error = TReadError{QLatin1String(key), QString()};
  return false;
}

bool SystemFailure(TReadError* error, int code) {
  if (error) *error = TReadError{QString(), QString::fromLocal8Bit(std::strerror(code))};
  return false;
}

}  // namespace

bool ReadRegularFile(const QString& path, QByteArray* bytes, qint64 maxBytes, TReadError* error) {
  bytes->clear();
  const QByteArray name = QFile::encodeName(path);
  if (name.isEmpty()) return Refuse(error, "PlikBezNazwy");
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return SystemFailure(error, errno);
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) {
    ::close(fd);
    return Refuse(error, "PlikNieZwykly");
  }
  if (st.st_size > maxBytes) {
    ::close(fd);
    return Refuse(error, "PlikZaDuzy");
  }
  // The size may change while reading; read until the end, never past maxBytes.
  bytes->resize(qsizetype(st.st_size));
  qint64 done = 0;
  for (;;) {
    // A full buffer does not prove the end was reached, so it grows and reads again. A 100-byte
    // file grows to 65636, gets 0 bytes and is trimmed back to 100.
    if (done == bytes->size()) {
      if (done >= maxBytes) break;
      bytes->resize(qsizetype(std::min<qint64>(maxBytes, done + 65536)));
    }
    const ssize_t got = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  // Saved here because close may overwrite errno before the message is built.
  const int readErrno = errno;
  ::close(fd);
  if (!ok) {
    // Drops what was read before the failure, so the caller gets no partial content.
    bytes->clear();
    return SystemFailure(error, readErrno);
  }
  bytes->resize(qsizetype(done));
  return true;
}
