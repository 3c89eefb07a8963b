// The finishing mode's slots on the real editor: the captured picture against the frame read at
// 1:1, the capture's edge cases, and saving, printing and copying through slots 2, 3 and 5.
#include <GL/gl.h>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Device.h"
#include "EditorFixture.h"
#include "Elements.h"
#include "GLFuncs.h"
#include "Export.h"
#include "EditSession.h"
#include "FinishedPicture.h"
#include "InscriptionLayout.h"
#include "TexturedPhoto.h"

namespace {

void FillBox(TTiledLayer& l, int x0, int y0, int x1, int y1, uint32_t value) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) std::memcpy(l.Pixel(x, y), &value, 4);
}

// The drawing panel's framebuffer as it stands, top row first.
QImage PanelPixels() {
  const int w = TViewState::kPanelWidth, h = TViewState::kPanelHeight;
  QImage out(w, h, QImage::Format_RGB888);
  if (!MakeCurrentGL()) return out;
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (int y = 0; y < h; ++y) {
    uchar* dst = out.scanLine(y);
    const uint8_t* src = &rgba[size_t(h - 1 - y) * w * 4];
    for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
  }
  return out;
}

// The reference: the view at scale 1 moved over the photo panel by panel, each frame drawn in
// capture mode and read back from the panel.
QImage FramesAtOneToOne(TEditSession& session) {
  const TViewState kept = session.View;
  const int w = session.View.PhotoWidth, h = session.View.PhotoHeight;
  const int pw = TViewState::kPanelWidth, ph = TViewState::kPanelHeight;
  QImage out(w, h, QImage::Format_RGB888);
  session.View.ViewScale = 1;
  session.View.ScrollRangeX = session.View.ScrollRangeY = 1;
  session.CaptureRunning = true;
  for (int top = 0; top < h; top += ph)
    for (int left = 0; left < w; left += pw) {
      session.View.ScrollX = left;
      session.View.ScrollY = top;
      Program().Editor->DrawFrame();
      const QImage panel = PanelPixels();
      for (int y = 0; y < std::min(ph, h - top); ++y)
        std::memcpy(out.scanLine(top + y) + left * 3, panel.constScanLine(y),
                    size_t(std::min(pw, w - left)) * 3);
    }
  session.CaptureRunning = false;
  session.View = kept;
  return out;
}

QImage Pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 3) % 256, (y * 5) % 256, (x + y) % 256));
  return img;
}

double MeanDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* p = a.constScanLine(y);
    const uchar* q = b.constScanLine(y);
    for (int i = 0; i < a.width() * 3; ++i) sum += std::abs(int(p[i]) - int(q[i]));
  }
  return sum / (double(a.width()) * a.height() * 3);
}

class Finish : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    dialogs.SaveFile = [this](const QString& folder, QString& filter) {
      folders_ << folder;
      filter = nextFilter_;
      return nextSaveFile_;
    };
  }
  // Opens a photo written as a PNG file.
  void OpenPhoto(const QImage& photo) {
    const QString path = dir_.filePath("photo.png");
    ASSERT_TRUE(photo.save(path));
    ASSERT_TRUE(E().OpenPhoto(path, false));
  }

  // The body marked, paint inside and outside it, and a tinted window, all uploaded.
  void RestyleSample() {
    session.SelectionLayer->Fill(0);
    FillBox(*session.SelectionLayer, 200, 300, 1000, 700, 0xFF000000u);
    session.PhotoLayer->InvertAlphaFrom(*session.SelectionLayer);
    FillBox(*session.PaintLayer, 150, 250, 900, 650, 0xFF3020D0u);  // red 208, green 32, blue 48
    FillBox(*session.TintLayer, 700, 100, 1200, 250, 0xFF000000u | session.TintColor.Color);
    for (auto* l : {session.PhotoLayer.get(), session.SelectionLayer.get(), session.PaintLayer.get(), session.TintLayer.get()})
      l->UploadTiles(false);
    session.PaintOpacity = 1.0f;
  }

  QImage Captured() {
    QImage picture;
    E().RenderFinishedPicture(picture);
    return picture;
  }

  QTemporaryDir dir_;
  QString nextSaveFile_, nextFilter_;
  QStringList folders_;
};

