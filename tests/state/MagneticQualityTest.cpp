// How closely a few clicks on a sample car's body outline mark the body, against the exact body
// mask the ray tracer renders with each sample photo: intersection over union for the straight and
// the magnetic polygon at several click budgets. Set MAGNETIC_PICTURES to a folder to get each
// car's two outlines drawn over its photo, and the magnetic polygon's errors against the mask.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "BodyOutline.h"

namespace {

// Least intersection over union of the magnetic polygon with twelve clicks, as measured. The
// black car keeps its dark sills and bumpers against the dark tyres and shadow with little edge
// between them, so twelve clicks fall short there and more are needed.
struct TSampleCar {
  const char* Name;
  const char* Photo;
  const char* Mask;
  double TwelveClicks;
};

constexpr TSampleCar kCars[] = {
    {"demo", "/assets/resources/DEMO_FOTO.jpg", "/tests/fixtures/bodymask/demo.png", 0.97},
    {"profil", "/runtime/sample/profil.bmp", "/tests/fixtures/bodymask/profil.png", 0.95},
    {"profil-ciemny", "/runtime/sample/profil-ciemny.bmp", "/tests/fixtures/bodymask/ciemny.png",
     0.85},
};
constexpr int kBudgets[] = {8, 12, 20, 40};

QImage Load(const char* path) { return QImage(QStringLiteral(CARSTYLER_SOURCE_DIR) + path); }

void DrawOutlines(QImage& picture, const std::vector<TOutline>& polygons, QColor colour) {
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 1.5));
  for (const TOutline& o : polygons) {
    QPolygonF poly;
    for (TPolygonPoint c : o) poly << QPointF(c.x + 0.5, c.y + 0.5);
    p.drawPolygon(poly);
  }
}

// The photo, dimmed, with the pixels the polygons mark outside the mask in red and the mask's
// pixels they miss in blue.
QImage ErrorPicture(const QImage& photo, const QImage& mask, const std::vector<TOutline>& polygons) {
  const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
  const std::vector<uint8_t> filled = FillPolygons(polygons, grey.width(), grey.height());
  QImage shown = photo.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < shown.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
    for (int x = 0; x < shown.width(); ++x) {
      const bool inMask = grey.constScanLine(y)[x] >= 128, inPolygon = filled[size_t(y) * grey.width() + x];
      const int g = qGray(row[x]) / 3;
      row[x] = inPolygon && !inMask ? qRgb(255, 40, 40) : inMask && !inPolygon ? qRgb(40, 80, 255) : qRgb(g, g, g);
    }
  }
  return shown;
}

}  // namespace

TEST(MagneticQuality, TwelveClicksMarkEachSampleBody) {
  const QString pictures = qEnvironmentVariable("MAGNETIC_PICTURES");
  std::printf("car            clicks  straight  magnetic\n");
  for (const TSampleCar& car : kCars) {
    SCOPED_TRACE(car.Name);
    const QImage photo = Load(car.Photo), mask = Load(car.Mask);
    ASSERT_FALSE(photo.isNull());
    ASSERT_EQ(mask.size(), photo.size());
    const auto map = std::make_shared<const TEdgeCostMap>(PrepareEdgeCostMap(photo));
    const std::vector<TOutline> outlines = MaskOutlines(mask);
    ASSERT_FALSE(outlines.empty());
    double straight40 = 0, magnetic12 = 0;
    for (int budget : kBudgets) {
      const std::vector<TOutline> clicks = EvenClicks(outlines, budget);
      const std::vector<TOutline> magnetic = MagneticPolygons(map, clicks);
      const double s = MaskIoU(clicks, mask), m = MaskIoU(magnetic, mask);
      std::printf("%-14s %6d  %8.4f  %8.4f\n", car.Name, budget, s, m);
      if (budget == 40) straight40 = s;
      if (budget == 12) {
        magnetic12 = m;
        if (!pictures.isEmpty()) {
          QImage shown = photo.convertToFormat(QImage::Format_RGB32);
          DrawOutlines(shown, clicks, QColor(255, 40, 40));
          DrawOutlines(shown, magnetic, QColor(40, 255, 80));
          QDir().mkpath(pictures);
          shown.save(pictures + QStringLiteral("/%1-12.png").arg(QLatin1String(car.Name)));
          ErrorPicture(photo, mask, magnetic)
              .save(pictures + QStringLiteral("/%1-12-errors.png").arg(QLatin1String(car.Name)));
        }
      }
    }
    EXPECT_GE(magnetic12, car.TwelveClicks);
    // Where the body's edges show, twelve magnetic clicks do better than forty straight ones.
    if (car.TwelveClicks >= 0.95) {
      EXPECT_GE(magnetic12, straight40);
    }
  }
}
