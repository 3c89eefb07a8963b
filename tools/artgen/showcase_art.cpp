// The intro and credits pictures of the backdrop, and the mouse cursors.

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>

#include "icons.h"
#include "kit.h"
#include "scenes.h"

namespace artgen {

namespace {

using namespace theme;

// A dark studio: a lit floor, a spotlight and a few warm light streaks.
QImage Studio(const QString& seed, double streakY) {
  QImage img = NewRgb(1024, 768);
  QPainter p;
  BeginPainter(p, img);
  QRadialGradient wall(QPointF(512, 300), 700);
  wall.setColorAt(0, QColor(0x2c, 0x31, 0x39));
  wall.setColorAt(0.6, QColor(0x16, 0x18, 0x1c));
  wall.setColorAt(1, QColor(0x0a, 0x0b, 0x0d));
  p.fillRect(img.rect(), wall);
  QRadialGradient floor(QPointF(512, 600), 520);
  floor.setColorAt(0, QColor(0x3a, 0x3f, 0x48, 200));
  floor.setColorAt(1, QColor(0, 0, 0, 0));
  p.save();
  p.translate(512, 600);
  p.scale(1, 0.22);
  p.translate(-512, -600);
  p.setPen(Qt::NoPen);
  p.setBrush(floor);
  p.drawEllipse(QPointF(512, 600), 520, 520);
  p.restore();
  // Light streaks.
  for (int i = 0; i < 5; ++i) {
    const double y = streakY + i * 9;
    QLinearGradient s(0, 0, 1024, 0);
    s.setColorAt(0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
    s.setColorAt(0.15 + i * 0.05,
                 QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 110 - i * 18));
    s.setColorAt(0.45 + i * 0.04, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
    p.setPen(QPen(QBrush(s), 1.5 - i * 0.2));
    p.drawLine(QPointF(0, y), QPointF(1024, y - 30 + i * 4));
  }
  p.end();
  Rng rng(seed);
  AddGrain(img, img.rect(), 2, rng);
  return img;
}

void WordMark(QPainter& p, QPointF centre, double px) {
  p.save();
  p.setFont(Font(px, true, false));
  QFontMetricsF fm(p.font());
  const double carW = fm.horizontalAdvance("car");
  const double total = carW + fm.horizontalAdvance("styler");
  const QPointF at(centre.x() - total / 2, centre.y() + fm.ascent() / 2 - fm.descent() / 2);
  p.setPen(QColor(0, 0, 0, 170));
  p.drawText(at + QPointF(2, 3), "car");
  p.drawText(at + QPointF(2 + carW, 3), "styler");
  p.setPen(kText);
  p.drawText(at, "car");
  QLinearGradient g(0, at.y() - fm.ascent(), 0, at.y());
  g.setColorAt(0, kAccentHi);
  g.setColorAt(1, kAccent);
  p.setPen(QPen(QBrush(g), 1));
  p.drawText(at + QPointF(carW, 0), "styler");
  p.restore();
}

void Centered(QPainter& p, double y, double px, bool bold, const QColor& c, const QString& text) {
  p.save();
  p.setFont(Font(px, bold, false));
  p.setPen(QColor(0, 0, 0, 160));
  p.drawText(QRectF(0, y + 1.5, 1024, px * 1.6), Qt::AlignHCenter | Qt::AlignTop, text);
  p.setPen(c);
  p.drawText(QRectF(0, y, 1024, px * 1.6), Qt::AlignHCenter | Qt::AlignTop, text);
  p.restore();
}

}  // namespace

QImage DrawIntro() {
  QImage img = Studio("INTRO", 470);
  QPainter p;
  BeginPainter(p, img);
  WordMark(p, QPointF(512, 150), 96);
  Centered(p, 214, 20, false, kTextDim, Word("ETYKIETA_HASLO"));
  DrawCar(p, QRectF(192, 330, 640, 246), QColor(0xc8, 0x6a, 0x1a), QColor(0, 0, 0, 220),
          QColor(0x1c, 0x2a, 0x38));
  Centered(p, 660, 15, true, kAccent, Word("ETYKIETA_WCZYTYWANIE"));
  QLinearGradient bar(412, 0, 612, 0);
  bar.setColorAt(0, kAccentDark);
  bar.setColorAt(1, kAccentHi);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 25));
  p.drawRoundedRect(QRectF(412, 688, 200, 4), 2, 2);
  p.setBrush(bar);
  p.drawRoundedRect(QRectF(412, 688, 130, 4), 2, 2);
  p.setFont(Font(11, false, false));
  p.setPen(QColor(0x60, 0x66, 0x70));
  p.drawText(QRectF(0, 738, 1010, 20), Qt::AlignRight | Qt::AlignVCenter,
             Word("ETYKIETA_ZAKRES"));
  p.end();
  return img;
}