TEST_F(Finish, CaptureIsTheFrameAtOneToOne) {
  RestyleSample();
  SwitchMode("KONIEC");
  const QImage picture = Captured();
  ASSERT_EQ(picture.size(), QSize(1280, 960));
  ASSERT_EQ(picture.format(), QImage::Format_RGB888);
  EXPECT_TRUE(picture == FramesAtOneToOne(session));
  EXPECT_EQ(picture.pixel(500, 500), qRgb(208, 32, 48));  // paint inside the body
  EXPECT_EQ(picture.pixel(160, 260), session.PhotoLayer->Pixel(160, 260)[0] << 16 |
                                         session.PhotoLayer->Pixel(160, 260)[1] << 8 |
                                         session.PhotoLayer->Pixel(160, 260)[2] | 0xFF000000u);
}

// Placed elements as the editor draws them: a rim crossing the left edge and a cover crossing
// the bottom-right corner keep their inside parts, a sticker half on the marked body shows only
// there, all exactly as in the frames at 1:1; the screen shows the rim beyond the photo's edge.
TEST_F(Finish, PlacedElementsAreCapturedAsShownAndCutAtTheEdges) {
  QImage plain(400, 300, QImage::Format_RGB888);
  plain.fill(QColor(10, 20, 30));
  OpenPhoto(plain);
  session.SelectionLayer->Fill(0);
  FillBox(*session.SelectionLayer, 0, 0, 200, 300, 0xFF000000u);
  session.PhotoLayer->InvertAlphaFrom(*session.SelectionLayer);
  session.PhotoLayer->UploadTiles(false);
  session.SelectionLayer->UploadTiles(false);
  ASSERT_TRUE(MakeCurrentGL());
  const auto texture = [](QColor c) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(c);
    return TextureFromGraphic(img, false);
  };
  const auto place = [](int category, uint32_t tex, float x0, float y0, float x1, float y1) {
    TPlacedElement& e = AppendElement(Program().Session);
    e.Present = 1;
    e.Category = category;
    e.Texture = e.GrayTexture = tex;
    e.Opacity = 255;
    e.Color.Color = 0xFFFFFF;
    e.Corners.c[0] = {x0, y1, 0, 0};
    e.Corners.c[1] = {x1, y1, 1, 0};
    e.Corners.c[2] = {x1, y0, 1, 1};
    e.Corners.c[3] = {x0, y0, 0, 1};
  };
  place(CategoryRims, texture(QColor(0, 255, 255)), -40, 100, 60, 180);
  place(CategoryCovers, texture(QColor(255, 0, 255)), 350, 250, 450, 330);
  place(CategoryStickers, texture(QColor(0, 200, 0)), 150, 50, 250, 150);
  SwitchMode("KONIEC");
  // In the photo's light the picture is the frame's too; the places are checked by the pictures'
  // own colours, without it.
  EXPECT_TRUE(Captured() == FramesAtOneToOne(session));
  for (TPlacedElement& e : session.Elements) e.PhotoLight = false;

  const QImage picture = Captured();
  ASSERT_EQ(picture.size(), QSize(400, 300));
  EXPECT_TRUE(picture == FramesAtOneToOne(session));
  const struct {
    int x, y;
    QRgb want;
  } cases[] = {
      {0, 100, qRgb(0, 255, 255)},    {59, 179, qRgb(0, 255, 255)},   {61, 140, qRgb(10, 20, 30)},
      {399, 299, qRgb(255, 0, 255)},  {350, 250, qRgb(255, 0, 255)},  {349, 299, qRgb(10, 20, 30)},
      {150, 50, qRgb(0, 200, 0)},     {199, 149, qRgb(0, 200, 0)},    {201, 100, qRgb(10, 20, 30)},
      {249, 60, qRgb(10, 20, 30)},
  };
  for (const auto& c : cases) EXPECT_EQ(picture.pixel(c.x, c.y), c.want) << c.x << "," << c.y;

  E().DrawFrame();
  const QImage screen = PanelPixels();
  const TPointF inside = PhotoToPanel(session.View, 10, 140), beyond = PhotoToPanel(session.View, -20, 140);
  EXPECT_EQ(screen.pixel(int(inside.x), int(inside.y)), qRgb(0, 255, 255));
  EXPECT_EQ(screen.pixel(int(beyond.x), int(beyond.y)), qRgb(0, 255, 255));
  ClearElements(session);
}

