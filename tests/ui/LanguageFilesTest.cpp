// The texts, per-language files and pictures the running program reads in each language.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "Device.h"
#include "Language.h"

namespace {

// What the running program reads in each language: its text file with the Polish one behind it,
// its own copy of a per-language file and of a picture, each falling back to the Polish one.
class LanguageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetProgramDir(dir_.path());
    SetResourceRoot(dir_.path() + "/");
  }
  void TearDown() override {
    SetInterfaceLanguage(TLanguage::Polish);
    SetResourceRoot(QString());
    FreeLangIni();
  }
  void Write(const QString& name, const QByteArray& bytes) {
    QFile f(dir_.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void Picture(const QString& name, QRgb rgb) {
    QImage img(4, 4, QImage::Format_RGB888);
    img.fill(QColor::fromRgb(rgb));
    ASSERT_TRUE(img.save(dir_.filePath(name), "PNG"));
  }
  QTemporaryDir dir_;
};

TEST_F(LanguageFilesTest, TextsOfTheLanguageWithPolishForMissingKeys) {
  Write("lang.ini", "[Strings]\nPytanie=Pytanie\nTylkoPolski=Tylko po polsku\nPusty=cos\n");
  Write("lang-en.ini", "[Strings]\nPytanie=Question\nPusty=\n");
  OpenLangIni();
  EXPECT_EQ(LangString("Pytanie"), "Pytanie");
  SetInterfaceLanguage(TLanguage::English);
  OpenLangIni();
  EXPECT_EQ(LangString("Pytanie"), "Question");
  EXPECT_EQ(LangString("TylkoPolski"), "Tylko po polsku");
  EXPECT_EQ(LangString("Pusty"), "");  // an empty text is a text
  EXPECT_EQ(LangString("Nigdzie"), "");
  // Without an English file every text is the Polish one.
  ASSERT_TRUE(QFile::remove(dir_.filePath("lang-en.ini")));
  OpenLangIni();
  EXPECT_EQ(LangString("Pytanie"), "Pytanie");
}

TEST_F(LanguageFilesTest, PerLanguageFilesAndPicturesFallBackToPolish) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("help"));
  ASSERT_TRUE(QDir(dir_.path()).mkpath("en"));
  Write("help/index.htm", "pl");
  Write("help/index-en.htm", "en");
  Write("help/other.htm", "pl");
  Picture("WORDS", qRgb(200, 0, 0));
  Picture("en/WORDS", qRgb(0, 0, 200));
  Picture("PLAIN", qRgb(0, 200, 0));
  const QString root = dir_.path() + "/";

  EXPECT_EQ(LanguageFile("help/index.htm"), root + "help/index.htm");
  EXPECT_EQ(LoadBitmapResource("WORDS").pixel(0, 0), qRgb(200, 0, 0));
  SetInterfaceLanguage(TLanguage::English);
  EXPECT_EQ(LanguageFile("help/index.htm"), root + "help/index-en.htm");
  EXPECT_EQ(LanguageFile("help/other.htm"), root + "help/other.htm");
  EXPECT_EQ(LoadBitmapResource("WORDS").pixel(0, 0), qRgb(0, 0, 200));
  EXPECT_EQ(LoadBitmapResource("PLAIN").pixel(0, 0), qRgb(0, 200, 0));
  EXPECT_TRUE(ResourceExists("PLAIN"));
  EXPECT_FALSE(ResourceExists("NONE"));
}

}  // namespace