QImage DrawCredits() {
  QImage img = Studio("CREDITS", 600);
  QPainter p;
  BeginPainter(p, img);
  WordMark(p, QPointF(512, 110), 64);
  Centered(p, 176, 44, true, kAccentHi, Word("ETYKIETA_DZIEKUJEMY"));
  Centered(p, 236, 18, false, kText, Word("ETYKIETA_PODZIEKOWANIE"));
  p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 120), 1));
  p.drawLine(QPointF(412, 290), QPointF(612, 290));
  Centered(p, 308, 13, true, kTextDim, Word("ETYKIETA_STWORZYL"));
  Centered(p, 330, 30, true, kText, Word("ETYKIETA_ZESPOL"));
  const QString roles[] = {Word("ETYKIETA_ROLA1"), Word("ETYKIETA_ROLA2"),
                           Word("ETYKIETA_ROLA3"), Word("ETYKIETA_ROLA4")};
  double y = 384;
  for (const QString& r : roles) {
    Centered(p, y, 15, false, kTextDim, r);
    y += 24;
  }
  DrawCar(p, QRectF(332, 520, 360, 138), QColor(0x3a, 0x6a, 0xa8), QColor(0, 0, 0, 220),
          QColor(0x1c, 0x2a, 0x38));
  Centered(p, 700, 16, true, kAccent, Word("ETYKIETA_POZEGNANIE"));
  p.end();
  return img;
}

