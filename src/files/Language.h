#pragma once

// The interface language: which one a run uses, and which files and pictures carry its texts.
// Polish is the program's own language (lang.ini); English has a file of its own beside it.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class TLanguage { Polish, English };

// "pl" or "en": the value the command-line option takes.
QString LanguageCode(TLanguage language);
std::optional<TLanguage> LanguageFromCode(const QString& code);

// The language a POSIX locale name stands for: Polish for "pl", "pl_PL", "pl_PL.UTF-8",
// "pl_PL@euro" and the like, English for any other name, nothing for an empty one.
std::optional<TLanguage> LanguageFromLocaleName(const QString& name);

// Reads an environment variable; an unset variable reads as empty.
using TEnvironmentReader = std::function<QString(const char* name)>;

// The language the system's locale asks for: the first non-empty of LC_ALL, LC_MESSAGES and
// LANG decides (the order in which the C library looks at them for messages); none set means
// English.
TLanguage LanguageFromEnvironment(const TEnvironmentReader& env);

// The value of "--lang CODE" or "--lang=CODE" among the arguments (the first one wins);
// nothing when the option is absent or names no language we have.
std::optional<TLanguage> LanguageOption(const QStringList& arguments);

// The option overrides the locale.
TLanguage ChooseLanguage(const QStringList& arguments, const TEnvironmentReader& env);

// The arguments that hand the language on to another run of the program: "--lang CODE" when the
// option was given, nothing otherwise (the other run reads the same environment).
QStringList LanguageArguments(const QStringList& arguments);

// The texts of the interface, relative to the program folder: "lang.ini" for Polish,
// "lang-en.ini" for English.
QString LanguageFileName(TLanguage language);

// A file that exists once per language, relative to the program folder: Polish keeps the name
// as it is, another language puts "-CODE" before the extension ("help/index.htm" becomes
// "help/index-en.htm").
QString LanguageFilePath(const QString& polishPath, TLanguage language);

// The folder of the embedded pictures drawn for a language ("" for Polish, "en/" for English),
// relative to the pictures' root; a picture without words has only the Polish copy.
QString LanguagePictureFolder(TLanguage language);
