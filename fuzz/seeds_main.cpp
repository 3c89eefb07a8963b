// Writes a fuzz target's starting corpus into the folder given as the only argument.
#include <QDir>
#include <QFile>
#include <cstdio>

#include "seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(dir)) return 1;
  for (const auto& [name, bytes] : Seeds()) {
    QFile f(dir + '/' + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 1;
  }
  return 0;
}
