#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Read-only ini file with the semantics of the classic private-profile functions: section and key
// names compare without case, names and values are trimmed, one pair of surrounding quotes is
// removed, ';' starts a comment line, the first of duplicate keys wins.
//
// Decoding. A file with a UTF-16 byte-order mark (little or big endian, as Windows editors
// write) is read as UTF-16. Any other file is read line by line: a line that is valid UTF-8 is
// UTF-8, any other line is Windows-1250, the code page of files written for the Windows
// program. Deciding per line rather than per file means one stray byte (a pasted character, a
// damaged comment) costs at most its own line's accents instead of turning every text of the
// file into mojibake; Windows-1250 text with Polish letters is practically never valid UTF-8,
// so whole legacy files still read right. Lines end with LF, CRLF or a lone CR. Files are read
// only when they are regular files (a FIFO named like the file counts as missing).
class TIniFile {
 public:
  TIniFile() = default;
  static TIniFile FromFile(const QString& path);  // a missing or odd file gives an empty reader
  static TIniFile FromBytes(const QByteArray& bytes);

  QString ReadString(const QString& section, const QString& key,
                     const QString& fallback = QString()) const;
  bool HasSection(const QString& section) const;

  // The file's text as above, every line ending turned into a single '\n'.
  static QString DecodeText(const QByteArray& bytes);

 private:
  QHash<QString, QHash<QString, QString>> sections_;  // lower-cased names
};
