// The sample car wearing rims, a headlight cover, stickers and a coloured inscription, each
// placed through its chooser or the inscription editor and fitted by its corners: every element
// shows on the finished picture within its corners, and the photo elsewhere is left as it was.
// CARSTYLER_LOOK_DIR names a folder to keep pictures of the steps and of the choosers in, for
// looking at.

#include <QAbstractItemView>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTest>
#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <vector>

#include "Catalog.h"
#include "Device.h"
#include "EditorFixture.h"
#include "ElementLight.h"
#include "Elements.h"
#include "InscriptionEditor.h"
#include "PickColor.h"
#include "PickElement.h"
#include "EditSession.h"

namespace {

// Key presses carrying each character, Polish letters included.
void TypeText(QWidget* w, const QString& text) {
  for (QChar ch : text)
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A simplified outline of the sample car's body (photo pixels), wheels left out.
const std::vector<QPointF> kBody = {
    {163, 405}, {200, 345}, {260, 300}, {360, 286}, {500, 286}, {620, 291}, {718, 301},
    {800, 353}, {850, 373}, {905, 374}, {892, 398}, {910, 410}, {1010, 424}, {1112, 441},
    {1166, 462}, {1181, 515}, {1176, 572}, {1130, 612}, {1010, 632}, {922, 637}, {907, 572},
    {872, 524}, {810, 508}, {758, 524}, {729, 571}, {729, 606}, {600, 604}, {440, 596},
    {322, 586}, {302, 509}, {241, 474}, {199, 503}, {172, 552}, {156, 480}};

class ElementLookTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    session.LoadCatalog(ProgramDir() + "data/data.ini");
    out_ = QProcessEnvironment::systemEnvironment().value("CARSTYLER_LOOK_DIR");
    if (!out_.isEmpty()) QDir().mkpath(out_);
  }
  void TearDown() override {
    EditorTest::TearDown();
    E().setEnabled(true);
  }

  void Save(const QImage& img, const QString& name) {
    if (out_.isEmpty()) return;
    const QString path = out_ + "/" + name;
    ASSERT_TRUE(img.save(path)) << path.toStdString();
    std::cout << "picture: " << path.toStdString() << std::endl;
  }

  static QPointF OnPanel(const TCorner& k) {
    return QPointF(k.x * Program().Session.View.ViewScale + Program().Session.View.CentreX - Program().Session.View.ScrollX,
                   k.y * Program().Session.View.ViewScale + Program().Session.View.CentreY - Program().Session.View.ScrollY);
  }

  // Drags one corner handle (panel pixels of the corner itself) to a photo point.
  void DragCorner(QPointF from, QPointF toPhoto) {
    const TPointF to = PhotoToPanel(session.View, float(toPhoto.x()), float(toPhoto.y()));
    const QPoint p(int(std::lround(from.x())), int(std::lround(from.y())));
    const QPoint q(int(std::lround(to.x)), int(std::lround(to.y)));
    Move(p);
    ReadPanel();
    Press(p);
    Move(q);
    Release(q);
    ReadPanel();
  }

  // Fits the last element by its corners onto four photo points given as left-top, right-top,
  // right-bottom, left-bottom: each corner goes to the target on its own side of the centre.
  void FitLast(const QPointF (&target)[4]) {
    Click(Slot(6));
    ASSERT_EQ(session.PointerAction, ActionCorner);
    const int i = session.LastElementIndex;
    const TPointF c = CornersCentre(session.Elements[i].Corners);
    int side[4];
    for (int k = 0; k < 4; ++k) {
      const TCorner& corner = session.Elements[i].Corners.c[k];
      const bool right = corner.x > c.x, below = corner.y > c.y;
      side[k] = below ? (right ? 2 : 3) : (right ? 1 : 0);
    }
    for (int k = 0; k < 4; ++k) DragCorner(OnPanel(session.Elements[i].Corners.c[k]), target[side[k]]);
  }

