// The two text files of the interface: the English one says everything the Polish one says, with
// the same placeholders, and every tool slot of every mode has its hint in both.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <map>

#include "IniFile.h"
#include "Language.h"
#include "Modes.h"
#include "ToolPanel.h"

namespace {

QString SourceFile(TLanguage language) {
  return QStringLiteral(CARSTYLER_SOURCE_DIR "/runtime/") + LanguageFileName(language);
}

// The keys of section [Strings] as the reader sees them (without case), in file order.
QStringList StringKeys(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList keys;
  bool inStrings = false;
  for (QString line : TIniFile::DecodeText(f.readAll()).split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(';')) continue;
    if (line.startsWith('[')) {
      inStrings = line.compare("[Strings]", Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    if (inStrings && eq > 0) keys << line.left(eq).trimmed().toUpper();
  }
  return keys;
}

// The placeholders of a text, each once, in order: "%2 of %1 (%1)" gives %1, %2.
QStringList Placeholders(const QString& text) {
  QSet<int> seen;
  static const QRegularExpression number(QStringLiteral("%(\\d+)"));
  for (const auto& m : number.globalMatch(text)) seen.insert(m.captured(1).toInt());
  QList<int> sorted(seen.begin(), seen.end());
  std::sort(sorted.begin(), sorted.end());
  QStringList out;
  for (int n : sorted) out << QString("%%1").arg(n);
  return out;
}

TEST(LangFiles, BothAreUtf8WithTheSameKeysAndPlaceholders) {
  std::map<TLanguage, QStringList> keys;
  std::map<TLanguage, TIniFile> files;
  for (TLanguage l : {TLanguage::Polish, TLanguage::English}) {
    QFile f(SourceFile(l));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << SourceFile(l).toStdString();
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(f.readAll()));
    EXPECT_FALSE(utf8.hasError()) << SourceFile(l).toStdString();
    keys[l] = StringKeys(SourceFile(l));
    files[l] = TIniFile::FromFile(SourceFile(l));
    EXPECT_EQ(QSet<QString>(keys[l].begin(), keys[l].end()).size(), keys[l].size())
        << "a key twice in " << SourceFile(l).toStdString();
  }
  const QStringList& polish = keys[TLanguage::Polish];
  const QStringList& english = keys[TLanguage::English];
  ASSERT_GT(polish.size(), 100);
  const QSet<QString> pl(polish.begin(), polish.end()), en(english.begin(), english.end());
  for (const QString& k : pl - en) ADD_FAILURE() << "only in the Polish file: " << k.toStdString();
  for (const QString& k : en - pl) ADD_FAILURE() << "only in the English file: " << k.toStdString();

  const QString s = QStringLiteral("Strings");
  for (const QString& k : pl & en) {
    const QString p = files[TLanguage::Polish].ReadString(s, k);
    const QString e = files[TLanguage::English].ReadString(s, k);
    EXPECT_EQ(Placeholders(p), Placeholders(e)) << k.toStdString();
    EXPECT_EQ(p.isEmpty(), e.isEmpty()) << k.toStdString();
    // The file types of the dialogs keep their patterns, section by section.
    if (k.startsWith("FILTR")) {
      static const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)"));
      QStringList pp, ep;
      for (const auto& m : patterns.globalMatch(p)) pp << m.captured(1);
      for (const auto& m : patterns.globalMatch(e)) ep << m.captured(1);
      EXPECT_EQ(pp, ep) << k.toStdString();
    }
  }
}

TEST(LangFiles, EnglishTextsAreNotLeftInPolish) {
  const TIniFile english = TIniFile::FromFile(SourceFile(TLanguage::English));
  static const QRegularExpression polishLetters(QString::fromUtf8("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]"));
  for (const QString& k : StringKeys(SourceFile(TLanguage::English)))
    EXPECT_FALSE(english.ReadString("Strings", k).contains(polishLetters)) << k.toStdString();
}

TEST(LangFiles, EverySlotOfEveryModeHasItsHintInBothLanguages) {
  for (TLanguage l : {TLanguage::Polish, TLanguage::English}) {
    const TIniFile texts = TIniFile::FromFile(SourceFile(l));
    QSet<QString> seen;
    for (int m = 0; m < kModeCount; ++m)
      for (int slot = 1; slot <= kLastToolSlot; ++slot) {
        const QString key = ToolSlotHintKey(static_cast<TMode>(m), slot);
        seen.insert(texts.ReadString("Strings", key));
        EXPECT_FALSE(texts.ReadString("Strings", key).isEmpty())
            << LanguageCode(l).toStdString() << " " << key.toStdString();
      }
    // Hints say what their slot does, so slots share a hint only where they are alike.
    EXPECT_GT(seen.size(), 60) << LanguageCode(l).toStdString();
  }
  EXPECT_EQ(ToolSlotHintKey(TMode::Photo, 6), "EDITMAIN_ZDJECIE6_TOOLS");
  EXPECT_EQ(ToolSlotName(TMode::Finish, 10), "EDITMAIN_KONIEC10");
}

}  // namespace
