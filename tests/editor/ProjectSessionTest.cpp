// Saving and reopening a project like a user, through the tool slots of the real editor: the
// finished picture comes back identical, catalog pictures and inscriptions get their textures
// again, and a catalog picture missing on this machine is named once and outlined.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "Catalog.h"
#include "EditorFixture.h"
#include "Elements.h"
#include "GLFuncs.h"
#include "History.h"
#include "Inscription.h"
#include "MEditor.h"
#include "PickElement.h"
#include "zmienne.h"

namespace {

void Save(const QImage& img, const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  ASSERT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

void Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

class ProjectSessionTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const QString data = dir_.path() + "/data/";
    QImage rim(256, 256, QImage::Format_ARGB32);
    rim.fill(QColor(255, 0, 255));
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) rim.setPixelColor(x, y, QColor(0, 255, 255));
    Save(rim, data + "felgi/big/quarters.png");
    Save(rim.scaled(96, 96), data + "felgi/small/quartersm.png");
    Write(data + "data.ini", "[data]\nNbGroups=3\n[groups]\ngroup1=felgi\ngroup2=naklejki\n"
                             "group3=brewki\n");
    Write(data + "felgi/data.ini", "[data]\nNbPics=1\n[pics]\npic1=quarters\npic1w=256\n"
                                   "pic1h=256\n");
    LoadCatalog(data + "data.ini");
    ElementsChooser->hide();
    project_ = dir_.filePath(QStringLiteral("work.ora"));
  }
  void TearDown() override {
    E().AskUnsaved = nullptr;
    EditorTest::TearDown();
    ElementsChooser->hide();
    E().setEnabled(true);
    Catalog.clear();
  }

  // A rim from the chooser, an inscription with its mask, paint over part of the photo.
  void DoSomeWork() {
    SwitchMode("FELGI");
    Click(Slot(2));
    ASSERT_TRUE(ElementsChooser->isVisible());
    QTest::mouseClick(ElementsChooser->Image3, Qt::LeftButton, {}, QPoint(20, 20));
    Click(ElementsChooser->ButtonImage1);
    ASSERT_EQ(LastElementIndex, 0);
    EXPECT_EQ(Elements[0].Group, "felgi");
    EXPECT_EQ(Elements[0].Picture, "quarters");

    QImage mask(128, 64, QImage::Format_RGB888);
    mask.fill(Qt::black);
    for (int y = 16; y < 48; ++y)
      for (int x = 8; x < 120; ++x) mask.setPixel(x, y, qRgb(255, 255, 255));
    ASSERT_TRUE(MakeCurrentGL());
    QuadCorners q = Elements[0].Corners;
    for (TCorner& c : q.c) c.y += 150;
    const int i = AppendInscription(MaskTextureFromBitmap(mask, true), q);
    Elements[size_t(i)].Mask = mask;
    Elements[size_t(i)].Color.Color = 0x2040FF;

    for (int y = 100; y < 300; ++y)
      for (int x = 200; x < 600; ++x) {
        uint8_t* p = PaintLayer->Pixel(x, y);
        p[0] = 10, p[1] = 200, p[2] = 30, p[3] = 255;
        PaintAreaLayer->Pixel(x, y)[3] = 255;
      }
    PaintLayer->UploadTiles(false);
    PaintAreaLayer->UploadTiles(false);
    PaintOpacity = 0.8f;
    SwitchMode("ZDJECIE");
  }

  QTemporaryDir dir_;
  QString project_;
};

}  // namespace

TEST_F(ProjectSessionTest, SavedWorkReopensAsTheSamePictureWithItsTextures) {
  DoSomeWork();
  const QImage before = E().CapturePicture();
  ASSERT_FALSE(before.isNull());

  SwitchMode("KONIEC");
  nextProjectFile = project_;
  Click(Slot(4));
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_TRUE(QFileInfo::exists(project_));

  // A new photo wipes the work; opening the project brings all of it back.
  ASSERT_TRUE(E().OpenFoto(QStringLiteral("DEMO"), false));
  ASSERT_EQ(LastElementIndex, -1);
  SwitchMode("ZDJECIE");
  Click(Slot(4));
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_EQ(LastElementIndex, 1);
  EXPECT_EQ(Elements[0].Texture, Catalog[0].Pictures[0].Texture);
  EXPECT_NE(Elements[1].Texture, 0u);
  EXPECT_EQ(PaintOpacity, 0.8f);
  const QImage after = E().CapturePicture();
  EXPECT_TRUE(after == before) << "the finished picture changed";

  // Chosen in the photo dialog, the project opens too.
  ASSERT_TRUE(E().OpenFoto(QStringLiteral("DEMO"), false));
  nextPhotoFile = project_;
  Click(Slot(2));
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(LastElementIndex, 1);
}

TEST_F(ProjectSessionTest, AMissingCatalogPictureIsNamedOnceAndTheRestOpens) {
  DoSomeWork();
  // Two rims of the same picture.
  TPlacedElement second = Elements[0];
  AppendElement() = second;
  SwitchMode("KONIEC");
  nextProjectFile = project_;
  Click(Slot(4));
  ASSERT_TRUE(errors.isEmpty());

  // On this machine the catalog no longer has the picture.
  Catalog[0].Pictures[0].Name = QStringLiteral("other");
  SwitchMode("ZDJECIE");
  Click(Slot(4));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("felgi/quarters")));
  EXPECT_EQ(errors[0].count(QStringLiteral("quarters")), 1);
  ASSERT_EQ(LastElementIndex, 2);
  EXPECT_EQ(Elements[0].Texture, 0u);
  EXPECT_EQ(Elements[0].Picture, "quarters");  // kept, so a later save still names it
  EXPECT_NE(Elements[1].Texture, 0u);          // the inscription is fine
}

TEST_F(ProjectSessionTest, ASavedProjectCountsAsSavedAndOpeningOneAsksAboutUnsavedWorkFirst) {
  using TAnswer = TMainEditor::TUnsavedAnswer;
  QStringList asked;
  TAnswer answer = TAnswer::Cancel;
  E().AskUnsaved = [&](const QString&, const QString& text) {
    asked << text;
    return answer;
  };
  auto edit = [](float opacity) {
    THistoryStep step;
    PaintOpacity = opacity;
  };
  edit(0.6f);
  ASSERT_TRUE(EditHistory->Modified());

  // Ctrl+Shift+S saves the project; the work then counts as saved.
  nextProjectFile = project_;
  QTest::keyClick(&E(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_TRUE(QFileInfo::exists(project_));
  EXPECT_FALSE(EditHistory->Modified());
  EXPECT_TRUE(asked.isEmpty());

  // New unsaved work: opening the project asks first, and Cancel keeps everything.
  edit(0.3f);
  SwitchMode("ZDJECIE");
  Click(Slot(4));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(PaintOpacity, 0.3f);
  EXPECT_TRUE(EditHistory->CanUndo());

  // Discarding it opens the project with a history of its own, nothing to undo or to save.
  answer = TAnswer::Discard;
  Click(Slot(4));
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(PaintOpacity, 0.6f);
  EXPECT_FALSE(EditHistory->CanUndo());
  EXPECT_FALSE(EditHistory->Modified());
}