// Sizes that do not fill whole tiles or panels: the picture is exactly the photo, from its
// first pixel, with nothing of the background.
TEST_F(Finish, CaptureOfOddSizesIsThePhotoItself) {
  for (QSize size : {QSize(255, 601), QSize(300, 200), QSize(2048, 1536)}) {
    SCOPED_TRACE(size.width());
    const QImage photo = Pattern(size.width(), size.height());
    OpenPhoto(photo);
    const QImage picture = Captured();
    ASSERT_EQ(picture.size(), size);
    EXPECT_EQ(picture.pixel(0, 0), photo.pixel(0, 0));
    EXPECT_TRUE(picture == photo);
  }
}

TEST_F(Finish, CaptureLeavesTheViewAndTheScreenAlone) {
  E().OneToOneClick(E().Probe().OneToOneButton);  // 1:1, then one step further in, and scrolled
  session.View.ZoomStep = 5;
  E().ZoomInStep();
  ASSERT_GT(session.View.ViewScale, 1.05f);
  session.View.ScrollBarX.SetPosition(123);
  session.View.ScrollBarY.SetPosition(45);
  E().DrawFrame();
  const TViewState before = session.View;
  const QImage shown = PanelPixels();
  ASSERT_FALSE(Captured().isNull());
  EXPECT_EQ(session.View.ViewScale, before.ViewScale);
  EXPECT_EQ(session.View.ScrollX, 123);
  EXPECT_EQ(session.View.ScrollY, 45);
  EXPECT_EQ(session.View.ScrollRangeX, before.ScrollRangeX);
  EXPECT_EQ(session.View.ScrollRangeY, before.ScrollRangeY);
  EXPECT_EQ(session.View.ScrollBarX.Position(), 123);
  EXPECT_EQ(session.View.CentreX, before.CentreX);
  EXPECT_EQ(session.View.CentreY, before.CentreY);
  EXPECT_EQ(session.View.ViewWidth, 847);
  EXPECT_FALSE(session.CaptureRunning);
  EXPECT_TRUE(PanelPixels() == shown);  // the last frame is still there
  E().DrawFrame();
  EXPECT_TRUE(PanelPixels() == shown);  // and the next one draws the same view
}

TEST_F(Finish, CaptureHasNoPolygonLine) {
  QImage plain(400, 300, QImage::Format_RGB888);
  plain.fill(QColor(10, 20, 30));
  OpenPhoto(plain);
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));  // a new selection: the polygon tool is armed
  ClickCorner({20, 20});
  ClickCorner({380, 280});
  PointAt({20, 280});
  ASSERT_FALSE(session.Polygon.PolygonIdle);
  ReadPanel();  // the line is on the screen, crossing the photo's centre ...
  const QImage screen = PanelPixels();
  const TPointF centre = PhotoToPanel(session.View, 200, 150);
  int lineDots = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      lineDots += screen.pixel(int(centre.x) + dx, int(centre.y) + dy) != qRgb(10, 20, 30);
  EXPECT_GT(lineDots, 0);
  // ... but not in the picture.
  const QImage picture = Captured();
  QImage expected(400, 300, QImage::Format_RGB888);
  expected.fill(QColor(10, 20, 30));
  EXPECT_TRUE(picture == expected);
}

