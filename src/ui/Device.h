#pragma once

#include <QCursor>
#include <QImage>
#include <QString>
#include <memory>

#include "IniFile.h"
#include "Language.h"

class TButtonImage;

// Folder of the executable, ending in '/'. Every data path is ProgramDir() + a relative name.
QString ProgramDir();
void SetProgramDir(const QString& dir);  // tests point the program at a folder of their own

// The interface language of this run: the texts, the pictures with words and the per-language
// files follow it. Polish until the start sequence sets the one chosen for the run.
void SetInterfaceLanguage(TLanguage language);
TLanguage InterfaceLanguage();
// ProgramDir() + the language's copy of a file that exists once per language, or the Polish one
// when that copy is missing.
QString LanguageFile(const QString& polishPath);

// The language file, opened by the start sequence and freed after the event loop ends. Reads
// ProgramDir() + the interface language's file; a key it lacks (or a missing file) reads from
// "lang.ini", and a key missing there too gives an empty text.
void OpenLangIni();
void FreeLangIni();
bool LangIniOpen();
QString LangString(const QString& key);  // section "Strings"; "" when anything is missing

// Embedded pictures, looked up by name (":/res/NAME"), the interface language's copy first
// (":/res/en/NAME") for pictures with words. Tests may point the lookup at a folder of picture
// files instead (an empty root restores the embedded set).
void SetResourceRoot(const QString& root);
bool ResourceExists(const QString& name);
QImage LoadBitmapResource(const QString& name);  // 24-bit: Format_RGB888; null when missing
QImage LoadPngResource(const QString& name);     // alpha kept: Format_ARGB32; null when missing

// Loads a button's pictures and hint from "RES_" + prefix + "_" + caption + "_" + state, falling
// back to the name without prefix. True when any picture was found.
bool SkinButton(TButtonImage* button, const QString& prefix);

// The application's numbered cursor table (0..32). A number without a custom cursor gives
// number 0's cursor, and that one the platform's arrow.
constexpr int kCursorCount = 33;
// ProgramDir() + "data/cursors/N.ico" for every N; missing files are skipped. A cursor 0 becomes
// the application's default: every window shown without a cursor of its own takes it.
void LoadCursors();
bool HasCustomCursor(int n);
QCursor ScreenCursor(int n);
void ResetCursors();
// Makes a cursor of one cursor or icon file (see DecodeIcoCursor); false when the data is not a
// usable cursor.
bool CursorFromIcoData(const QByteArray& data, QCursor* cursor);