namespace {

// Cursor ink: white with a black outline, legible on any photo.
void Outlined(QPainter& p, const QPainterPath& path, double outline = 2.4) {
  p.setPen(QPen(QColor(0, 0, 0, 230), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(QPen(Qt::white, outline - 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

QPainterPath ArrowPath(double scale) {
  QPainterPath a;
  a.moveTo(0, 0);
  a.lineTo(0, 17);
  a.lineTo(4.2, 13);
  a.lineTo(7, 19.5);
  a.lineTo(9.6, 18.4);
  a.lineTo(6.9, 12.2);
  a.lineTo(12.5, 12.2);
  a.closeSubpath();
  return QTransform::fromScale(scale, scale).map(a);
}

void Pointer(QPainter& p, double scale = 1.0) {
  p.save();
  p.translate(1.5, 1.5);
  p.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::white);
  p.drawPath(ArrowPath(scale));
  p.restore();
}

// A tool glyph on a dark round badge, lower right.
void Badge(QPainter& p, Icon icon, const QRectF& box = QRectF(13, 13, 18, 18)) {
  p.setPen(QPen(QColor(0, 0, 0, 220), 1));
  p.setBrush(QColor(0x22, 0x25, 0x2b, 235));
  p.drawRoundedRect(box, 5, 5);
  DrawIcon(p, icon, box.adjusted(2, 2, -2, -2), Qt::white, kAccent);
}

void Crosshair(QPainter& p, QPointF c, double arm, double gap) {
  QPainterPath path;
  path.moveTo(c.x() - arm, c.y());
  path.lineTo(c.x() - gap, c.y());
  path.moveTo(c.x() + gap, c.y());
  path.lineTo(c.x() + arm, c.y());
  path.moveTo(c.x(), c.y() - arm);
  path.lineTo(c.x(), c.y() - gap);
  path.moveTo(c.x(), c.y() + gap);
  path.lineTo(c.x(), c.y() + arm);
  Outlined(p, path, 2.6);
}

void VerticalArrows(QPainter& p, double x) {
  QPainterPath path;
  path.moveTo(x, 3);
  path.lineTo(x, 28);
  path.moveTo(x - 4, 7);
  path.lineTo(x, 3);
  path.lineTo(x + 4, 7);
  path.moveTo(x - 4, 24);
  path.lineTo(x, 28);
  path.lineTo(x + 4, 24);
  Outlined(p, path, 3);
}

// The drawing panel's tools act at the pointer the system reports, the hot spot. Every cursor of
// such a tool centres its mark (crosshair or ring) on the hot spot's pixel, kept clear of the
// tool's badge in the lower right corner.
constexpr QPoint kActionPoint(11, 11);  // the hot spot, the pixel of the mark's centre
const QPointF kActionCentre(kActionPoint.x() + 0.5, kActionPoint.y() + 0.5);

CursorArt Make(int number, QPoint hot, const std::function<void(QPainter&)>& draw) {
  QImage img = NewArgb(32, 32);
  QPainter p;
  BeginPainter(p, img);
  draw(p);
  p.end();
  return {number, img.convertToFormat(QImage::Format_ARGB32), hot};
}

}  // namespace

std::vector<CursorArt> DrawCursors() {
  std::vector<CursorArt> c;
  const QPoint tip(1, 1);
  const QPoint actionHot = kActionPoint;
  // Element tools: a small crosshair where the tool acts and the tool's glyph on a badge.
  auto crosshairWith = [&](int n, Icon icon) {
    c.push_back(Make(n, actionHot, [icon](QPainter& p) {
      Crosshair(p, kActionCentre, 7, 2.5);
      Badge(p, icon, QRectF(15, 15, 16, 16));
    }));
  };
  crosshairWith(1, Icon::Rotate);
  crosshairWith(2, Icon::Scale);
  crosshairWith(3, Icon::Corners);
  crosshairWith(4, Icon::Delete);
  crosshairWith(5, Icon::Mirror);
  // 6 has no tool; it stays a plain pointer with a badge.
  c.push_back(Make(6, tip, [](QPainter& p) {
    Pointer(p, 0.85);
    Badge(p, Icon::Palette);
  }));
  crosshairWith(7, Icon::Opacity);
  // 8: the pan hand, grabbing at its centre.
  c.push_back(Make(8, {15, 15}, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    DrawIcon(p, Icon::Hand, QRectF(2, 1, 28, 28), Qt::black, Qt::white);
    DrawIcon(p, Icon::Hand, QRectF(3, 2, 26, 26), Qt::black, Qt::white);
  }));
  // 9: zoom, the lens centre is the hot spot.
  c.push_back(Make(9, {12, 12}, [](QPainter& p) {
    QPainterPath lens;
    lens.addEllipse(QPointF(12, 12), 8.5, 8.5);
    lens.moveTo(18.5, 18.5);
    lens.lineTo(28, 28);
    Outlined(p, lens, 4);
    QPainterPath sign;
    sign.moveTo(12, 8);
    sign.lineTo(12, 16);
    sign.moveTo(8, 12);
    sign.lineTo(16, 12);
    p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(sign);
  }));
  // 10 and 11: the brush and the eraser, a ring around the stamp point.
  for (int n : {10, 11}) {
    c.push_back(Make(n, actionHot, [n](QPainter& p) {
      QPainterPath ring;
      ring.addEllipse(kActionCentre, 5.5, 5.5);
      Outlined(p, ring, 2.6);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawEllipse(kActionCentre, 1.6, 1.6);
      p.setBrush(Qt::white);
      p.drawEllipse(kActionCentre, 0.8, 0.8);
      Badge(p, n == 10 ? Icon::Brush : Icon::Eraser, QRectF(17, 17, 14, 14));
    }));
  }
  // 12 to 14: the polygon crosshair, plain, adding and removing.
  for (int n : {12, 13, 14}) {
    c.push_back(Make(n, actionHot, [n](QPainter& p) {
      Crosshair(p, kActionCentre, 10, 3);
      if (n == 12) return;
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(n == 13 ? kAccent : QColor(0xd9, 0x4a, 0x3a));
      p.drawEllipse(QPointF(24, 24), 6.5, 6.5);
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(20.5, 24), QPointF(27.5, 24));
      if (n == 13) p.drawLine(QPointF(24, 20.5), QPointF(24, 27.5));
    }));
  }
  // 21 and 22: vertical drags that change the tint and the paint opacity.
  c.push_back(Make(21, {8, 16}, [](QPainter& p) {
    VerticalArrows(p, 8);
    Badge(p, Icon::Tint, QRectF(13, 8, 18, 18));
  }));
  c.push_back(Make(22, {8, 16}, [](QPainter& p) {
    VerticalArrows(p, 8);
    Badge(p, Icon::Spray, QRectF(13, 8, 18, 18));
  }));
  // 30 and 31: moving and colouring the element under the pointer.
  crosshairWith(30, Icon::Move);
  crosshairWith(31, Icon::Palette);
  // 32: the default arrow.
  c.push_back(Make(32, {1, 1}, [](QPainter& p) {
    p.translate(-0.5, -0.5);
    Pointer(p, 1.15);
  }));
  return c;
}

}  // namespace artgen
