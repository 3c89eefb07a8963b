// The application's icon for the desktop: a car's side view being sprayed, on the interface's
// dark tile with its orange accent. Drawn as vectors, so every size is sharp.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "kit.h"
#include "scenes.h"

namespace artgen {

QImage DrawAppIcon(int size) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);

  // The tile.
  QLinearGradient tile(0, 2, 0, 62);
  tile.setColorAt(0, theme::kRaisedHi);
  tile.setColorAt(1, theme::kDeep);
  p.setPen(QPen(theme::kEdge, 1.2));
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(2.5, 2.5, 59, 59), 12, 12);

  // The car: body and cabin in one outline, the paint going on from the left.
  QPainterPath body;
  body.moveTo(8, 42);
  body.lineTo(8, 35);
  body.cubicTo(9, 31, 13, 30, 19, 29);
  body.lineTo(25, 22);
  body.cubicTo(27, 20, 30, 19.5, 34, 19.5);
  body.lineTo(41, 19.5);
  body.cubicTo(44, 19.5, 46, 21, 48, 24);
  body.lineTo(51, 29);
  body.cubicTo(55, 30, 57, 32, 57, 35);
  body.lineTo(57, 42);
  body.closeSubpath();
  QLinearGradient paint(8, 0, 57, 0);
  paint.setColorAt(0, theme::kAccentHi);
  paint.setColorAt(0.55, theme::kAccent);
  paint.setColorAt(0.56, theme::kTextDim);
  paint.setColorAt(1, theme::kTextDim.darker(130));
  p.setPen(QPen(theme::kDeep, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(paint);
  p.drawPath(body);

  // Windows.
  QPainterPath glass;
  glass.moveTo(22, 29);
  glass.lineTo(27, 23);
  glass.cubicTo(28, 22, 30, 21.5, 33, 21.5);
  glass.lineTo(36, 21.5);
  glass.lineTo(36, 29);
  glass.closeSubpath();
  glass.moveTo(38.5, 21.5);
  glass.lineTo(41, 21.5);
  glass.cubicTo(43, 21.5, 44.5, 23, 46, 25);
  glass.lineTo(48.5, 29);
  glass.lineTo(38.5, 29);
  glass.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(theme::kPanel);
  p.drawPath(glass);

  // Wheels.
  for (double x : {18.0, 46.5}) {
    p.setBrush(theme::kDeep);
    p.drawEllipse(QPointF(x, 42), 6.5, 6.5);
    p.setBrush(theme::kRaisedHi);
    p.drawEllipse(QPointF(x, 42), 3.2, 3.2);
  }

  // The spray's mist over the painted half.
  p.setBrush(theme::kAccentHi);
  const QPointF dots[] = {{10, 14}, {14, 11}, {18, 15}, {13, 18}, {21, 11}, {8, 20}, {17, 21}};
  const double radii[] = {1.6, 1.2, 1.4, 1.0, 0.9, 0.8, 0.7};
  for (int i = 0; i < 7; ++i) p.drawEllipse(dots[i], radii[i], radii[i]);
  p.end();
  return img;
}

}  // namespace artgen