  // The element chooser: selects a cell, grabs the window, confirms.
  void ChooseCell(TImage* cell, const QString& shot) {
    Click(Slot(2));
    ASSERT_TRUE(Program().ElementsChooser->isVisible());
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 20));
    if (!shot.isEmpty() && !out_.isEmpty()) Save(Program().ElementsChooser->grab().toImage(), shot);
    Click(Program().ElementsChooser->OkButton);
    ASSERT_FALSE(Program().ElementsChooser->isVisible());
  }

  void ChooseColor(int slot, QPoint bar, QPoint square) {
    Click(Slot(slot));
    const int i = session.LastElementIndex;
    const TPointF c = CornersCentre(session.Elements[i].Corners);
    const TPointF p = PhotoToPanel(session.View, c.x, c.y);
    const QPoint at(int(p.x), int(p.y));
    Move(at);
    ReadPanel();
    Press(at);
    ASSERT_TRUE(Program().ColorChooser->isVisible());
    QTest::mouseClick(Program().ColorChooser->HueBar, Qt::LeftButton, {}, bar);
    QTest::mouseClick(Program().ColorChooser->ColorSquare, Qt::LeftButton, {}, square);
    Click(Program().ColorChooser->OkButton);
    Release(at);
  }

  QString out_;
};

}  // namespace

