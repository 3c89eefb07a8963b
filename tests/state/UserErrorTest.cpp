/*
 * Checks how the outcome of opening a photo becomes words for the user. PhotoOpenError and
 * PhotoOpenNote turn a status and a path into text keys and arguments, and UserErrorText looks the
 * keys up through the caller's function and fills in the markers. Statuses are built by hand, so
 * no photo is read.
 */
#include "UserError.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

TEST(UserError, FillArgsReplacesMarkersInOnePass) {
  struct Case {
    const char* text;
    QStringList args;
    const char* want;
  } cases[] = {
      {"%1 x %2", {"640", "480"}, "640 x 480"},
      {"„%1”", {"%2.jpg", "x"}, "„%2.jpg”"},  // a marker inside an argument stays
      {"%2, %1", {"a", "b"}, "b, a"},
      {"%1 %3", {"a"}, "a %3"},  // no argument: the marker stays
      {"100% %", {}, "100% %"},
      {"", {"a"}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FillArgs(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.want)) << c.text;
}

TEST(UserError, PhotoErrorsNameTheFileAndTheReason) {
  const QHash<QString, QString> texts = {{"BladZdjecia", "Nie można otworzyć „%1”."},
                                         {"ZdjecieZaDuze", "%1 x %2, najwyżej %3"},
                                         {"ZdjeciePuste", "Pusty."}};
  // A key missing from the table gives an empty string, so a wrong key shows up as missing text.
  auto lang = [&texts](const QString& key) { return texts.value(key); };

  // Headline and detail number their markers separately: %1 is the file name in the first, the
  // width 100000 in the second.
  TPhotoStatus tooLarge{TPhotoError::TooLarge, QSize(100000, 20)};
  EXPECT_EQ(UserErrorText(PhotoOpenError(tooLarge, "/zdjęcia/duże.png"), lang),
            QString::fromUtf8("Nie można otworzyć „duże.png”.\n100000 x 20, najwyżej 32768"));
  EXPECT_EQ(UserErrorText(PhotoOpenError({TPhotoError::Empty, {}}, "a/b.bmp"), lang),
            QString::fromUtf8("Nie można otworzyć „b.bmp”.\nPusty."));

  // Every reason has a text of its own.
  QStringList keys;
  // The list is written by hand; a new reason is checked only once it is added here.
  for (TPhotoError e : {TPhotoError::CannotOpen, TPhotoError::Empty, TPhotoError::NotAPhoto,
                        TPhotoError::NoSize, TPhotoError::ZeroSize, TPhotoError::TooLarge,
                        TPhotoError::Damaged, TPhotoError::OutOfMemory, TPhotoError::NotAFile,
                        TPhotoError::Unsupported}) {
    const TUserError error = PhotoOpenError({e, {}}, "x.jpg");
    EXPECT_EQ(error.Key, "BladZdjecia");
    EXPECT_FALSE(error.DetailKey.isEmpty());
    // Must come before the key is appended, or each key would find itself.
    EXPECT_FALSE(keys.contains(error.DetailKey)) << error.DetailKey.toStdString();
    keys << error.DetailKey;
  }
}

TEST(UserError, AnOpenedPhotoIsNotedOnlyWhenItsProfileWasLeftOut) {
  EXPECT_TRUE(PhotoOpenNote({}, "a.jpg").Key.isEmpty());
  TPhotoStatus ignored;
  ignored.ProfileIgnored = true;
  const TUserError note = PhotoOpenNote(ignored, "/zdjęcia/auto.jpg");
  EXPECT_EQ(note.Key, "ZdjecieProfilPominiety");
  EXPECT_EQ(note.Args, QStringList{QString::fromUtf8("auto.jpg")});
  // ProfileIgnored is still true, so the error alone silences the note.
  ignored.Error = TPhotoError::Damaged;
  EXPECT_TRUE(PhotoOpenNote(ignored, "a.jpg").Key.isEmpty()) << "a refusal says why instead";
}

}  // namespace
