// Headlight covers: shaped lids that lie over the upper part of a headlight. The dark ones are
// used as they are; the light grey ones carry their own shading so that the element colour,
// which multiplies the picture, gives a clean painted cover.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cmath>

#include "catalogen.h"

namespace catalogen {
namespace {

enum class Finish { Gloss, Carbon, Grey };

// The outline, from its left end along the top edge to the right end and back along the
// bottom edge, in canvas pixels. Every outline lies within the centred 480 x 220.
struct Outline {
  QPainterPath path;
  QPainterPath topEdge;  // the top edge alone, for the highlight
};

QPainterPath TopEdge(QPointF a, QPointF c1, QPointF c2, QPointF b) {
  QPainterPath p(a);
  p.cubicTo(c1, c2, b);
  return p;
}

// A lid between two curves that share their ends.
Outline Lid(QPointF left, QPointF right, QPointF t1, QPointF t2, QPointF b1, QPointF b2) {
  Outline o;
  o.path.moveTo(left);
  o.path.cubicTo(t1, t2, right);
  o.path.cubicTo(b2, b1, left);
  o.path.closeSubpath();
  o.topEdge = TopEdge(left, t1, t2, right);
  return o;
}

// Twill weave of carbon fibre: 2/2 diagonal blocks, each tow shaded along its length.
QImage CarbonTile() {
  const int cell = 9;
  QImage tile(cell * 4, cell * 4, QImage::Format_ARGB32);
  QPainter p(&tile);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool horizontal = ((x + y) / 2) % 2 == 0;
      const QRectF r(x * cell, y * cell, cell, cell);
      QLinearGradient g(horizontal ? r.topLeft() : r.topLeft(),
                        horizontal ? r.bottomLeft() : r.topRight());
      g.setColorAt(0, QColor(0x17, 0x18, 0x1a));
      g.setColorAt(0.5, horizontal ? QColor(0x3a, 0x3d, 0x42) : QColor(0x2b, 0x2d, 0x31));
      g.setColorAt(1, QColor(0x10, 0x11, 0x12));
      p.fillRect(r, g);
    }
  }
  return tile;
}