TEST_F(ElementLookTest, SampleCarWearingElementsShowsEachWithinItsCorners) {
  ASSERT_GE(session.Catalog.size(), 3u);
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));
  for (const QPointF& c : kBody) ClickCorner(c);
  ClickCorner(kBody.front() + QPointF(3, 2));

  // Rims on both wheels, seen slightly from the front.
  SwitchMode("FELGI");
  ChooseCell(Program().ElementsChooser->Cell3, "chooser-rims.png");
  const QPointF front[4] = {{768, 551}, {872, 549}, {873, 671}, {767, 669}};
  FitLast(front);
  ChooseCell(Program().ElementsChooser->Cell3, "");
  const QPointF rear[4] = {{208, 506}, {285, 504}, {286, 606}, {207, 604}};
  FitLast(rear);

  // A cover over the upper half of the headlight: its picture is a band across the middle of
  // a square, so the quad reaches well above and below it.
  SwitchMode("BREWKI");
  ChooseCell(Program().ElementsChooser->Cell1, "chooser-covers.png");
  const QPointF cover[4] = {{976, 425}, {1090, 433}, {1086, 508}, {980, 500}};
  FitLast(cover);

  // Flames along the sills, coloured orange, and a start number on the front wing.
  SwitchMode("NAKLEJKI");
  ChooseCell(Program().ElementsChooser->Cell1, "chooser-stickers.png");
  const QPointF sill[4] = {{335, 528}, {712, 548}, {714, 612}, {330, 592}};
  FitLast(sill);
  ChooseColor(10, QPoint(10, 220), QPoint(230, 10));
  Click(Slot(9));  // mirrored, so that the flames trail backwards
  DragCorner(QPointF(PhotoToPanel(session.View, 520, 570).x, PhotoToPanel(session.View, 520, 570).y),
             QPointF(520, 570));
  ChooseCell(Program().ElementsChooser->Cell6, "");  // the bottom-right cell
  const QPointF wing[4] = {{905, 418}, {975, 426}, {974, 508}, {906, 498}};
  FitLast(wing);

  // A red inscription on the doors, in perspective.
  SwitchMode("NAPISY");
  Click(Slot(2));
  ASSERT_TRUE(Program().InscriptionEditor->isVisible());
  Program().InscriptionEditor->TextEdit->selectAll();
  TypeText(Program().InscriptionEditor->TextEdit, QStringLiteral("Wyścigówka 77"));
  const int font = Program().InscriptionEditor->FontList->findText("Bebas Neue");
  Program().InscriptionEditor->FontList->setCurrentIndex(font >= 0 ? font : 0);
  if (!out_.isEmpty()) {
    Save(Program().InscriptionEditor->grab().toImage(), "napis-editor.png");
    Program().InscriptionEditor->FontList->showPopup();
    QTest::qWait(200);
    Save(Program().InscriptionEditor->FontList->view()->window()->grab().toImage(), "napis-fonts.png");
    Program().InscriptionEditor->FontList->hidePopup();
  }
  Click(Program().InscriptionEditor->OkButton);
  const QPointF door[4] = {{335, 440}, {700, 455}, {698, 515}, {338, 510}};
  FitLast(door);
  ChooseColor(9, QPoint(10, 0), QPoint(240, 0));
  Click(Slot(6));
  Save(EditorShot(), "corner-handles.png");

  // The move tool outlines the rim under the pointer.
  SwitchMode("FELGI");
  Click(Slot(3));
  const TPointF wheel = PhotoToPanel(session.View, 820, 610);
  Move(QPoint(int(wheel.x), int(wheel.y)));
  Save(EditorShot(), "hover-outline.png");

  SwitchMode("ZDJECIE");
  if (!out_.isEmpty()) Save(EditorShot(), "car-elements.png");
  QImage captured;
  E().RenderFinishedPicture(captured);
  Save(captured, "car-elements-captured.png");

  // Two rims, a cover, two stickers and the inscription, each changing a good share of the
  // photo's pixels in the middle of its quad (pictures have transparent parts and letters gaps).
  ASSERT_EQ(captured.size(), QSize(session.View.PhotoWidth, session.View.PhotoHeight));
  captured = captured.convertToFormat(QImage::Format_RGB888);
  const auto changed = [&](int x, int y) {
    const QColor shown = captured.pixelColor(x, y);
    const uint8_t* photo = session.PhotoLayer->Pixel(x, y);
    return std::abs(shown.red() - photo[0]) + std::abs(shown.green() - photo[1]) +
               std::abs(shown.blue() - photo[2]) > 30;
  };
  std::vector<int> categories;
  for (const TPlacedElement& element : session.Elements) {
    if (!element.Present) continue;
    categories.push_back(element.Category);
    SCOPED_TRACE(testing::Message() << "category " << element.Category);
    const TPointF c = CornersCentre(element.Corners);
    int hits = 0, samples = 0;
    // A grid over the quad's middle: points between the centre and halfway to each corner.
    for (int i = 0; i <= 10; ++i)
      for (int j = 0; j <= 10; ++j) {
        const float u = i / 10.0f, v = j / 10.0f;
        float x = 0, y = 0;
        const float w[4] = {(1 - u) * (1 - v), u * (1 - v), u * v, (1 - u) * v};
        for (int k = 0; k < 4; ++k) {
          x += w[k] * (c.x + 0.5f * (element.Corners.c[k].x - c.x));
          y += w[k] * (c.y + 0.5f * (element.Corners.c[k].y - c.y));
        }
        ++samples;
        hits += changed(int(x), int(y));
      }
    EXPECT_GE(hits * 10, samples) << hits << " of " << samples << " points changed";
  }
  std::sort(categories.begin(), categories.end());
  EXPECT_EQ(categories, (std::vector<int>{0, 0, 1, 1, 2, 3}));
  // Well away from every element the photo is as it was: the sky and the tarmac.
  for (QPoint p : {QPoint(40, 40), QPoint(600, 760), QPoint(1250, 200)}) {
    if (p.x() >= captured.width() || p.y() >= captured.height()) continue;
    EXPECT_FALSE(changed(p.x(), p.y())) << p.x() << "," << p.y();
  }
}

namespace {

double PixelLightness(QRgb c) {
  const uint8_t rgb[3] = {uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))};
  return std::cbrt(0.2126 * SrgbToLinear(rgb[0] / 255.0) + 0.7152 * SrgbToLinear(rgb[1] / 255.0) +
                   0.0722 * SrgbToLinear(rgb[2] / 255.0));
}