TEST_F(Finish, NothingWithoutAPhoto) {
  const int width = session.View.PhotoWidth;
  session.View.PhotoWidth = 0;
  QImage untouched(3, 3, QImage::Format_RGB888);
  untouched.fill(Qt::magenta);
  QImage bitmap = untouched;
  E().RenderFinishedPicture(bitmap);
  E().SavePictureCommand();
  E().CopyPictureCommand();
  session.View.PhotoWidth = width;
  EXPECT_TRUE(bitmap == untouched);
  EXPECT_TRUE(folders_.isEmpty());  // no save dialog
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Finish, Slot2SavesInTheChosenFormat) {
  RestyleSample();
  SwitchMode("KONIEC");
  const QImage picture = Captured();
  struct Case {
    const char* name;
    const char* filter;
    const char* saved;
    double meanTolerance;
  } cases[] = {
      {"car", "JPEG (*.jpg *.jpeg)", "car.jpg", 1.5},
      {"car", "PNG (*.png)", "car.png", 0},
      {"car", "Bitmapy (*.bmp)", "car.bmp", 0},
      {"car2.png", "Bitmapy (*.bmp)", "car2.png", 0},
      // A format not written: the chosen one's extension follows, so name and bytes agree.
      {"car3.gif", "PNG (*.png)", "car3.gif.png", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    nextSaveFile_ = dir_.filePath(c.name);
    nextFilter_ = c.filter;
    Click(Slot(2));
    for (TButtonImage* b : E().ImageButtons()) EXPECT_FALSE(b->ButtonState());
    const QImage saved = QImage(dir_.filePath(c.saved)).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(saved.size(), picture.size());
    EXPECT_LE(MeanDifference(saved, picture), c.meanTolerance);
  }
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("car3.gif")));
  // The name with the extension added was not the one the dialog asked about: replacing it is
  // asked here, and a No keeps the file.
  const QByteArray before = [&] {
    QFile f(dir_.filePath("car3.gif.png"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  answers.push_back(false);
  nextSaveFile_ = dir_.filePath("car3.gif");
  nextFilter_ = "PNG (*.png)";
  Click(Slot(2));
  EXPECT_TRUE(answers.empty()) << "no question was asked";
  ASSERT_FALSE(questions.isEmpty());
  EXPECT_TRUE(questions.last().contains("car3.gif.png")) << questions.last().toStdString();
  QFile after(dir_.filePath("car3.gif.png"));
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
  // The dialog opens where the last picture went, suggesting the work's name.
  ASSERT_EQ(folders_.size(), 6);
  EXPECT_EQ(QFileInfo(folders_.last()).dir(), QDir(dir_.path()));
  EXPECT_TRUE(QFileInfo(folders_.last()).fileName().endsWith(QStringLiteral("-styl.jpg")))
      << folders_.last().toStdString();
}

TEST_F(Finish, AFailedSaveSaysWhichFileAndWhy) {
  SwitchMode("KONIEC");
  nextSaveFile_ = dir_.filePath("no such folder/car");
  nextFilter_ = "PNG (*.png)";
  Click(Slot(2));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], LangString("ZapisNieudany").arg(QDir::toNativeSeparators(
                           dir_.filePath("no such folder/car.png"))) +
                           "\n" + LangString("PowodBrakFolderu"));
  EXPECT_FALSE(LangString("PowodBrakFolderu").isEmpty());
  EXPECT_TRUE(errors[0].contains("car.png"));
}

// Save, print and copy each report a picture that could not be captured once, and deliver nothing.
TEST_F(Finish, APictureThatCannotBeCapturedIsReportedByEachCommand) {
  SwitchMode("KONIEC");
  const QString pdf = dir_.filePath("car.pdf");
  nextSaveFile_ = dir_.filePath("car.png");
  nextFilter_ = "PNG (*.png)";
  dialogs.Printer = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  QGuiApplication::clipboard()->clear();
  std::unique_ptr<TTiledLayer> photo = std::move(session.PhotoLayer);  // nothing to capture from
  for (int slot : {2, 3, 5}) Click(Slot(slot));
  session.PhotoLayer = std::move(photo);
  const QString unavailable = LangString("ObrazNiedostepny");
  EXPECT_FALSE(unavailable.isEmpty());
  EXPECT_EQ(errors, QStringList({unavailable, unavailable, unavailable}));
  EXPECT_FALSE(QFileInfo::exists(nextSaveFile_));
  EXPECT_FALSE(QFileInfo::exists(pdf));
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
}