void Paint(QImage& img, const Outline& o, Finish finish, const QPainterPath& holes = {}) {
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = holes.isEmpty() ? o.path : o.path.subtracted(holes);
  const QRectF box = o.path.boundingRect();

  // soft shadow cast on the lamp below
  for (int i = 6; i >= 1; --i) {
    QPainterPathStroker s;
    s.setWidth(i * 3.0);
    s.setJoinStyle(Qt::RoundJoin);
    p.fillPath(s.createStroke(o.path).united(o.path).translated(0, 5), QColor(0, 0, 0, 9));
  }

  QLinearGradient body(box.topLeft(), box.bottomLeft());
  if (finish == Finish::Grey) {
    body.setColorAt(0, QColor(0xf6, 0xf6, 0xf6));
    body.setColorAt(0.45, QColor(0xd9, 0xd9, 0xd9));
    body.setColorAt(1, QColor(0x9c, 0x9c, 0x9c));
  } else {
    body.setColorAt(0, QColor(0x2e, 0x31, 0x35));
    body.setColorAt(0.4, QColor(0x0c, 0x0d, 0x0f));
    body.setColorAt(1, QColor(0x03, 0x03, 0x04));
  }
  p.fillPath(shape, body);
  p.save();
  p.setClipPath(shape);
  if (finish == Finish::Carbon) {
    p.setOpacity(0.9);
    p.fillRect(box, QBrush(CarbonTile()));
    p.setOpacity(1);
    QLinearGradient dim(box.topLeft(), box.bottomLeft());
    dim.setColorAt(0, QColor(255, 255, 255, 30));
    dim.setColorAt(1, QColor(0, 0, 0, 120));
    p.fillRect(box, dim);
  }
  // highlight running just under the top edge, and a darker band along the bottom edge
  const QColor hi = finish == Finish::Grey ? QColor(255, 255, 255) : QColor(220, 228, 240);
  for (int i = 0; i < 6; ++i) {
    QColor c = hi;
    c.setAlpha(finish == Finish::Grey ? 26 : 22);
    p.setPen(QPen(c, 22 - i * 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(o.topEdge.translated(0, 9));
  }
  p.setPen(QPen(QColor(255, 255, 255, finish == Finish::Grey ? 200 : 150), 2.2));
  p.drawPath(o.topEdge.translated(0, 3));
  p.restore();
  // edge: a fine dark line, lighter on the grey cover
  p.setPen(QPen(finish == Finish::Grey ? QColor(0x70, 0x70, 0x70) : QColor(0, 0, 0), 2.0));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
}

Design Make(const QString& name, const Outline& o, Finish f, const QPainterPath& holes = {}) {
  QImage img(kBig, kBig, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  Paint(img, o, f, holes);
  return {name, img.convertToFormat(QImage::Format_ARGB32), QSize(512, 256)};
}

}  // namespace

std::vector<Design> DrawCovers() {
  std::vector<Design> out;
  const double c = kBig / 2.0;
  auto P = [c](double x, double y) { return QPointF(c + x, c + y); };

  // 1. a classic arched lid, thickest in the middle, gloss black
  out.push_back(Make("brewka01",
                     Lid(P(-235, 40), P(235, 40), P(-150, -95), P(150, -95), P(-120, -20),
                         P(120, -20)),
                     Finish::Gloss));
  // 2. the angry look: thick at the inner (left) end, sharp at the outer, carbon
  out.push_back(Make("brewka02",
                     Lid(P(-232, 55), P(235, -70), P(-180, -60), P(60, -95), P(-60, 10),
                         P(120, -60)),
                     Finish::Carbon));
  // 3. a slim straight band with a slight curve, grey for colouring
  {
    Outline o;
    o.path.addRoundedRect(QRectF(P(-230, -40), P(230, 0)), 20, 20);
    o.topEdge = TopEdge(P(-215, -40), P(-80, -40), P(80, -40), P(215, -40));
    out.push_back(Make("brewka03", o, Finish::Grey));
  }
  // 4. a half-moon that covers the top half of a round lamp, grey
  {
    Outline o;
    o.path.moveTo(P(-200, 50));
    o.path.cubicTo(P(-200, -160), P(200, -160), P(200, 50));
    o.path.cubicTo(P(120, -10), P(-120, -10), P(-200, 50));
    o.path.closeSubpath();
    o.topEdge = TopEdge(P(-200, 50), P(-200, -160), P(200, -160), P(200, 50));
    out.push_back(Make("brewka04", o, Finish::Grey));
  }
  // 5. a lid with a toothed lower edge, gloss black
  {
    Outline o;
    o.path.moveTo(P(-235, 30));
    o.path.cubicTo(P(-140, -90), P(140, -90), P(235, 30));
    const int teeth = 9;
    for (int i = 0; i <= teeth; ++i) {
      const double t = 1.0 - double(i) / teeth;
      const double x = -235 + 470 * t;
      const double yBase = 30 - 95 * std::sin(M_PI * t) * 0.62;
      if (i > 0) o.path.lineTo(P(x + 470.0 / teeth / 2, yBase + 26));
      o.path.lineTo(P(x, yBase));
    }
    o.path.closeSubpath();
    o.topEdge = TopEdge(P(-235, 30), P(-140, -90), P(140, -90), P(235, 30));
    out.push_back(Make("brewka05", o, Finish::Gloss));
  }
  // 6. a wide arch with three ventilation vents, carbon
  {
    const Outline o = Lid(P(-238, 45), P(238, 45), P(-160, -110), P(160, -110), P(-110, -5),
                          P(110, -5));
    QPainterPath vents;
    for (int i = -1; i <= 1; ++i) {
      QPainterPath s;
      s.addRoundedRect(QRectF(-28, -7, 56, 14), 7, 7);
      QTransform t;
      t.translate(c + i * 75, c - 50 + std::abs(i) * 12);
      t.rotate(i * 14);
      vents.addPath(t.map(s));
    }
    out.push_back(Make("brewka06", o, Finish::Carbon, vents));
  }
  // 7. a wing: a lid with a hook dropping at its outer end, grey
  {
    Outline o;
    o.path.moveTo(P(-235, 20));
    o.path.cubicTo(P(-130, -80), P(120, -95), P(230, -40));
    o.path.cubicTo(P(245, -30), P(235, 40), P(215, 75));
    o.path.cubicTo(P(200, 20), P(150, -25), P(60, -30));
    o.path.cubicTo(P(-40, -30), P(-140, -5), P(-235, 20));
    o.path.closeSubpath();
    o.topEdge = TopEdge(P(-235, 20), P(-130, -80), P(120, -95), P(230, -40));
    out.push_back(Make("brewka07", o, Finish::Grey));
  }
  // 8. a double lid: two thin slats one over the other, gloss black
  {
    const Outline a = Lid(P(-235, 10), P(235, 10), P(-140, -100), P(140, -100), P(-120, -55),
                          P(120, -55));
    const Outline b = Lid(P(-200, 45), P(200, 45), P(-120, -40), P(120, -40), P(-100, -5),
                          P(100, -5));
    Outline o;
    o.path = a.path.united(b.path);
    o.topEdge = a.topEdge;
    out.push_back(Make("brewka08", o, Finish::Gloss));
  }
  // 9. a slanted lid, grey: thin at the inner end, wide at the outer
  out.push_back(Make("brewka09",
                     Lid(P(-235, -30), P(232, 50), P(-120, -90), P(150, -110), P(-80, -35),
                         P(160, -10)),
                     Finish::Grey));
  // 10. a narrow arch, carbon
  out.push_back(Make("brewka10",
                     Lid(P(-230, 30), P(230, 30), P(-140, -70), P(140, -70), P(-130, -30),
                         P(130, -30)),
                     Finish::Carbon));
  return out;
}

}  // namespace catalogen
