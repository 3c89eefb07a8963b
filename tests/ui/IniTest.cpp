/*
 * Checks TIniFile by parsing small files given as bytes and reading one key from each, one table
 * row per parsing rule, plus the case of a file that does not exist.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "IniFile.h"

namespace {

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
  EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), c.expected) << c.name;
}

// Values are trimmed before one pair of quotes is removed, so ' x ' keeps its inner spaces. In the
// Windows-1250 row the letter d is written \x64, because a plain d after \xF3 would be read as a
// further hex digit.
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
                QString::fromUtf8("Łódź ąćę")}),
    [](const auto& info) {
      std::string n = info.param.name;
      // Test names may hold only letters, digits and underscores: "UTF-8 with BOM" becomes
      // UTF_8_with_BOM. Row names must still differ after this.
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

}  // namespace
