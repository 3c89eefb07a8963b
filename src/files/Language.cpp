/*
 * Settles which language a run uses and derives file names from it. ChooseLanguage asks
 * LanguageOption first and falls back to LanguageFromEnvironment, which tries locale variables in
 * turn. An empty optional means "no answer here, ask the next source", so the functions that parse
 * text return one instead of a default. LanguageCode supplies the suffix, folder and argument text
 * for the rest.
 */
#include "Language.h"

QString LanguageCode(TLanguage language) {
  return language == TLanguage::Polish ? QStringLiteral("pl") : QStringLiteral("en");
}

std::optional<TLanguage> LanguageFromCode(const QString& code) {
  const QString c = code.trimmed().toLower();
  if (c == QLatin1String("pl")) return TLanguage::Polish;
  if (c == QLatin1String("en")) return TLanguage::English;
  return std::nullopt;
}

std::optional<TLanguage> LanguageFromLocaleName(const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty()) return std::nullopt;
  // The language is what comes before the territory, the code set and the modifier.
  qsizetype end = n.size();
  // The earliest separator wins whatever its kind: in "pl_PL.UTF-8" the '_' at 2 comes before the
  // '.' at 5, which leaves "pl".
  for (QChar stop : {QChar('_'), QChar('.'), QChar('@'), QChar('-')}) {
    const qsizetype at = n.indexOf(stop);
    if (at >= 0 && at < end) end = at;
  }
  return n.left(end).compare(QLatin1String("pl"), Qt::CaseInsensitive) == 0 ? TLanguage::Polish
                                                                            : TLanguage::English;
}

TLanguage LanguageFromEnvironment(const TEnvironmentReader& env) {
  // Any non-blank name yields a language, so LC_ALL set to "C" gives English even when LANG names
  // Polish.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (auto language = LanguageFromLocaleName(env(name))) return *language;
  return TLanguage::English;
}

namespace {

// The index of the option's value, and the value; -1 when absent.
std::pair<qsizetype, QString> FindLanguageOption(const QStringList& arguments) {
  const QString option = QStringLiteral("--lang");
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // An option at the very end has no value; it counts as found with an empty one, which
    // LanguageFromCode turns into nothing.
    if (a == option) return {i, i + 1 < arguments.size() ? arguments[i + 1] : QString()};
    if (a.startsWith(option + '=')) return {i, a.mid(option.size() + 1)};
  }
  return {-1, QString()};
}

}  // namespace

std::optional<TLanguage> LanguageOption(const QStringList& arguments) {
  // The search ends at the first option, so "--lang xx --lang pl" names no language and the locale
  // decides.
  const auto [at, value] = FindLanguageOption(arguments);
  if (at < 0) return std::nullopt;
  return LanguageFromCode(value);
}

TLanguage ChooseLanguage(const QStringList& arguments, const TEnvironmentReader& env) {
  if (auto language = LanguageOption(arguments)) return *language;
  return LanguageFromEnvironment(env);
}

QStringList LanguageArguments(const QStringList& arguments) {
  if (auto language = LanguageOption(arguments))
    return {QStringLiteral("--lang"), LanguageCode(*language)};
  return {};
}

QString LanguageFileName(TLanguage language) {
  return LanguageFilePath(QStringLiteral("lang.ini"), language);
}

QString LanguageFilePath(const QString& polishPath, TLanguage language) {
  if (language == TLanguage::Polish) return polishPath;
  const qsizetype slash = polishPath.lastIndexOf('/');
  qsizetype dot = polishPath.lastIndexOf('.');
  // In "a.b/file" the last dot belongs to the folder, so the suffix goes at the end:
  // "a.b/file-en".
  if (dot <= slash + 1) dot = polishPath.size();  // no extension (or a hidden file's dot)
  return polishPath.left(dot) + '-' + LanguageCode(language) + polishPath.mid(dot);
}

QString LanguagePictureFolder(TLanguage language) {
  return language == TLanguage::Polish ? QString() : LanguageCode(language) + '/';
}
