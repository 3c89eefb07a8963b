#pragma once

#include <QString>
#include <QStringList>

// The letters of Polish beyond the basic Latin ones, small and capital.
inline constexpr char16_t kPolishLetters[] = u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";

// True when the family's regular face itself has every letter of Polish text, so nothing the
// user types is drawn as a box or in a substituted face.
bool CanWritePolish(const QString& family);
// The installed font families that can write Polish, in the platform's order, each once and by
// its own name (without the foundry that tells apart families of the same name).
QStringList PolishFontFamilies();