TEST_F(Finish, Slot3PrintsOnePageTurnedToThePicture) {
  SwitchMode("KONIEC");
  const QString pdf = dir_.filePath("car.pdf");
  QPageLayout::Orientation offered = QPageLayout::Portrait;
  dialogs.Printer = [&](QPrinter& printer) {
    offered = printer.pageLayout().orientation();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  Click(Slot(3));
  for (TButtonImage* b : E().ImageButtons()) EXPECT_FALSE(b->ButtonState());
  EXPECT_EQ(offered, QPageLayout::Landscape);
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                bytes.count("/Type /Page/") + bytes.count("/Type /Page "),
            1);
  EXPECT_TRUE(bytes.contains("/Width 1280") && bytes.contains("/Height 960"));

  QPrinter portrait;
  PreparePrinter(portrait, QSize(300, 600));
  EXPECT_EQ(portrait.pageLayout().orientation(), QPageLayout::Portrait);
}

TEST_F(Finish, Slot5CopiesThePicture) {
  RestyleSample();
  SwitchMode("KONIEC");
  QGuiApplication::clipboard()->clear();
  Click(Slot(5));
  for (TButtonImage* b : E().ImageButtons()) EXPECT_FALSE(b->ButtonState());
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(1280, 960));
  EXPECT_TRUE(copied.convertToFormat(QImage::Format_RGB888) == Captured());
}


// The grey level's Laplacian, its root mean square over the pixels where mask is set.
double LaplacianEnergy(const QImage& picture, const std::vector<uint8_t>& mask) {
  const int w = picture.width(), h = picture.height();
  const auto grey = [&](int x, int y) {
    const uchar* p = picture.constScanLine(y) + 3 * x;
    return (p[0] + p[1] + p[2]) / 3.0;
  };
  double sum = 0;
  size_t n = 0;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      if (!mask[size_t(y) * w + x]) continue;
      const double l = 4 * grey(x, y) - grey(x - 1, y) - grey(x + 1, y) - grey(x, y - 1) - grey(x, y + 1);
      sum += l * l;
      ++n;
    }
  return n ? std::sqrt(sum / double(n)) : 0;
}

// A 4000x3000 photo with grain at every scale, restyled: the body marked with a soft edge and
// painted as the brush paints (the photo's grey shifted towards the colour), a tinted window, a
// rim and a sticker. The picture is saved at the photo's own size.
class FinishAtFullSize : public Finish {
 protected:
  static constexpr int kW = 4000, kH = 3000, kLayerW = 2000, kLayerH = 1500;

  void SetUp() override {
    Finish::SetUp();
    // Made once for the suite: the photo takes a while at this size.
    static QTemporaryDir photoDir;
    static const QString path = photoPath_ = [] {
      const QString file = photoDir.filePath("car.jpg");
      textured_photo::Make(kW, kH).save(file, "JPEG", 95);
      return file;
    }();
    ASSERT_TRUE(E().OpenPhoto(path, false));
    ASSERT_EQ(session.Source.Size, QSize(kW, kH));
    // What the editor decodes at full size: the reference outside every edit.
    ASSERT_TRUE(DecodePhotoSource(session.Source, decoded_).Ok());

    session.SelectionLayer->Fill(0);
    session.PaintLayer->Fill(0);
    for (int y = 0; y < kLayerH; ++y)
      for (int x = 0; x < kLayerW; ++x) {
        const float dx = (x - 1000.0f) / 700.0f, dy = (y - 900.0f) / 300.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r >= 1) continue;
        const auto coverage = uint8_t(std::clamp((1 - r) * 40.0f, 0.0f, 1.0f) * 255);
        session.SelectionLayer->Pixel(x, y)[3] = coverage;
        uint8_t* paint = session.PaintLayer->Pixel(x, y);
        const uint8_t* p = session.PhotoLayer->Pixel(x, y);
        const int grey = (p[0] + p[1] + p[2]) / 3;
        paint[0] = uint8_t(std::clamp(grey + 70, 0, 255));
        paint[1] = uint8_t(std::clamp(grey - 40, 0, 255));
        paint[2] = uint8_t(std::clamp(grey - 60, 0, 255));
        paint[3] = coverage;
      }
    session.PhotoLayer->InvertAlphaFrom(*session.SelectionLayer);
    FillBox(*session.TintLayer, 600, 500, 1300, 650, 0xC8000000u | session.TintColor.Color);
    for (auto* l : {session.PhotoLayer.get(), session.SelectionLayer.get(),
                    session.PaintLayer.get(), session.TintLayer.get()})
      l->UploadTiles(false);
    session.PaintOpacity = 1.0f;

