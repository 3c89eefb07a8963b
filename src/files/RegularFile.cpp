#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace {

bool Fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

bool ReadRegularFile(const QString& path, QByteArray* bytes, qint64 maxBytes, QString* error) {
  bytes->clear();
  const QByteArray name = QFile::encodeName(path);
  if (name.isEmpty()) return Fail(error, QStringLiteral("No file name"));
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fail(error, QString::fromLocal8Bit(std::strerror(errno)));
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) {
    ::close(fd);
    return Fail(error, QStringLiteral("Not a regular file"));
  }
  if (st.st_size > maxBytes) {
    ::close(fd);
    return Fail(error, QStringLiteral("File too large"));
  }
  // The size may change while reading; read until the end, never past maxBytes.
  bytes->resize(qsizetype(st.st_size));
  qint64 done = 0;
  for (;;) {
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
  const int readErrno = errno;
  ::close(fd);
  if (!ok) {
    bytes->clear();
    return Fail(error, QString::fromLocal8Bit(std::strerror(readErrno)));
  }
  bytes->resize(qsizetype(done));
  return true;
}
