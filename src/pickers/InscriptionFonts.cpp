#include "InscriptionFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>

bool CanWritePolish(const QString& family) {
  QFont font(family);
  font.setPixelSize(20);
  // Without merging the metrics answer for the family's own face, not for a fallback.
  font.setStyleStrategy(QFont::NoFontMerging);
  const QFontMetrics metrics(font);
  for (char16_t c = u'A'; c <= u'Z'; ++c)
    if (!metrics.inFont(QChar(c)) || !metrics.inFont(QChar(c + 32))) return false;
  for (char16_t c : kPolishLetters)
    if (c && !metrics.inFont(QChar(c))) return false;
  return true;
}

QStringList PolishFontFamilies() {
  QStringList families;
  for (const QString& name : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(name)) continue;
    // A family that several foundries provide is named "family [foundry]"; the user is offered
    // the family once, by its own name.
    QString family = name;
    const qsizetype bracket = name.lastIndexOf(QStringLiteral(" ["));
    if (bracket > 0 && name.endsWith(QLatin1Char(']'))) family.truncate(bracket);
    if (!families.contains(family) && CanWritePolish(family)) families << family;
  }
  return families;
}
