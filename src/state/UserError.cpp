/*
 * Turns failures into translated text in two steps. The photo functions map a status to a
 * TUserError holding only text keys and arguments, and UserErrorText later looks the keys up
 * through the caller's lang and fills them in with FillArgs. No state is shared, so the calls
 * depend only on their arguments.
 */
#include "UserError.h"

#include <QFileInfo>

#include "Photo.h"

QString FillArgs(const QString& text, const QStringList& args) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The digit must be 1 to 9 and only one is read, so "%12" is argument 1 followed by a "2", and
    // a "%" at the very end is plain text.
    if (c == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
      const int n = text[i + 1].digitValue();
      if (n <= args.size()) {
        // Goes to out, which is never rescanned: "%1: %3" with the single argument "%2.jpg" gives
        // "%2.jpg: %3".
        out += args[n - 1];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

QString UserErrorText(const TUserError& error,
                      const std::function<QString(const QString&)>& lang) {
  QString text = FillArgs(lang(error.Key), error.Args);
  if (!error.DetailKey.isEmpty()) text += u'\n' + FillArgs(lang(error.DetailKey), error.DetailArgs);
  return text;
}

TUserError PhotoOpenError(const TPhotoStatus& status, const QString& fileName) {
  TUserError e{QStringLiteral("BladZdjecia"), {QFileInfo(fileName).fileName()}, {}, {}};
  switch (status.Error) {
    // Drops the headline filled in above, so a status without an error gives an empty value.
    case TPhotoError::None: return {};
    case TPhotoError::CannotOpen: e.DetailKey = QStringLiteral("ZdjecieNieOtwiera"); break;
    case TPhotoError::Empty: e.DetailKey = QStringLiteral("ZdjeciePuste"); break;
    case TPhotoError::NotAPhoto: e.DetailKey = QStringLiteral("ZdjecieFormat"); break;
    case TPhotoError::NoSize: e.DetailKey = QStringLiteral("ZdjecieBezRozmiaru"); break;
    case TPhotoError::ZeroSize: e.DetailKey = QStringLiteral("ZdjecieZerowe"); break;
    case TPhotoError::TooLarge:
      e.DetailKey = QStringLiteral("ZdjecieZaDuze");
      // The order is fixed by the markers: %1 is the declared width, %2 the height, %3 the largest
      // side allowed.
      e.DetailArgs = {QString::number(status.DeclaredSize.width()),
                      QString::number(status.DeclaredSize.height()),
                      QString::number(kMaxPhotoSide)};
      break;
    case TPhotoError::Damaged: e.DetailKey = QStringLiteral("ZdjecieUszkodzone"); break;
    case TPhotoError::OutOfMemory: e.DetailKey = QStringLiteral("ZdjecieBrakPamieci"); break;
    case TPhotoError::NotAFile: e.DetailKey = QStringLiteral("ZdjecieNiePlik"); break;
    case TPhotoError::Unsupported: e.DetailKey = QStringLiteral("ZdjecieNieobslugiwane"); break;
  }
  return e;
}

TUserError PhotoOpenNote(const TPhotoStatus& status, const QString& fileName) {
  if (!status.Ok() || !status.ProfileIgnored) return {};
  return {QStringLiteral("ZdjecieProfilPominiety"), {QFileInfo(fileName).fileName()}, {}, {}};
}