    ASSERT_TRUE(MakeCurrentGL());
    QImage rim(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        rim.setPixel(x, y, (x / 8 + y / 8) % 2 ? qRgba(220, 220, 230, 255) : qRgba(40, 40, 40, 255));
    const auto place = [this](int category, uint32_t texture, float x0, float y0, float x1, float y1) {
      TPlacedElement& e = AppendElement(session);
      e.Present = 1;
      e.Category = category;
      e.Texture = e.GrayTexture = texture;
      e.Opacity = 255;
      e.Color.Color = 0xFFFFFF;
      e.Corners.c[0] = {x0, y1, 0, 0};
      e.Corners.c[1] = {x1, y1, 1, 0};
      e.Corners.c[2] = {x1, y0, 1, 1};
      e.Corners.c[3] = {x0, y0, 0, 1};
    };
    place(CategoryRims, TextureFromGraphic(rim, true), 400, 1000, 640, 1240);
    QImage sticker(32, 32, QImage::Format_ARGB32);
    sticker.fill(QColor(20, 200, 40));
    place(CategoryStickers, TextureFromGraphic(sticker, true), 900, 800, 1100, 900);
    // An inscription over the bonnet, its text box spread over 300 editing pixels: drawn at
    // full size from a bitmap four times finer.
    const TInscriptionLayout layout =
        LayoutInscription(QStringLiteral("Turbo 77"), QStringLiteral("DejaVu Sans"), 96);
    const QImage mask = RenderInscription(layout);
    place(CategoryInscriptions, MaskTextureFromBitmap(mask, true), 1300, 700, 1600, 760);
    TPlacedElement& text = session.Elements[size_t(session.LastElementIndex)];
    text.Text = QStringLiteral("Turbo 77");
    text.Font = QStringLiteral("DejaVu Sans");
    text.Mask = mask;
    text.Color.Color = 0x202020;
    const float s0 = (256 - layout.Width / 2.0f) / 512, s1 = (256 + layout.Width / 2.0f) / 512;
    const float t0 = (256 - layout.Height / 2.0f) / 512, t1 = (256 + layout.Height / 2.0f) / 512;
    for (TCorner& c : text.Corners.c) {
      c.s = c.s > 0.5f ? s1 : s0;
      c.t = c.t > 0.5f ? t1 : t0;
    }
    SwitchMode("KONIEC");
  }
  void TearDown() override {
    ClearElements(session);
    Finish::TearDown();
  }

  QImage SavedAt(bool full, const QString& name) {
    nextSaveFile_ = dir_.filePath(name);
    nextFilter_ = "Bitmapy (*.bmp)";
    dialogs.SaveAtFull = full;
    Click(Slot(2));
    return QImage(nextSaveFile_).convertToFormat(QImage::Format_RGB888);
  }

  QImage decoded_;
  static inline QString photoPath_;
};

