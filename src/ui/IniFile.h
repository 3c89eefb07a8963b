#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Read-only ini file with the semantics of the classic private-profile functions: section and key
// names compare without case, names and values are trimmed, one pair of surrounding quotes is
// removed, ';' starts a comment line, the first of duplicate keys wins, CRLF and LF both work.
// Text is UTF-8; a file that is not valid UTF-8 is read as Windows-1250.
class TIniFile {
 public:
  TIniFile() = default;
  static TIniFile FromFile(const QString& path);  // a missing file gives an empty reader
  static TIniFile FromBytes(const QByteArray& bytes);

  QString ReadString(const QString& section, const QString& key,
                     const QString& fallback = QString()) const;
  bool HasSection(const QString& section) const;

  static QString DecodeText(const QByteArray& bytes);  // UTF-8, else Windows-1250

 private:
  QHash<QString, QHash<QString, QString>> sections_;  // lower-cased names
};
