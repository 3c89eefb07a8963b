// The hint decisions, the brush readout and the open dialog's start folder, headless.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "Brush.h"
#include "EditSession.h"
#include "Hints.h"
#include "PhotoFolder.h"
#include "TiledLayer.h"

namespace {

// One byte for each pixel, all 0: a brush without any footprint.
TBrush Brush128() {
  TBrush b;
  b.Width = b.Height = 128;
  b.Data.assign(128 * 128, 0);
  return b;
}

}  // namespace

TEST(Hints, PressAndModeEntryCases) {
  const QString mark = QStringLiteral("PodpowiedzNajpierwZaznacz");
  struct Press {
    uint8_t action;
    // Matters for painting and erasing alone: the other actions listed expect an empty key even
    // with nothing marked.
    bool marked;
    QString key;
  } presses[] = {{ActionPaint, false, mark},  {ActionErase, false, mark},
                 {ActionPaint, true, {}},     {ActionErase, true, {}},
                 {ActionPolygon, false, {}},  {ActionNone, false, {}},
                 {ActionPan, false, {}},      {ActionPaintOpacity, false, {}}};
  for (const Press& p : presses)
    EXPECT_EQ(PressHintKey(p.action, p.marked), p.key) << int(p.action) << " " << p.marked;

  const QString hidden = QStringLiteral("PodpowiedzLakierUkryty");
  EXPECT_EQ(ModeHintKey(TMode::Selection, true), hidden);
  EXPECT_EQ(ModeHintKey(TMode::Selection, false), QString());
  // The flag is true for each of these modes, so it is the mode that keeps the hint away.
  for (TMode m : {TMode::Photo, TMode::Paint, TMode::Tint, TMode::Finish})
    EXPECT_EQ(ModeHintKey(m, true), QString()) << int(m);
}

TEST(Hints, BrushReadoutInPhotoPixelsAndPercent) {
  TBrush b = Brush128();
  // An empty footprint has no first or last column and must give 0, not a width of 1.
  EXPECT_EQ(BrushDiameter(b), 0);
  // A footprint from column 30 to 49 on two rows: 20 pixels across.
  b.Data[size_t(40) * 128 + 30] = 1;
  // The two pixels are 30 rows apart, so the width has to be taken over all rows together: 49 - 30
  // + 1 = 20. A value of 1 counts as much as 200.
  b.Data[size_t(70) * 128 + 49] = 200;
  EXPECT_EQ(BrushDiameter(b), 20);
  // The largest brush the sliders make fills the whole 128 wide brush; the smallest is a dot.
  TBrush big = Brush128(), dot = Brush128();
  GenerateBrush(big, 61, -3);
  GenerateBrush(dot, 0, 0);
  EXPECT_EQ(BrushDiameter(big), 128);
  EXPECT_EQ(BrushDiameter(dot), 1);

  // Softness times 100, rounded and held within 0 ... 100: 0.9565 gives 95.65, so 96, while
  // -0.0435 is raised to 0 and 1.3 lowered to 100.
  const struct {
    float softness;
    int percent;
  } soft[] = {{-0.0435f, 0}, {0.0f, 0}, {0.391f, 39}, {0.5f, 50}, {0.9565f, 96}, {1.0f, 100},
              {1.3f, 100}};
  for (const auto& s : soft) EXPECT_EQ(SoftnessPercent(s.softness), s.percent) << s.softness;

  // The 20 pixel footprint from above fills %1 and the percentage fills %2; the last % of the
  // pattern is plain text and has to survive.
  EXPECT_EQ(BrushHintText(QStringLiteral("Pędzel %1 px, miękkość %2%"), b, 0.5f),
            QStringLiteral("Pędzel 20 px, miękkość 50%"));
}

