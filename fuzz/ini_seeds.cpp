/*
 * Supplies ini files for the reader's decoding paths: one Polish text in UTF-8 and both UTF-16
 * byte orders, plus short Windows-1250 and CR-only files.
 */
#include "seeds.h"

namespace {

QByteArray Utf16(const QString& text, bool littleEndian) {
  // The byte order mark comes first; then ż, U+017C, becomes 7C 01 in little-endian and 01 7C in
  // big-endian.
  QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    const char lo = char(u & 0xFF), hi = char(u >> 8);
    out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
  }
  return out;
}

}  // namespace

SeedList Seeds() {
  const QString text = QString::fromUtf8(
      "; teksty\r\n[Strings]\r\nA=Zażółć gęślą jaźń\r\nB = \"w cudzysłowie\" \r\n[data]\r\nCount=3\r\n");
  return {
      {"utf8.ini", text.toUtf8()},
      {"bom.ini", "\xEF\xBB\xBF" + text.toUtf8()},
      {"cp1250.ini", "[Strings]\nA=\xA3\xF3\x64\x9F \xB9\xE6\xEA\n;\xFF\n"},
      {"cr.ini", "[Strings]\rA=1\rB=2\r"},
      {"utf16le.ini", Utf16(text, true)},
      {"utf16be.ini", Utf16(text, false)},
  };
}
