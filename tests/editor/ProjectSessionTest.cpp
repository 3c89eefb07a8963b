// Saving and reopening a project like a user, through the tool slots of the real editor: the
// finished picture comes back identical, catalog pictures and inscriptions get their textures
// again, and a catalog picture missing on this machine is named once and outlined.

#include <QDir>
#include <QImageReader>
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
#include "PaintShading.h"
#include "ProjectFile.h"
#include "EditSession.h"

#include <sys/stat.h>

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
    session.LoadCatalog(data + "data.ini");
    Program().ElementsChooser->hide();
    project_ = dir_.filePath(QStringLiteral("work.ora"));
  }
  void TearDown() override {
    EditorTest::TearDown();
    Program().ElementsChooser->hide();
    E().setEnabled(true);
    session.Catalog.clear();
  }

  // A rim from the chooser, an inscription with its mask, paint over part of the photo.
  void DoSomeWork() {
    SwitchMode("FELGI");
    Click(Slot(2));
    ASSERT_TRUE(Program().ElementsChooser->isVisible());
    QTest::mouseClick(Program().ElementsChooser->Cell1, Qt::LeftButton, {}, QPoint(20, 20));
    Click(Program().ElementsChooser->OkButton);
    ASSERT_EQ(session.LastElementIndex, 0);
    EXPECT_EQ(session.Elements[0].Group, "felgi");
    EXPECT_EQ(session.Elements[0].Picture, "quarters");

    QImage mask(128, 64, QImage::Format_RGB888);
    mask.fill(Qt::black);
    for (int y = 16; y < 48; ++y)
      for (int x = 8; x < 120; ++x) mask.setPixel(x, y, qRgb(255, 255, 255));
    ASSERT_TRUE(MakeCurrentGL());
    QuadCorners q = session.Elements[0].Corners;
    for (TCorner& c : q.c) c.y += 150;
    const int i = AppendInscription(session, MaskTextureFromBitmap(mask, true), q);
    session.Elements[size_t(i)].Mask = mask;
    session.Elements[size_t(i)].Color.Color = 0x2040FF;

    for (int y = 100; y < 300; ++y)
      for (int x = 200; x < 600; ++x) {
        uint8_t* p = session.PaintLayer->Pixel(x, y);
        p[0] = 10, p[1] = 200, p[2] = 30, p[3] = 255;
        session.PaintAreaLayer->Pixel(x, y)[3] = 255;
      }
    session.PaintLayer->UploadTiles(false);
    session.PaintAreaLayer->UploadTiles(false);
    session.PaintOpacity = 0.8f;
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
  ASSERT_TRUE(E().OpenPhoto(QStringLiteral("DEMO"), false));
  ASSERT_EQ(session.LastElementIndex, -1);
  SwitchMode("ZDJECIE");
  Click(Slot(4));
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_EQ(session.LastElementIndex, 1);
  EXPECT_EQ(session.Elements[0].Texture, session.Catalog[0].Pictures[0].Texture);
  EXPECT_NE(session.Elements[1].Texture, 0u);
  EXPECT_EQ(session.PaintOpacity, 0.8f);
  const QImage after = E().CapturePicture();
  EXPECT_TRUE(after == before) << "the finished picture changed";

  // Chosen in the photo dialog, the project opens too.
  ASSERT_TRUE(E().OpenPhoto(QStringLiteral("DEMO"), false));
  nextPhotoFile = project_;
  Click(Slot(2));
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(session.LastElementIndex, 1);
}

TEST_F(ProjectSessionTest, AMissingCatalogPictureIsNamedOnceAndTheRestOpens) {
  DoSomeWork();
  // Two rims of the same picture.
  TPlacedElement second = session.Elements[0];
  AppendElement(session) = second;
  SwitchMode("KONIEC");
  nextProjectFile = project_;
  Click(Slot(4));
  ASSERT_TRUE(errors.isEmpty());

  // On this machine the catalog no longer has the picture.
  session.Catalog[0].Pictures[0].Name = QStringLiteral("other");
  SwitchMode("ZDJECIE");
  Click(Slot(4));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("felgi/quarters")));
  EXPECT_EQ(errors[0].count(QStringLiteral("quarters")), 1);
  ASSERT_EQ(session.LastElementIndex, 2);
  EXPECT_EQ(session.Elements[0].Texture, 0u);
  EXPECT_EQ(session.Elements[0].Picture, "quarters");  // kept, so a later save still names it
  EXPECT_NE(session.Elements[1].Texture, 0u);          // the inscription is fine
}

