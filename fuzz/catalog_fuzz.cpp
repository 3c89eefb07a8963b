// The catalog reader on any main file and group file: the input up to its first NUL byte is the
// main data.ini, the rest the data.ini of group "g", which holds one thumbnail (for picture "a").
// Counts, names and sizes come from the files; reading must stay within bounds and never leave
// the catalog folder.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Catalog.h"

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
  f.write(bytes);
}

const QTemporaryDir& Folder() {
  static const QTemporaryDir dir = [] {
    QTemporaryDir d;
    QDir(d.path()).mkpath("g/small");
    QImage thumb(4, 3, QImage::Format_RGB32);
    thumb.fill(Qt::blue);
    thumb.save(d.path() + "/g/small/am.png", "PNG");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString root = Folder().path();
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t mainSize = nul ? size_t(nul - data) : size;
  WriteFile(root + "/data.ini", QByteArray(reinterpret_cast<const char*>(data), qsizetype(mainSize)));
  WriteFile(root + "/g/data.ini",
            nul ? QByteArray(reinterpret_cast<const char*>(nul + 1), qsizetype(size - mainSize - 1))
                : QByteArray());
  const std::vector<CatalogGroup> groups = ReadCatalog(root + "/data.ini");
  for (const CatalogGroup& g : groups) {
    if (!SafeCatalogName(g.Name) || g.PictureCount != int(g.Pictures.size())) __builtin_trap();
    for (const CatalogPicture& p : g.Pictures)
      if (!SafeCatalogName(p.Name)) __builtin_trap();
  }
  return 0;
}
