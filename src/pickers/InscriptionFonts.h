#pragma once

#include <QString>
#include <QStringList>

// The letters of Polish beyond the basic Latin ones, small then capital (a character set the
// font check needs, not a text anyone reads): a, c, e, l, n, o, s, z, z with their marks.
inline constexpr char16_t kPolishLetters[] =
    u"\u0105\u0107\u0119\u0142\u0144\u00F3\u015B\u017A\u017C\u0104\u0106\u0118\u0141\u0143\u00D3\u015A\u0179\u017B";

// True when the family's regular face itself has every letter of Polish text, so nothing the
// user types is drawn as a box or in a substituted face.
bool CanWritePolish(const QString& family);
// The installed font families that can write Polish, in the platform's order, each once and by
// its own name (without the foundry that tells apart families of the same name).
QStringList PolishFontFamilies();
