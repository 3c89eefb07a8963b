// The ini reader on any bytes: decoding (BOMs, per-line UTF-8 or Windows-1250, line ends) and
// parsing must neither crash nor read out of bounds.
#include <cstddef>
#include <cstdint>

#include "IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const TIniFile ini = TIniFile::FromBytes(bytes);
  (void)ini.ReadString(QStringLiteral("Strings"), QStringLiteral("A"));
  (void)ini.HasSection(QStringLiteral("data"));
  return 0;
}