TEST_F(FinishAtFullSize, KeepsThePhotoOutsideTheEditAndItsDetailInside) {
  const QImage capture = Captured();
  ASSERT_EQ(capture.size(), QSize(kLayerW, kLayerH));
  const QImage full = SavedAt(true, "full.bmp");
  ASSERT_EQ(full.size(), QSize(kW, kH));
  EXPECT_EQ(dialogs.OfferedSizes.Full, QSize(kW, kH));
  EXPECT_EQ(dialogs.OfferedSizes.Editing, QSize(kLayerW, kLayerH));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();

  // Outside the body, the window and the elements: the photo itself.
  int outsideWorst = 0;
  for (int y = 0; y < kH; y += 3)
    for (int x = 0; x < kW; x += 3) {
      const float dx = (x / 2.0f - 1000.0f) / 700.0f, dy = (y / 2.0f - 900.0f) / 300.0f;
      const bool edited = dx * dx + dy * dy < 1.1f || (x >= 1190 && x < 2610 && y >= 990 && y < 1310) ||
                          (x >= 790 && x < 1290 && y >= 1990 && y < 2490);
      if (edited) continue;
      for (int c = 0; c < 3; ++c)
        outsideWorst = std::max(outsideWorst, std::abs(int(full.constScanLine(y)[3 * x + c]) -
                                                       int(decoded_.constScanLine(y)[3 * x + c])));
    }
  EXPECT_LE(outsideWorst, 1);

  // Brought down to the editing size (the prepared photo's own sampling), the picture is what
  // the editor captures.
  // Over the painted body, where the elements (drawn by the frame at each size) are not.
  std::vector<uint8_t> body(size_t(kW) * kH, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float dx = (x / 2.0f - 1000.0f) / 700.0f, dy = (y / 2.0f - 900.0f) / 300.0f;
      const bool inRim = x >= 780 && x < 1300 && y >= 1980 && y < 2500;
      const bool inSticker = x >= 1780 && x < 2220 && y >= 1580 && y < 1820;
      const bool inTint = x >= 1190 && x < 2610 && y >= 990 && y < 1310;
      const bool inText = x >= 2580 && x < 3220 && y >= 1380 && y < 1540;
      body[size_t(y) * kW + x] = dx * dx + dy * dy < 0.8f && !inRim && !inSticker && !inTint && !inText;
    }
  double squares = 0;
  size_t counted = 0;
  for (int y = 0; y < kLayerH; ++y)
    for (int x = 0; x < kLayerW; ++x) {
      if (!body[size_t(2 * y) * kW + 2 * x]) continue;
      ++counted;
      for (int c = 0; c < 3; ++c) {
        const double d = double(full.constScanLine(2 * y)[6 * x + c]) - capture.constScanLine(y)[3 * x + c];
        squares += d * d;
      }
    }
  const double rmse = std::sqrt(squares / (double(counted) * 3)) / 255;
  EXPECT_LE(rmse, 0.01);

  // The painted body keeps the photo's fine detail; the editing size brought up does not.
  const double original = LaplacianEnergy(decoded_, body);
  const double finished = LaplacianEnergy(full, body);
  const double scaledUp = LaplacianEnergy(
      capture.scaled(kW, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), body);
  std::printf("body detail: full-size %.3f, editing size scaled up %.3f; rmse %.4f\n",
              finished / original, scaledUp / original, rmse);
  EXPECT_GE(finished / original, 0.8);

  const QImage editing = SavedAt(false, "editing.bmp");
  EXPECT_EQ(editing.size(), QSize(kLayerW, kLayerH));
  EXPECT_EQ(editing.format(), capture.format());
  int differing = 0, worst = 0;
  QPoint at;
  for (int y = 0; y < kLayerH; ++y)
    for (int x = 0; x < kLayerW * 3; ++x) {
      const int d = std::abs(int(editing.constScanLine(y)[x]) - int(capture.constScanLine(y)[x]));
      if (d) ++differing;
      if (d > worst) worst = d, at = QPoint(x / 3, y);
    }
  EXPECT_EQ(differing, 0) << worst << " at " << at.x() << "," << at.y();
}

TEST_F(FinishAtFullSize, PrintsAndCopiesAtThePhotosOwnSize) {
  const QString pdf = dir_.filePath("car.pdf");
  dialogs.Printer = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  Click(Slot(3));
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.contains("/Width 4000") && bytes.contains("/Height 3000"));

  QGuiApplication::clipboard()->clear();
  Click(Slot(5));
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(kW, kH));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
}