TEST(PhotoFolder, LastOpenedFolderElseSample) {
  TEditSession session;
  // Begins with no folder remembered, which is the case the next check needs; the same call at the
  // end leaves none behind.
  session.Files.Forget();
  EXPECT_EQ(session.Files.PhotoDialogFolder(QStringLiteral("/opt/cs/")), QStringLiteral("/opt/cs/sample/"));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = QDir(dir.path()).absolutePath() + "/";
  // The file car.jpg is never created: only its folder has to exist. The folder comes back with a
  // slash at the end.
  session.Files.RememberPhotoFolder(folder + "car.jpg");
  EXPECT_EQ(session.Files.PhotoDialogFolder(QStringLiteral("/opt/cs/")), folder);
  // The sample photo carried as a resource lives in no folder.
  session.Files.RememberPhotoFolder(QStringLiteral(":/res/DEMO_FOTO"));
  EXPECT_EQ(session.Files.PhotoDialogFolder(QStringLiteral("/opt/cs/")), folder);
  // A folder that has gone since gives the sample folder again.
  dir.remove();
  // Whether the folder exists is looked up when it is asked for, not when it was remembered.
  EXPECT_EQ(session.Files.PhotoDialogFolder(QStringLiteral("/opt/cs/")), QStringLiteral("/opt/cs/sample/"));
  session.Files.Forget();
}

// Save dialogs suggest the work's own name beside it, or in the pictures folder when its folder
// cannot be written (or the work is the sample); a folder saved to in this run comes first.
TEST(PhotoFolder, SavesSuggestTheWorksNameWhereTheUserCanWrite) {
  // Three separate folders, so the suggested path shows by itself which rule chose it.
  QTemporaryDir photos, pictures, chosen;
  ASSERT_TRUE(photos.isValid() && pictures.isValid() && chosen.isValid());
  const QString car = photos.filePath("car2.jpg");
  const QString readOnly = photos.filePath("locked");
  ASSERT_TRUE(QDir().mkdir(readOnly));
  ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  // Root may write in spite of the permissions just set, so the outcome is measured; in that case
  // the read-only check further down is left out.
  const bool rootWritesAnywhere = QFileInfo(readOnly).isWritable();
  struct Case {
    const char* what;
    // The suggestion is the work's name without its extension, then suffix, dot and extension:
    // car2.jpg with "-styl" and "jpg" gives car2-styl.jpg. The name "auto" stands in for the
    // sample or when there is no work.
    QString last, work, suffix, extension, expected;
  };
  const Case cases[] = {
      {"picture beside the photo", {}, car, "-styl", "jpg", photos.filePath("car2-styl.jpg")},
      {"project beside the photo", {}, car, "", "ora", photos.filePath("car2.ora")},
      {"a project's own name", {}, photos.filePath("car2.ora"), "-styl", "png",
       photos.filePath("car2-styl.png")},
      {"the sample photo", {}, ":/res/DEMO_FOTO", "-styl", "jpg", pictures.filePath("auto-styl.jpg")},
      {"no work file", {}, {}, "", "ora", pictures.filePath("auto.ora")},
      {"the folder saved to before", chosen.path(), car, "-styl", "jpg",
       chosen.filePath("car2-styl.jpg")},
      {"a folder saved to that has gone", photos.filePath("gone"), car, "", "ora",
       photos.filePath("car2.ora")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compared as std::string so that a failure prints readable paths.
    EXPECT_EQ(SuggestedSavePath(c.last, c.work, pictures.path(), "auto", c.suffix, c.extension)
                  .toStdString(),
              c.expected.toStdString());
  }
  if (!rootWritesAnywhere) {
    // Only the folder is replaced: the name car3 is kept and goes to the pictures folder.
    EXPECT_EQ(SuggestedSavePath({}, readOnly + "/car3.jpg", pictures.path(), "auto", "", "ora")
                  .toStdString(),
              pictures.filePath("car3.ora").toStdString());
  }
  // Opening follows a similar order: the folder used last, then the work's own, then the pictures
  // folder.
  EXPECT_EQ(ProjectOpenFolder({}, car, pictures.path()), QFileInfo(car).absolutePath());
  EXPECT_EQ(ProjectOpenFolder({}, {}, pictures.path()), pictures.path());
  EXPECT_EQ(ProjectOpenFolder(chosen.path(), car, pictures.path()), chosen.path());
  // Gives the write permission back before the temporary folders are deleted at the end of the
  // test.
  QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