TEST_F(ProjectSessionTest, ASavedProjectCountsAsSavedAndOpeningOneAsksAboutUnsavedWorkFirst) {
  using TAnswer = TUnsavedAnswer;
  QStringList asked;
  TAnswer answer = TAnswer::Cancel;
  dialogs.Unsaved = [&](const QString&, const QString& text) {
    asked << text;
    return answer;
  };
  auto edit = [](float opacity) {
    THistoryStep step(Program().Session);
    Program().Session.PaintOpacity = opacity;
  };
  edit(0.6f);
  ASSERT_TRUE(session.History->Modified());

  // Ctrl+Shift+S saves the project; the work then counts as saved.
  nextProjectFile = project_;
  QTest::keyClick(&E(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_TRUE(QFileInfo::exists(project_));
  EXPECT_FALSE(session.History->Modified());
  EXPECT_TRUE(asked.isEmpty());

  // New unsaved work: opening the project asks first, and Cancel keeps everything.
  edit(0.3f);
  SwitchMode("ZDJECIE");
  Click(Slot(4));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(session.PaintOpacity, 0.3f);
  EXPECT_TRUE(session.History->CanUndo());

  // Discarding it opens the project with a history of its own, nothing to undo or to save.
  answer = TAnswer::Discard;
  Click(Slot(4));
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(session.PaintOpacity, 0.6f);
  EXPECT_FALSE(session.History->CanUndo());
  EXPECT_FALSE(session.History->Modified());
}

// Projects of photos at a camera's sizes, saved and reopened in a process whose start-up has run
// (cursors, catalog, texts): the finished picture, every layer, the elements, the paint model and
// the brush come back. Start-up once left Qt's readers limited to 4 MB, which refused every layer
// over a megapixel.
TEST_F(ProjectSessionTest, ProjectsOfRealPhotoSizesReopenIdentical) {
  EXPECT_EQ(QImageReader::allocationLimit(), ReaderLimitBeforeStartUp)
      << "start-up changed a process-wide reader setting";
  struct Size {
    int w, h, editW, editH;
  };
  for (const Size s : {Size{1024, 680, 1024, 680}, Size{1500, 938, 1500, 938},
                       Size{1600, 1200, 1600, 1200}, Size{2048, 1536, 2048, 1536},
                       Size{4000, 3000, 2000, 1500}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    QImage photo(s.w, s.h, QImage::Format_RGB888);
    for (int y = 0; y < s.h; ++y) {
      uchar* row = photo.scanLine(y);
      for (int x = 0; x < s.w; ++x) {
        row[3 * x] = uchar(x * 255 / s.w);
        row[3 * x + 1] = uchar(y * 255 / s.h);
        row[3 * x + 2] = uchar((x ^ y) & 0xFF);
      }
    }
    const QString file = dir_.filePath(QStringLiteral("car%1.jpg").arg(s.w));
    ASSERT_TRUE(photo.save(file, "JPEG", 90));
    ASSERT_TRUE(E().OpenPhoto(file, false));
    ASSERT_EQ(session.View.PhotoWidth, s.editW);
    ASSERT_EQ(session.View.PhotoHeight, s.editH);
    DoSomeWork();
    session.ShadingModel = TShadingModel::Natural;
    session.BrushSize = 23;
    session.BrushSoftness = 0.5f;
    const TProject saved = CaptureProject(session);
    const QImage before = E().CapturePicture();
    ASSERT_EQ(before.size(), QSize(s.editW, s.editH));

    SwitchMode("KONIEC");
    nextProjectFile = project_;
    Click(Slot(4));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    ASSERT_TRUE(E().OpenPhoto(QStringLiteral("DEMO"), false));
    session.ShadingModel = TShadingModel::Shift;
    session.BrushSize = 64;
    session.BrushSoftness = 1.0f;
    SwitchMode("ZDJECIE");
    Click(Slot(4));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const TProject reopened = CaptureProject(session);
    ASSERT_EQ(reopened.Width, s.editW);
    for (int i = 0; i < kLayerCount; ++i)
      EXPECT_TRUE(reopened.Layers[size_t(i)] == saved.Layers[size_t(i)]) << "layer " << i;
    ASSERT_EQ(session.LastElementIndex, 1);
    EXPECT_NE(session.Elements[0].Texture, 0u);
    EXPECT_NE(session.Elements[1].Texture, 0u);
    EXPECT_EQ(session.ShadingModel, TShadingModel::Natural);
    EXPECT_TRUE(E().Probe().ShadingSwitch->ButtonState()) << "the switch shows the natural model";
    EXPECT_EQ(session.BrushSize, 23);
    EXPECT_EQ(session.BrushSoftness, 0.5f);
    EXPECT_TRUE(E().CapturePicture() == before) << "the finished picture changed";
  }
  session.ShadingModel = TShadingModel::Shift;
  session.BrushSize = 64;
  session.BrushSoftness = 1.0f;
}

// A project naming a catalog picture that is a named pipe on this machine: the open never
// waits for a writer, and the picture is named as missing.
TEST_F(ProjectSessionTest, ACatalogPictureThatIsAPipeIsMissingNotAHang) {
  DoSomeWork();
  SwitchMode("KONIEC");
  nextProjectFile = project_;
  Click(Slot(4));
  ASSERT_TRUE(errors.isEmpty());
  // As on a fresh start, the picture has not been read yet; now its file is a pipe.
  session.Catalog[0].Pictures[0].Loaded = false;
  session.Catalog[0].Pictures[0].Texture = session.Catalog[0].Pictures[0].GrayTexture = 0;
  const QString big = dir_.path() + "/data/felgi/big/quarters.png";
  ASSERT_TRUE(QFile::remove(big));
  ASSERT_EQ(::mkfifo(QFile::encodeName(big).constData(), 0600), 0);
  SwitchMode("ZDJECIE");
  Click(Slot(4));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("felgi/quarters")));
  EXPECT_EQ(session.Elements[0].Texture, 0u);
}