TEST_F(FinishAtFullSize, ACancelledSaveWritesNothingAndKeepsTheOldFile) {
  const QString path = dir_.filePath("kept.bmp");
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old picture");
  old.close();
  dialogs.CancelAt = 0.5;
  SavedAt(true, "kept.bmp");
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("old picture"));
  EXPECT_TRUE(errors.isEmpty());
  ASSERT_FALSE(dialogs.Progress.empty());
  EXPECT_GE(dialogs.Progress.back(), 0.5);
  // Saved again without cancelling: written in full.
  dialogs.CancelAt = 2;
  EXPECT_EQ(SavedAt(true, "kept.bmp").size(), QSize(kW, kH));
}

// A full-size save that cannot write its file says which and why, once, and falls back to
// nothing else.
TEST_F(FinishAtFullSize, AFailedSaveSaysWhichFileAndWhy) {
  SavedAt(true, "no such folder/car.bmp");
  EXPECT_EQ(errors, QStringList{LangString("ZapisNieudany").arg(QDir::toNativeSeparators(
                                    dir_.filePath("no such folder/car.bmp"))) +
                                "\n" + LangString("PowodBrakFolderu")});
}

// Cancelled while the photo is decoded, while the first bands are finished, or midway through
// the file, as JPEG and as PNG: nothing is written and the old file stays byte for byte. A save
// that goes through rises with the rows written and reaches 1 only at its end.
TEST_F(FinishAtFullSize, CancelInEachStageLeavesNoFileAndKeepsTheOldOne) {
  const auto saveAs = [&](const QString& name, const char* filter) {
    nextSaveFile_ = dir_.filePath(name);
    nextFilter_ = filter;
    dialogs.SaveAtFull = true;
    dialogs.Progress.clear();
    Click(Slot(2));
  };
  saveAs("whole.jpg", "JPEG (*.jpg *.jpeg)");
  ASSERT_EQ(QImage(dir_.filePath("whole.jpg")).size(), QSize(kW, kH));
  const std::vector<double>& reports = dialogs.Progress;
  ASSERT_GE(reports.size(), 6u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), 1.0);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), 1.0), 1);
  EXPECT_GE(reports[reports.size() - 2], 0.99);  // the last rows were in the file before the end

  const struct {
    const char* stage;
    bool photoOpenedAgain;  // the decoded photo dropped: the save waits for a decode
    double cancelFrom;      // cancelled from the second report at or past this
  } stages[] = {{"decoding", true, 0.0}, {"finishing", false, 0.0}, {"encoding", false, 0.4}};
  for (const char* filter : {"JPEG (*.jpg *.jpeg)", "PNG (*.png)"})
    for (const auto& stage : stages) {
      SCOPED_TRACE(std::string(stage.stage) + " " + filter);
      const QString name = QStringLiteral("kept.") + (filter[0] == 'J' ? "jpg" : "png");
      {
        QFile old(dir_.filePath(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the picture saved last time");
      }
      if (stage.photoOpenedAgain) {
        ASSERT_TRUE(E().OpenPhoto(photoPath_, false));
      }
      const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
      int seen = 0;
      bool cancelled = false;
      dialogs.Progressing = [&](double done) {
        cancelled = cancelled || (++seen >= 2 && done >= stage.cancelFrom);
        return !cancelled;
      };
      saveAs(name, filter);
      dialogs.Progressing = nullptr;
      EXPECT_TRUE(cancelled);
      EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
      QFile kept(dir_.filePath(name));
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_EQ(kept.readAll(), QByteArray("the picture saved last time"));
      EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), before);
      // The dialog is closed with 1 after the cancel; before it, the progress where it stopped.
      ASSERT_GE(reports.size(), 3u);
      EXPECT_EQ(reports.back(), 1.0);
      const double reached = reports[reports.size() - 2];
      if (stage.cancelFrom > 0) {
        EXPECT_LT(reached, 0.9);
      } else {
        EXPECT_EQ(reached, 0.0);
      }
    }
}

}  // namespace
