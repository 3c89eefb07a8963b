/*
 * Parses ini text into a hash of sections, each a hash of keys to values, and answers lookups from
 * it. FromFile reads the bytes and hands them to FromBytes, which has DecodeText produce text with
 * uniform line ends and then walks it line by line. Section and key names are trimmed and
 * lower-cased both when stored and when looked up; the two sides must stay alike or lookups would
 * miss.
 */
#include "IniFile.h"

#include <QStringDecoder>

#include "RegularFile.h"

namespace {

constexpr qint64 kMaxIniBytes = 16 << 20;  // far above any real text file

// Windows-1250 code points for bytes 0x80..0xFF (0xFFFD where the code page has no character).
constexpr char16_t kCp1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// Removes one pair and just when both ends match, so "a' stays as it is. The length test keeps a
// lone quote character from counting as both ends.
QString StripQuotes(QString v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.mid(1, v.size() - 2);
  return v;
}

}  // namespace

QString TIniFile::DecodeText(const QByteArray& bytes) {
  QString text;
  const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
  if (le || be) {
    QStringDecoder utf16(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                         QStringDecoder::Flag::Stateless);
    text = utf16.decode(QByteArrayView(bytes).sliced(2));
    // CRLF has to go first: replacing lone CRs before it would turn each CRLF into two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
  }
  QByteArrayView body(bytes);
  if (body.startsWith("\xEF\xBB\xBF")) body = body.sliced(3);
  text.reserve(body.size());
  qsizetype start = 0;
  // The <= lets text that ends in a line break run one last pass over an empty line. For "a\n"
  // that pass adds nothing and leaves at the break below, so the result is again "a\n".
  while (start <= body.size()) {
    qsizetype end = start;
    while (end < body.size() && body[end] != '\n' && body[end] != '\r') ++end;
    const QByteArrayView line = body.sliced(start, end - start);
    // A new decoder for each line keeps an error in one line from marking the lines after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(line);
    if (!utf8.hasError()) {
      text += decoded;
    } else {
      for (char ch : line) {
        // char may be signed, so the byte is made unsigned before it indexes the table: 0xB3 gives
        // index 51.
        const auto c = static_cast<unsigned char>(ch);
        text.append(c < 0x80 ? QChar(c) : QChar(kCp1250High[c - 0x80]));
      }
    }
    if (end == body.size()) break;
    text += u'\n';
    start = end + (body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n' ? 2 : 1);
  }
  return text;
}

TIniFile TIniFile::FromFile(const QString& path) {
  QByteArray bytes;
  // A failed read, including a file above the size limit, ends as an empty reader, so lookups then
  // return their fallbacks.
  if (!ReadRegularFile(path, &bytes, kMaxIniBytes)) return TIniFile();
  return FromBytes(bytes);
}

TIniFile TIniFile::FromBytes(const QByteArray& bytes) {
  TIniFile ini;
  const QString text = DecodeText(bytes);
  // Points into the outer hash, where a new section may move the values. It stays usable because
  // each insertion there goes through the header branch, which sets it again.
  QHash<QString, QString>* current = nullptr;
  for (QStringView raw : QStringView(text).split(u'\n')) {
    const QString line = raw.trimmed().toString();
    if (line.isEmpty() || line.startsWith(';')) continue;
    if (line.startsWith('[')) {
      // Without a closing bracket the rest of the line is the name. A section that appears twice
      // is continued, and one without keys still exists for HasSection.
      const qsizetype end = line.indexOf(']');
      const QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed().toLower();
      current = &ini.sections_[name];
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    // Pairs before the first section header are dropped. The line is split at its first '=', so
    // "a=b=c" gives the value "b=c".
    if (!current || eq <= 0) continue;
    const QString key = line.left(eq).trimmed().toLower();
    if (key.isEmpty() || current->contains(key)) continue;  // the first of duplicates wins
    // Trimming comes before the quotes are removed, so spaces inside quotes survive.
    current->insert(key, StripQuotes(line.mid(eq + 1).trimmed()));
  }
  return ini;
}

// The fallback stands in for a missing section or key; a key present with an empty value returns
// the empty string.
QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& fallback) const {
  const auto s = sections_.constFind(section.trimmed().toLower());
  if (s == sections_.constEnd()) return fallback;
  const auto k = s->constFind(key.trimmed().toLower());
  return k == s->constEnd() ? fallback : *k;
}

bool TIniFile::HasSection(const QString& section) const {
  return sections_.contains(section.trimmed().toLower());
}
