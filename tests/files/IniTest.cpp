/*
 * Checks how INI text is decoded and looked up, and which paths the file readers refuse. The table
 * cases hand raw bytes to TIniFile::FromBytes and look up one value, so encodings and line ends
 * are tested without a disk. The next tests go through TIniFile::FromFile, where an unreadable
 * path gives an object without sections instead of an error. The last one calls ReadRegularFile
 * directly and checks the reason it reports. Tests that need files make them in their own
 * temporary folder, so they share no state.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "IniFile.h"
#include "RegularFile.h"

namespace {

// The text in UTF-16 of the given byte order, with its byte-order mark.
QByteArray Utf16(const char* utf8, bool littleEndian) {
  QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
  // Goes through UTF-16 code units, so a character outside the basic plane is written as its two
  // surrogates in order. For example ż, U+017C, becomes 7C 01 in little endian and 01 7C in big
  // endian.
  for (QChar ch : QString::fromUtf8(utf8)) {
    const char16_t u = ch.unicode();
    const char lo = char(u & 0xFF), hi = char(u >> 8);
    out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
  }
  return out;
}

struct IniCase {
  const char* name;
  QByteArray file;
  const char* section;
  const char* key;
  QString expected;
};

class IniRead : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniRead, FindsValue) {
  const IniCase& c = GetParam();
  const TIniFile ini = TIniFile::FromBytes(c.file);
  // The default differs from an empty string, so a key with an empty value can be told from a
  // missing key.
  EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), c.expected) << c.name;
}

// The mixed cases fix that the encoding is chosen line by line: a line that is not valid UTF-8
// reads as Windows-1250 while its neighbours stay UTF-8. The letter d is written as \x64 because a
// plain d after \xF3 would be taken as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        IniCase{"plain", "[Strings]\nA=jeden\n", "Strings", "A", "jeden"},
        IniCase{"names ignore case", "[strings]\nKlucz=x\n", "STRINGS", "kLUCZ", "x"},
        IniCase{"CRLF", "[Strings]\r\nA=b\r\nC=d\r\n", "Strings", "C", "d"},
        IniCase{"trimmed", "  [ Strings ]  \n  A  =  b c  \n", "Strings", "A", "b c"},
        IniCase{"quotes removed once", "[S]\nA=\"\"x\"\"\n", "S", "A", "\"x\""},
        IniCase{"single quotes", "[S]\nA=' x '\n", "S", "A", " x "},
        IniCase{"unbalanced quote kept", "[S]\nA=\"x\n", "S", "A", "\"x"},
        IniCase{"comment line", "[S]\n;A=x\nA=y\n", "S", "A", "y"},
        IniCase{"first duplicate wins", "[S]\nA=1\nA=2\n", "S", "A", "1"},
        IniCase{"empty value is present", "[S]\nA=\n", "S", "A", ""},
        IniCase{"other section", "[T]\nA=1\n[S]\nB=2\n", "S", "A", "<none>"},
        IniCase{"key before any section", "A=1\n[S]\n", "S", "A", "<none>"},
        IniCase{"UTF-8 with BOM", "\xEF\xBB\xBF[S]\nA=Zażółć\n", "S", "A",
                QString::fromUtf8("Zażółć")},
        IniCase{"Windows-1250", "[S]\nA=\xA3\xF3\x64\x9F \xB9\xE6\xEA\n", "S", "A",
                QString::fromUtf8("Łódź ąćę")},
        IniCase{"CR-only line ends", "[S]\rA=1\rB=2\r", "S", "B", "2"},
        IniCase{"blank CR line", "[S]\r\r\nA=1\n\rB=2", "S", "B", "2"},
        IniCase{"UTF-16 LE", Utf16("[S]\r\nA=Zażółć\r\n", true), "S", "A",
                QString::fromUtf8("Zażółć")},
        IniCase{"UTF-16 BE", Utf16("[S]\nA=Łódź\n", false), "S", "A", QString::fromUtf8("Łódź")},
        IniCase{"stray byte in a comment", "[S]\n; zepsuty \xFF bajt\nA=Zażółć\n", "S", "A",
                QString::fromUtf8("Zażółć")},
        IniCase{"stray byte costs only its line", "[S]\nA=Zaż\xF3\nB=Łódź\n", "S", "B",
                QString::fromUtf8("Łódź")},
        IniCase{"line with a stray byte reads as Windows-1250", "[S]\nA=ja\xB9\n", "S", "A",
                QString::fromUtf8("jaą")},
        IniCase{"Windows-1250 and UTF-8 lines mixed", "[S]\nA=\xA3\xF3\x64\x9F\nB=Łódź\n", "S",
                "A", QString::fromUtf8("Łódź")}),
    [](const auto& info) {
      std::string n = info.param.name;
      // Test names may hold only letters, digits and underscores, so "UTF-8 with BOM" becomes
      // UTF_8_with_BOM. Case names must stay distinct after this change.
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(IniFile, MissingFileReadsEmpty) {
  QTemporaryDir dir;
  const TIniFile ini = TIniFile::FromFile(dir.filePath("nothing.ini"));
  EXPECT_EQ(ini.ReadString("Strings", "A"), QString());
  EXPECT_FALSE(ini.HasSection("Strings"));
}

TEST(IniFile, OnlyRegularFilesAreRead) {
  // A FIFO without a writer would block a plain open forever; a folder cannot be read.
  QTemporaryDir dir;
  const QString fifo = dir.filePath("lang.ini");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
  // /dev/zero opens without trouble but has no end, so reading it to the end would never finish.
  for (const QString& path : {fifo, dir.filePath("folder.ini"), QString("/dev/zero")}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(TIniFile::FromFile(path).HasSection("Strings"));
  }
}

}  // namespace

// The reader's own refusals name texts of lang.ini; what the system refuses comes in its words.
TEST(RegularFile, RefusalsNameTheirTexts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("credits.bmp");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray(100, 'x'));
  // Closing flushes the 100 bytes to disk before the reader looks at the size.
  out.close();
  const QString fifo = dir.filePath("pipe");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // An empty key stands for a refusal by the system, which has a message of its own.
  struct Case {
    QString path;
    qint64 maxBytes;
    const char* key;
  } cases[] = {{QString(), 1000, "PlikBezNazwy"},
               {dir.path(), 1000, "PlikNieZwykly"},
               {fifo, 1000, "PlikNieZwykly"},
               {file, 99, "PlikZaDuzy"},
               {dir.filePath("missing"), 1000, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // Starts with old content to show that a refusal empties the output.
    QByteArray bytes("old");
    TReadError error;
    EXPECT_FALSE(ReadRegularFile(c.path, &bytes, c.maxBytes, &error));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(error.Key, QString(c.key));
    // Exactly one of the two is filled: the reader's own key or the system's message.
    EXPECT_EQ(error.SystemMessage.isEmpty(), *c.key != 0);
  }
  QByteArray bytes;
  // The limit is inclusive: 100 bytes pass with a limit of 100 and are refused with 99 above. The
  // error argument may be left out.
  EXPECT_TRUE(ReadRegularFile(file, &bytes, 100));
  EXPECT_EQ(bytes.size(), 100);
}