struct TStats {
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  void Add(double x, double y) {
    ++n, sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
  }
  double MeanY() const { return sy / n; }
  double SpreadY() const { return std::sqrt(std::max(0.0, syy / n - MeanY() * MeanY())); }
  double Correlation() const {
    const double cxy = sxy / n - sx / n * sy / n, cxx = sxx / n - sx / n * sx / n,
                 cyy = syy / n - sy / n * sy / n;
    return cxx > 1e-12 && cyy > 1e-12 ? cxy / std::sqrt(cxx * cyy) : 0;
  }
};

}  // namespace

// The photo's light on the two demo cars, each wearing a rim, a cover, a sticker and an
// inscription: the editor at the fit zoom and at 1:1 with the light on and off, the finished
// pictures, and the figures printed: for stickers and inscriptions the correlation between their
// lightness (their own pattern divided out) and the photo's under them, for rims the mean and
// spread of lightness under them against the wheel's.
TEST_F(ElementLookTest, DISABLED_PhotoLightOnTheDemoCars) {
  struct Car {
    const char* name;
    QString photo, mask;
    QPointF rim[4], cover[4], sticker[4], text[4];
  };
  const Car cars[] = {
      {"demo", QStringLiteral("DEMO"),
       QStringLiteral(CARSTYLER_SOURCE_DIR "/tests/fixtures/bodymask/demo.png"),
       {{768, 551}, {872, 549}, {873, 671}, {767, 669}},
       {{976, 425}, {1090, 433}, {1086, 508}, {980, 500}},
       {{335, 528}, {712, 548}, {714, 612}, {330, 592}},
       {{335, 440}, {700, 455}, {698, 515}, {338, 510}}},
      {"profil", ProgramDir() + "sample/profil.bmp",
       QStringLiteral(CARSTYLER_SOURCE_DIR "/tests/fixtures/bodymask/profil.png"),
       {{575, 329}, {653, 329}, {653, 407}, {575, 407}},
       {{700, 268}, {752, 272}, {750, 300}, {700, 296}},
       {{345, 285}, {540, 285}, {540, 345}, {345, 345}},
       {{225, 300}, {328, 300}, {328, 330}, {225, 330}}},
  };
  for (const Car& car : cars) {
    SCOPED_TRACE(car.name);
    const QString name = car.name;
    ASSERT_TRUE(E().OpenPhoto(car.photo, false));
    // The body from its mask, as the marking mode leaves it.
    const QImage mask = QImage(car.mask).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(mask.isNull());
    SwitchMode("ZAZNACZANIE");
    for (int y = 0; y < mask.height(); ++y)
      for (int x = 0; x < mask.width(); ++x)
        session.SelectionLayer->Pixel(x, y)[3] = mask.constScanLine(y)[x];
    session.SelectionLayer->UploadTiles(false);

    SwitchMode("FELGI");
    ChooseCell(Program().ElementsChooser->Cell3, "");
    FitLast(car.rim);
    SwitchMode("BREWKI");
    ChooseCell(Program().ElementsChooser->Cell1, "");
    FitLast(car.cover);
    SwitchMode("NAKLEJKI");
    ChooseCell(Program().ElementsChooser->Cell1, "");
    FitLast(car.sticker);
    const bool wing = name == "demo";
    if (wing) {
      // A start number across the front wing's curve, where the body's shading runs.
      ChooseCell(Program().ElementsChooser->Cell6, "");
      const QPointF number[4] = {{905, 418}, {975, 426}, {974, 508}, {906, 498}};
      FitLast(number);
    }
    SwitchMode("NAPISY");
    Click(Slot(2));
    ASSERT_TRUE(Program().InscriptionEditor->isVisible());
    Program().InscriptionEditor->TextEdit->selectAll();
    TypeText(Program().InscriptionEditor->TextEdit, QStringLiteral("Wyścigówka 77"));
    Click(Program().InscriptionEditor->OkButton);
    FitLast(car.text);
    ChooseColor(9, QPoint(10, 0), QPoint(240, 0));
    SwitchMode("ZDJECIE");
    ASSERT_EQ(session.LastElementIndex, wing ? 4 : 3);

    auto setLight = [&](bool on) {
      for (TPlacedElement& e : session.Elements) e.PhotoLight = on;
    };
    auto capture = [&] {
      QImage picture;
      E().RenderFinishedPicture(picture);
      return picture.convertToFormat(QImage::Format_RGB32);
    };
    QImage pictures[2];
    const TViewState fitted = session.View;
    for (bool on : {false, true}) {
      setLight(on);
      const QString state = on ? "on" : "off";
      session.View = fitted;
      ReadPanel();
      Save(EditorShot(), QString("light-%1-fit-%2.png").arg(name, state));
      // At 1:1 around the rim.
      ZoomOneToOne(session.View);
      RescaleScrolling(session.View);
      const TPointF c = CornersCentre(session.Elements[0].Corners);
      session.View.ScrollBarX.SetPosition(int(c.x) - session.View.ViewWidth / 2);
      session.View.ScrollBarY.SetPosition(int(c.y) - session.View.ViewHeight / 2);
      session.View.ScrollX = session.View.ScrollBarX.Position();
      session.View.ScrollY = session.View.ScrollBarY.Position();
      UpdateCentre(session.View);
      ReadPanel();
      Save(EditorShot(), QString("light-%1-1to1-%2.png").arg(name, state));
      session.View = fitted;
      pictures[on] = capture();
      Save(pictures[on], QString("light-%1-captured-%2.png").arg(name, state));
    }
    for (TPlacedElement& e : session.Elements) e.Present = 0;
    const QImage bare = capture();
    for (TPlacedElement& e : session.Elements) e.Present = 1;

    for (int i = 0; i <= session.LastElementIndex; ++i) {
      const TPlacedElement& e = session.Elements[size_t(i)];
      TStats light, plain, under;
      for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) {
          if (!ElementContains(e.Corners, 1, {x + 0.5f, y + 0.5f})) continue;
          const QRgb b = bare.pixel(x, y), off = pictures[0].pixel(x, y), on = pictures[1].pixel(x, y);
          const int diff = std::abs(qRed(b) - qRed(off)) + std::abs(qGreen(b) - qGreen(off)) +
                           std::abs(qBlue(b) - qBlue(off));
          if (diff < 12) continue;  // where the element does not show
          const double P = PixelLightness(b), Loff = PixelLightness(off), Lon = PixelLightness(on);
          if (Loff < 0.02) continue;  // its own black tells nothing of the light
          light.Add(P, Lon / Loff);
          plain.Add(P, 1.0);
          under.Add(P, P);
        }
      // The exposure's figures: the element's own lightness with and without the light.
      TStats rimOn, rimOff;
      if (e.Category == CategoryRims || e.Category == CategoryCovers)
        for (int y = 0; y < bare.height(); ++y)
          for (int x = 0; x < bare.width(); ++x) {
            if (!ElementContains(e.Corners, 1, {x + 0.5f, y + 0.5f})) continue;
            const QRgb b = bare.pixel(x, y), off = pictures[0].pixel(x, y);
            if (std::abs(qRed(b) - qRed(off)) + std::abs(qGreen(b) - qGreen(off)) +
                    std::abs(qBlue(b) - qBlue(off)) < 12)
              continue;
            rimOn.Add(0, PixelLightness(pictures[1].pixel(x, y)));
            rimOff.Add(0, PixelLightness(off));
          }
      std::cout << "light " << car.name << " element " << i << " category " << e.Category
                << " pixels " << light.n << ": correlation with the photo, light on "
                << light.Correlation() << ", off " << plain.Correlation() << "; photo under it mean "
                << under.MeanY() << " spread " << under.SpreadY();
      if (rimOn.n > 0)
        std::cout << "; element mean/spread off " << rimOff.MeanY() << "/" << rimOff.SpreadY()
                  << ", on " << rimOn.MeanY() << "/" << rimOn.SpreadY();
      std::cout << std::endl;
    }
  }
}
