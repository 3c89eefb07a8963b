// The interface language: which one a run takes from its arguments and the locale, and the
// names of the files and picture folders a language reads.
#include <gtest/gtest.h>

#include <map>

#include "Language.h"

namespace {

// The lambda keeps its own copy of the map, so a reader built from a temporary map, as in the
// tests below, stays valid after that statement. A name missing from the map gives a null QString.
TEnvironmentReader Environment(std::map<std::string, QString> vars) {
  return [vars](const char* name) {
    const auto it = vars.find(name);
    return it == vars.end() ? QString() : it->second;
  };
}

// Case does not matter and either "_" or "-" may end the language part. That part must match as a
// whole: "plt_XX" begins with "pl" and is still English. A named locale without a translation
// gives English, while a blank name gives no answer, which is different from choosing English.
TEST(Language, LocaleNames) {
  const struct {
    const char* name;
    std::optional<TLanguage> language;
  } cases[] = {{"pl_PL.UTF-8", TLanguage::Polish}, {"pl", TLanguage::Polish},
               {"pl_PL@euro", TLanguage::Polish},  {"PL_pl.ISO-8859-2", TLanguage::Polish},
               {"pl-PL", TLanguage::Polish},       {"en_US.UTF-8", TLanguage::English},
               {"de_DE.UTF-8", TLanguage::English}, {"C", TLanguage::English},
               {"C.UTF-8", TLanguage::English},     {"POSIX", TLanguage::English},
               {"plt_XX", TLanguage::English},      {"", std::nullopt},
               {"  ", std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(LanguageFromLocaleName(QString::fromLatin1(c.name)), c.language) << c.name;
}

// The C library's order for messages: LC_ALL, then LC_MESSAGES, then LANG; an empty variable is
// as good as unset.
TEST(Language, LocaleVariablesInTheirOrder) {
  // "C" in LC_ALL is an answer, so it beats a Polish LC_MESSAGES and gives English. In the last
  // case LC_ALL and LC_MESSAGES are both empty, so the search goes on to LANG and ends in Polish.
  const struct {
    std::map<std::string, QString> vars;
    TLanguage language;
  } cases[] = {
      {{}, TLanguage::English},
      {{{"LANG", "pl_PL.UTF-8"}}, TLanguage::Polish},
      {{{"LANG", "en_US.UTF-8"}}, TLanguage::English},
      {{{"LANG", "pl_PL.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, TLanguage::English},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "pl_PL.UTF-8"}}, TLanguage::Polish},
      {{{"LC_MESSAGES", "pl_PL.UTF-8"}, {"LC_ALL", "C"}}, TLanguage::English},
      {{{"LANG", "en_US"}, {"LC_ALL", "pl_PL.UTF-8"}}, TLanguage::Polish},
      {{{"LANG", "pl_PL.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}}, TLanguage::Polish},
  };
  for (const auto& c : cases) {
    // The cases have no names, so a failure prints the variables that were set.
    QString shown;
    for (const auto& [k, v] : c.vars) shown += QString::fromStdString(k) + "=" + v + " ";
    EXPECT_EQ(LanguageFromEnvironment(Environment(c.vars)), c.language) << shown.toStdString();
  }
}

TEST(Language, OptionOverridesTheLocaleAndIsPassedOn) {
  const auto polishLocale = Environment({{"LANG", "pl_PL.UTF-8"}});
  const auto englishLocale = Environment({{"LANG", "en_US.UTF-8"}});
  // The arguments passed on are in one normal form: "--lang=EN" becomes "--lang", "en". When the
  // option is repeated, the first one counts.
  const struct {
    QStringList args;
    std::optional<TLanguage> option;
    QStringList passOn;
  } cases[] = {
      {{"carstyler"}, std::nullopt, {}},
      {{"carstyler", "-nosplash"}, std::nullopt, {}},
      {{"carstyler", "-nosplash", "--lang", "en"}, TLanguage::English, {"--lang", "en"}},
      {{"carstyler", "--lang", "pl"}, TLanguage::Polish, {"--lang", "pl"}},
      {{"carstyler", "--lang=EN"}, TLanguage::English, {"--lang", "en"}},
      {{"carstyler", "--lang", "pl", "--lang", "en"}, TLanguage::Polish, {"--lang", "pl"}},
      // A language we do not have, or none at all, leaves the choice to the locale.
      {{"carstyler", "--lang", "de"}, std::nullopt, {}},
      {{"carstyler", "--lang"}, std::nullopt, {}},
      {{"carstyler", "--language", "en"}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(LanguageOption(c.args), c.option);
    EXPECT_EQ(LanguageArguments(c.args), c.passOn);
    // Each case runs under both locales. With an option the two results must agree; without a
    // usable one, as with "--lang de", they must differ: Polish here, English in the next line.
    EXPECT_EQ(ChooseLanguage(c.args, polishLocale), c.option.value_or(TLanguage::Polish));
    EXPECT_EQ(ChooseLanguage(c.args, englishLocale), c.option.value_or(TLanguage::English));
  }
}

TEST(Language, FilesAndPictureFolders) {
  EXPECT_EQ(LanguageFileName(TLanguage::Polish), "lang.ini");
  EXPECT_EQ(LanguageFileName(TLanguage::English), "lang-en.ini");
  // The "-en" goes before the extension of the last path part only. The dot in "data.d" belongs to
  // a folder, and the leading dot of ".hidden" starts a name, so both get the suffix at the end.
  const struct {
    const char* polish;
    const char* english;
  } paths[] = {{"help/index.htm", "help/index-en.htm"},
               {"data/credits.bmp", "data/credits-en.bmp"},
               {"data.d/readme", "data.d/readme-en"},
               {"data/.hidden", "data/.hidden-en"},
               {"notes", "notes-en"}};
  for (const auto& p : paths) {
    EXPECT_EQ(LanguageFilePath(p.polish, TLanguage::Polish), p.polish);
    EXPECT_EQ(LanguageFilePath(p.polish, TLanguage::English), p.english);
  }
  EXPECT_EQ(LanguagePictureFolder(TLanguage::Polish), "");
  EXPECT_EQ(LanguagePictureFolder(TLanguage::English), "en/");
  // Codes must lead back to their language. The list is written by hand, so a new language has to
  // be added here to be checked.
  for (TLanguage l : {TLanguage::Polish, TLanguage::English})
    EXPECT_EQ(LanguageFromCode(LanguageCode(l)), l);
}

}  // namespace
