/*
 * Paints toolbar-style icons and a side view of a car with QPainter calls, using no image files.
 * DrawIcon fits a 24 by 24 grid into the target box, and a switch then draws the chosen icon in
 * grid units, either directly or through the small shape helpers. DrawCar works on a 260 by 100
 * grid instead and maps each point itself, taking its outline from CarBody and its rims from the
 * same Wheel helper as the rim icon. The drawing entry points save and restore the painter, so
 * callers get their state back. Most helpers leave their own pen and brush behind, so code after a
 * helper must set what it needs.
 */
#include "icons.h"

#include <cmath>

#include <QLinearGradient>
#include <QPolygonF>
#include <QRadialGradient>
#include <QtMath>

#include "kit.h"

namespace artgen {

namespace {

// The width is in the painter's current units, so it grows with the icon: 1.8 becomes 3.6 pixels
// when a 24-unit grid fills a 48-pixel box. Round caps reach half the width past each end point,
// which matters when lines run close to the grid's edge.
QPen Ink(const QColor& c, double w = 1.8) {
  return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Angles follow the screen, with y pointing down: 0 is right, 90 down, 180 left and -90 up. The
// base lies size behind the tip and is 1.2 times size wide. With tip (12, 2), angle -90 and size
// 4, the direction is (0, -1) and the base corners are (14.4, 6) and (9.6, 6).
void Arrowhead(QPainter& p, QPointF tip, double angleDeg, double size, const QColor& c) {
  const double a = qDegreesToRadians(angleDeg);
  const QPointF dir(std::cos(a), std::sin(a));
  const QPointF n(-dir.y(), dir.x());
  QPolygonF tri;
  tri << tip << tip - dir * size + n * size * 0.6 << tip - dir * size - n * size * 0.6;
  // Saving here lets callers draw several heads in a row, or go on with a line, without setting
  // their pen and brush again.
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPolygon(tri);
  p.restore();
}

// The front panel is painted over the back and leans right, its top edge running from x = 5 to 23.
// On return the pen is still the outline pen and the brush is the tinted accent.
void Folder(QPainter& p, const QColor& c, const QColor& accent) {
  QPainterPath back;
  back.moveTo(2.5, 6);
  back.lineTo(9, 6);
  back.lineTo(11, 8);
  back.lineTo(21.5, 8);
  back.lineTo(21.5, 19.5);
  back.lineTo(2.5, 19.5);
  back.closeSubpath();
  p.setPen(Ink(c, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawPath(back);
  QPainterPath front;
  front.moveTo(2.5, 19.5);
  front.lineTo(5, 11);
  front.lineTo(23, 11);
  front.lineTo(21.5, 19.5);
  front.closeSubpath();
  QColor f = accent;
  // At 110 of 255 the panel is under half opaque, so the lines of the back stay visible through
  // it.
  f.setAlpha(110);
  p.setBrush(f);
  p.drawPath(front);
}

// Three stacked sheets seen from above: a layered project.
void LayerStack(QPainter& p, const QColor& c, const QColor& soft) {
  // Counting down paints the lowest sheet first, so each higher one overlaps it. The tops are at y
  // = 15, 10.5 and 6, and a sheet is 7 high, which gives an overlap of 2.5. Counting up would put
  // the bottom sheet in front.
  for (int i = 2; i >= 0; --i) {
    const double y = 6 + i * 4.5;
    QPolygonF sheet;
    sheet << QPointF(2.5, y + 3.5) << QPointF(10, y) << QPointF(17.5, y + 3.5) << QPointF(10, y + 7);
    p.setPen(Ink(c, 1.3));
    p.setBrush(i == 0 ? soft : QBrush(theme::kDeep));
    p.drawPolygon(sheet);
  }
}

// One source for the outline and its corner handles, so the two can't drift apart. The lower right
// of the grid is left mostly empty for the mark that the polygon icons add there.
QPolygonF PolyShape() {
  QPolygonF poly;
  poly << QPointF(4, 16) << QPointF(7, 5) << QPointF(16, 3.5) << QPointF(20.5, 12)
       << QPointF(13, 20);
  return poly;
}

void Polygon(QPainter& p, const QColor& c, const QBrush& fill, bool dashed) {
  QPen pen = Ink(c, 1.5);
  // Dash lengths are multiples of the pen width: 2.0 and 1.6 at width 1.5 give dashes of 3 units
  // and gaps of 2.4. The round caps then lengthen each dash by 0.75 at both ends, so the visible
  // gap is about 0.9.
  if (dashed) pen.setDashPattern({2.0, 1.6});
  p.setPen(pen);
  p.setBrush(fill);
  p.drawPolygon(PolyShape());
  // The handles come last to sit on top of the outline. This leaves the painter with no pen, so a
  // caller that draws lines afterwards has to set one.
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  for (QPointF v : PolyShape()) p.drawEllipse(v, 1.5, 1.5);
}

void Sign(QPainter& p, QPointF centre, bool plus, const QColor& fill, const QColor& ink) {
  p.setPen(QPen(QColor(0, 0, 0, 120), 1));
  p.setBrush(fill);
  p.drawEllipse(centre, 5, 5);
  p.setPen(Ink(ink, 1.8));
  p.drawLine(centre + QPointF(-2.6, 0), centre + QPointF(2.6, 0));
  if (plus) p.drawLine(centre + QPointF(0, -2.6), centre + QPointF(0, 2.6));
}

// Every size, pen widths included, is a fraction of r, so the same code serves the 24-unit grid
// and the unscaled coordinates of DrawCar. With r = 9.5 the rim line is 1.52 wide and its outer
// edge is at about 10.26.
void Wheel(QPainter& p, QPointF c, double r, const QColor& ink, const QColor& accent) {
  p.setPen(Ink(ink, r * 0.16));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, r, r);
  p.setPen(Ink(accent, r * 0.11));
  p.drawEllipse(c, r * 0.72, r * 0.72);
  // Five spokes stand 72 degrees apart, the first pointing straight up because y grows downwards.
  // Each runs from 0.2 r to 0.7 r, and its round caps add 0.055 r at both ends, enough to reach
  // the hub at 0.16 r and the ring at 0.72 r without a gap.
  for (int i = 0; i < 5; ++i) {
    const double a = qDegreesToRadians(-90.0 + i * 72.0);
    const QPointF d(std::cos(a), std::sin(a));
    p.drawLine(c + d * r * 0.2, c + d * r * 0.7);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawEllipse(c, r * 0.16, r * 0.16);
}

void Star(QPainter& p, QPointF c, double r, const QColor& ink, const QColor& fill) {
  QPolygonF s;
  // Ten points, 36 degrees apart, alternate between the outer radius and 0.45 of it. For centre
  // (12, 12.5) and r = 9.5 the first is the top tip at (12, 3), and the next is an inner corner
  // 4.275 from the centre.
  for (int i = 0; i < 10; ++i) {
    const double a = qDegreesToRadians(-90.0 + i * 36.0);
    const double rr = (i % 2) ? r * 0.45 : r;
    s << c + QPointF(std::cos(a), std::sin(a)) * rr;
  }
  p.setPen(Ink(ink, 1.4));
  p.setBrush(fill);
  p.drawPolygon(s);
}

// The halves mirror each other about x = 12, so each pair of x values adds up to 24: 10 with 14,
// and 3 with 21. Keep that sum when moving a corner. The axis runs past the triangles, for top 5
// and bottom 19 from y = 2.5 to 21.
void Triangles(QPainter& p, const QColor& c, const QColor& accent, double top, double bottom) {
  QPolygonF left, right;
  left << QPointF(10, top) << QPointF(10, bottom) << QPointF(3, bottom);
  right << QPointF(14, top) << QPointF(14, bottom) << QPointF(21, bottom);
  p.setPen(Ink(c, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(left);
  QColor f = accent;
  f.setAlpha(170);
  p.setBrush(f);
  p.drawPolygon(right);
  QPen axis = Ink(c, 1.2);
  axis.setDashPattern({1.5, 1.5});
  p.setPen(axis);
  p.drawLine(QPointF(12, top - 2.5), QPointF(12, bottom + 2));
}

void BrowShape(QPainter& p, const QColor& c, const QColor& accent) {
  // A headlight (lens with a reflector) with the cover ("brow") arching over it.
  QPainterPath lamp;
  lamp.moveTo(3, 15);
  lamp.cubicTo(3, 10, 9, 8, 14, 8.5);
  lamp.cubicTo(19, 9, 21.5, 11, 21.5, 14);
  lamp.cubicTo(21.5, 18, 16, 19.5, 11, 19.5);
  lamp.cubicTo(6, 19.5, 3, 18, 3, 15);
  p.setPen(Ink(c, 1.4));
  p.setBrush(QColor(c.red(), c.green(), c.blue(), 40));
  p.drawPath(lamp);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(9, 14.5), 3, 3);
  p.drawEllipse(QPointF(16, 14.2), 2.5, 2.5);
  QPainterPath brow;
  // Two curves run along the top to (22.5, 9), and the third comes back beneath them to the
  // starting point. The path therefore closes itself into a crescent. It is painted after the lamp
  // to cover the lamp's upper edge.
  brow.moveTo(2, 12);
  brow.cubicTo(4, 6, 11, 3.5, 17, 4.5);
  brow.cubicTo(20, 5, 22, 6.5, 22.5, 9);
  brow.cubicTo(19, 6.8, 12, 6.5, 2, 12);
  p.setPen(Ink(accent, 1.2));
  p.setBrush(accent);
  p.drawPath(brow);
}

}  // namespace

// The scale comes from the width alone and the origin is the top left corner, so this suits square
// boxes. For a box 48 wide at (100, 50) the scale is 2 and the badge centre lands at (139, 89).
// Edge smoothing follows whatever render hints the painter already has.
void DrawAddBadge(QPainter& p, const QRectF& box, const QColor& fill, const QColor& ink) {
  p.save();
  const double s = box.width() / 24.0;
  p.translate(box.topLeft());
  p.scale(s, s);
  Sign(p, QPointF(19.5, 19.5), true, fill, ink);
  p.restore();
}

void DrawIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& c, const QColor& accent) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The shorter side sets the scale, so icons keep their shape in any box. A 60 by 48 box gives
  // scale 2 and a 48 by 48 drawing, with 6 units spare on the left and right.
  const double s = std::min(box.width(), box.height()) / 24.0;
  // Points pass through these calls in reverse order: the grid centre (12, 12) moves to the
  // origin, is scaled, and then moves to the centre of the box. Swapping the steps would shift the
  // icon by an amount that depends on its size.
  p.translate(box.center());
  p.scale(s, s);
  p.translate(-12, -12);
  // These are the defaults that cases rely on when they set no pen or brush. Several open shapes,
  // such as the tick, need the empty brush, or their inside would be filled.
  p.setBrush(Qt::NoBrush);
  p.setPen(Ink(c));
  QColor soft = accent;
  soft.setAlpha(90);

  // Cases leave with break, not return, so that the restore at the end runs. There is no default:
  // a value without a case paints nothing.
  switch (icon) {
    case Icon::Photo: {
      p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2, 2);
      QPainterPath hills;
      hills.moveTo(3.5, 18.5);
      hills.lineTo(9, 11);
      hills.lineTo(13, 15.5);
      hills.lineTo(15.5, 13);
      hills.lineTo(20.5, 18.5);
      hills.closeSubpath();
      p.setBrush(soft);
      p.setPen(Ink(c, 1.3));
      p.drawPath(hills);
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      p.drawEllipse(QPointF(16.5, 8.8), 1.9, 1.9);
      break;
    }
    case Icon::Selection:
      Polygon(p, c, soft, true);
      break;
    case Icon::Spray: {
      // Spray gun: body, nozzle, trigger and a fan of paint.
      p.setPen(Ink(c, 1.5));
      p.drawRoundedRect(QRectF(9, 6, 9, 5), 1.5, 1.5);
      p.drawLine(QPointF(9, 8.5), QPointF(6, 8.5));
      p.drawLine(QPointF(14, 11), QPointF(13, 19.5));
      p.drawLine(QPointF(13, 19.5), QPointF(16, 19.5));
      p.drawLine(QPointF(16.5, 11), QPointF(17.5, 14.5));
      p.drawRect(QRectF(12, 2.5, 3.5, 3.5));
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      // The seven drops fan out to the left, from 150 to 210 degrees around the nozzle at (5,
      // 8.5). Their distance cycles through 2.5, 3.7 and 4.9 to look scattered. For i = 3 the
      // angle is 180 and the distance 2.5, which puts the drop at (2.5, 8.5).
      for (int i = 0; i < 7; ++i) {
        const double a = qDegreesToRadians(180.0 - 30 + i * 10.0);
        const double r = 2.5 + (i % 3) * 1.2;
        p.drawEllipse(QPointF(5, 8.5) + QPointF(std::cos(a), std::sin(a)) * r, 0.9, 0.9);
      }
      break;
    }
    case Icon::Tint: {
      // A side window, half of it darkened.
      QPainterPath win;
      win.moveTo(2.5, 17);
      win.lineTo(7, 7);
      win.lineTo(17, 6);
      win.lineTo(21.5, 17);
      win.closeSubpath();
      p.setPen(Ink(c, 1.5));
      p.drawPath(win);
      // The clip must end before the ground line is drawn: the window stops at y = 17, so a line
      // at y = 20 would vanish. The restore also brings back the 1.5 pen for the divider.
      p.save();
      p.setClipPath(win);
      QLinearGradient g(QPointF(4, 6), QPointF(20, 17));
      g.setColorAt(0, QColor(accent.red(), accent.green(), accent.blue(), 40));
      g.setColorAt(1, QColor(0, 0, 0, 200));
      p.fillRect(QRectF(0, 0, 24, 24), g);
      p.restore();
      p.drawLine(QPointF(12, 6.5), QPointF(12, 17));
      p.setPen(Ink(accent, 1.2));
      p.drawLine(QPointF(5.5, 14), QPointF(8, 9));
      p.drawLine(QPointF(2, 20), QPointF(22, 20));
      break;
    }
    case Icon::Sticker:
      Star(p, QPointF(12, 12.5), 9.5, c, soft);
      break;
    case Icon::Text: {
      // The painter's scale applies to text as well, so the letters grow and shrink with the box
      // like the rest of the icon.
      QFont f = Font(15, true, false);
      p.setFont(f);
      p.setPen(c);
      p.drawText(QRectF(0, 1, 24, 20), Qt::AlignCenter, "Aa");
      p.setPen(Ink(accent, 1.5));
      p.drawLine(QPointF(4, 20.5), QPointF(20, 20.5));
      break;
    }
    case Icon::Rim:
      Wheel(p, QPointF(12, 12), 9.5, c, accent);
      break;
    case Icon::Brow:
      BrowShape(p, c, accent);
      break;
    case Icon::Finish: {
      p.setPen(Ink(c, 1.6));
      p.drawLine(QPointF(5, 3), QPointF(5, 21.5));
      const QRectF flag(5, 4, 15, 10);
      p.setPen(Qt::NoPen);
      for (int yy = 0; yy < 3; ++yy)
        for (int xx = 0; xx < 5; ++xx) {
          // Writing 10.0 keeps the division in floating point. For yy = 2 the offset is about
          // 6.67, where whole numbers would give 6 and make the rows overlap. The odd or even sum
          // of column and row below picks the colour.
          const QRectF cell(flag.x() + xx * 3, flag.y() + yy * 10.0 / 3, 3, 10.0 / 3);
          p.setBrush(((xx + yy) % 2) ? accent : c);
          p.drawRect(cell);
        }
      break;
    }
    case Icon::Open:
      Folder(p, c, accent);
      break;
    case Icon::Mirror:
      Triangles(p, c, accent, 5, 19);
      break;
    case Icon::OpenMirrored: {
      Folder(p, c, accent);
      p.setPen(Ink(accent.lighter(130), 1.5));
      // The shaft ends at 8 and 17 lie inside the arrowheads, whose bases are at 9.1 and 15.9, so
      // the joins are hidden.
      p.drawLine(QPointF(8, 15.5), QPointF(17, 15.5));
      Arrowhead(p, QPointF(6.5, 15.5), 180, 2.6, accent.lighter(130));
      Arrowhead(p, QPointF(18.5, 15.5), 0, 2.6, accent.lighter(130));
      break;
    }
    case Icon::PolyNew: {
      Polygon(p, c, Qt::NoBrush, false);
      p.setPen(Ink(accent, 1.4));
      const QPointF k(18.5, 18.5);
      // Four diagonal rays start 1.2 from the centre, and the two straight lines after the loop
      // add the other four arms, making an eight-pointed spark.
      for (int i = 0; i < 4; ++i) {
        const double a = qDegreesToRadians(45.0 + i * 90.0);
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(k + d * 1.2, k + d * 4);
      }
      p.drawLine(k + QPointF(-4.5, 0), k + QPointF(4.5, 0));
      p.drawLine(k + QPointF(0, -4.5), k + QPointF(0, 4.5));
      break;
    }
    case Icon::PolyAdd:
      Polygon(p, c, soft, false);
      // The disc goes on after the polygon because it has to cover part of the edge from (20.5,
      // 12) to (13, 20).
      Sign(p, QPointF(18.5, 18.5), true, accent, theme::kDeep);
      break;
    case Icon::PolySub:
      Polygon(p, c, Qt::NoBrush, true);
      Sign(p, QPointF(18.5, 18.5), false, accent, theme::kDeep);
      break;
    case Icon::Clear: {
      // A broom sweeping.
      p.setPen(Ink(c, 1.6));
      p.drawLine(QPointF(19, 3), QPointF(11.5, 12));
      QPainterPath head;
      head.moveTo(9, 10);
      head.lineTo(14.5, 14.5);
      head.lineTo(10, 21);
      head.lineTo(3, 15);
      head.closeSubpath();
      p.setBrush(soft);
      p.drawPath(head);
      p.setPen(Ink(c, 1.0));
      p.drawLine(QPointF(6.5, 13), QPointF(3.8, 16));
      p.drawLine(QPointF(9, 15), QPointF(6.5, 18.5));
      p.drawLine(QPointF(11.5, 16.5), QPointF(9.5, 19.8));
      p.setPen(Ink(accent, 1.2));
      p.drawLine(QPointF(16, 19), QPointF(21, 19));
      p.drawLine(QPointF(17.5, 21.5), QPointF(21, 21.5));
      break;
    }
    case Icon::Brush: {
      p.setPen(Ink(c, 2.2));
      p.drawLine(QPointF(20.5, 3.5), QPointF(12, 12));
      p.setPen(Ink(c, 1.2));
      p.setBrush(theme::kEdge);
      QPolygonF ferrule;
      ferrule << QPointF(11, 10) << QPointF(14, 13) << QPointF(12, 15) << QPointF(9, 12);
      p.drawPolygon(ferrule);
      QPainterPath tip;
      // The bristles start and end on the corners (9, 12) and (12, 15) that they share with the
      // ferrule, so closing the path runs along that common edge. Move both shapes together.
      tip.moveTo(9, 12);
      tip.cubicTo(6, 13, 6, 16, 4, 20);
      tip.cubicTo(8, 19, 11, 18, 12, 15);
      tip.closeSubpath();
      p.setBrush(accent);
      p.setPen(Ink(accent.darker(140), 1.0));
      p.drawPath(tip);
      break;
    }
    case Icon::Opacity: {
      // A disc over a checkerboard: the upper half solid, the lower half see-through.
      p.save();
      QPainterPath disc;
      disc.addEllipse(QPointF(12, 12), 9, 9);
      p.setClipPath(disc);
      p.setPen(Qt::NoPen);
      // Eight cells of 2.25 make 18, exactly the disc's diameter, from 3 to 21.
      for (int yy = 0; yy < 8; ++yy)
        for (int xx = 0; xx < 8; ++xx) {
          p.setBrush(((xx + yy) % 2) ? QColor(c.red(), c.green(), c.blue(), 150)
                                     : QColor(0, 0, 0, 60));
          p.drawRect(QRectF(3 + xx * 2.25, 3 + yy * 2.25, 2.25, 2.25));
        }
      // The accent stays solid down to 0.45 of the way, y = 11.1, and then fades out at y = 21,
      // gradually uncovering the board. The last stop keeps the accent's own red, green and blue,
      // so only the opacity changes.
      QLinearGradient g(QPointF(0, 3), QPointF(0, 21));
      g.setColorAt(0, accent);
      g.setColorAt(0.45, accent);
      g.setColorAt(1, QColor(accent.red(), accent.green(), accent.blue(), 0));
      p.fillRect(QRectF(0, 0, 24, 24), g);
      p.restore();
      p.setPen(Ink(c, 1.5));
      p.drawEllipse(QPointF(12, 12), 9, 9);
      break;
    }
    case Icon::Palette: {
      QPainterPath pal;
      pal.moveTo(12, 2.5);
      pal.cubicTo(18, 2.5, 22, 6.5, 21.5, 11.5);
      pal.cubicTo(21, 15, 17, 14, 15.5, 16);
      pal.cubicTo(14, 18, 17, 21.5, 12, 21.5);
      pal.cubicTo(6, 21.5, 2.5, 17, 2.5, 12);
      pal.cubicTo(2.5, 6.5, 6.5, 2.5, 12, 2.5);
      p.setPen(Ink(c, 1.5));
      p.setBrush(QColor(c.red(), c.green(), c.blue(), 40));
      p.drawPath(pal);
      // Fixed colours, independent of the icon's own two. Each is paired by index with a position
      // in the next array, so adding a dot means extending both arrays and the loop bound.
      const QColor dots[] = {QColor(0xe8, 0x4a, 0x3c), QColor(0xf2, 0xc1, 0x2e),
                             QColor(0x3c, 0xb0, 0x5c), QColor(0x3c, 0x8c, 0xe8)};
      const QPointF at[] = {{7, 9}, {11.5, 6.5}, {16.5, 8}, {7, 14.5}};
      p.setPen(Qt::NoPen);
      for (int i = 0; i < 4; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(at[i], 1.9, 1.9);
      }
      break;
    }
    case Icon::Eraser: {
      p.save();
      // With the origin at the grid centre, the eraser can be written upright and turned about
      // that point; negative angles turn it anticlockwise. Its two parts meet at y = 2. The
      // restore returns to normal grid coordinates for the line beneath.
      p.translate(12, 12);
      p.rotate(-40);
      p.setPen(Ink(c, 1.4));
      p.setBrush(soft);
      p.drawRoundedRect(QRectF(-3, -9, 7, 11), 1.2, 1.2);
      p.setBrush(QColor(c.red(), c.green(), c.blue(), 200));
      p.drawRoundedRect(QRectF(-3, 2, 7, 6), 1.2, 1.2);
      p.restore();
      p.setPen(Ink(accent, 1.3));
      p.drawLine(QPointF(10, 21), QPointF(21, 21));
      break;
    }
    case Icon::Delete: {
      p.setPen(Ink(c, 1.6));
      p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
      p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
      p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
      p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
      // The top stays open because the lid line already runs there. Filling closes the shape by
      // itself, while the stroke draws just the three sides.
      QPainterPath can;
      can.moveTo(6, 6.5);
      can.lineTo(7.3, 21);
      can.lineTo(16.7, 21);
      can.lineTo(18, 6.5);
      p.setBrush(soft);
      p.drawPath(can);
      p.setPen(Ink(c, 1.2));
      p.drawLine(QPointF(10, 10), QPointF(10.3, 18));
      p.drawLine(QPointF(14, 10), QPointF(13.7, 18));
      break;
    }
    case Icon::Move: {
      p.setPen(Ink(c, 1.6));
      // The shafts stop 2.5 short of the arrow tips. Their blunt ends are then hidden in the
      // heads, which reach 4 back from the tip.
      p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
      p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
      Arrowhead(p, QPointF(12, 2), -90, 4, c);
      Arrowhead(p, QPointF(12, 22), 90, 4, c);
      Arrowhead(p, QPointF(2, 12), 180, 4, c);
      Arrowhead(p, QPointF(22, 12), 0, 4, c);
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      p.drawEllipse(QPointF(12, 12), 2.4, 2.4);
      break;
    }
    case Icon::Scale: {
      QPen dash = Ink(c, 1.2);
      dash.setDashPattern({1.5, 1.5});
      p.setPen(dash);
      // The dashed square and the solid one share the corner (3, 21), with sides of 12 and 6, so
      // the picture shows doubling in size from that corner.
      p.drawRect(QRectF(3, 9, 12, 12));
      p.setPen(Ink(c, 1.5));
      p.setBrush(soft);
      p.drawRect(QRectF(3, 15, 6, 6));
      p.setPen(Ink(accent, 1.8));
      p.drawLine(QPointF(10, 14), QPointF(19, 5));
      Arrowhead(p, QPointF(21, 3), -45, 4.5, accent);
      break;
    }
    case Icon::Rotate: {
      p.setPen(Ink(c, 1.8));
      // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The arc starts
      // at 100 degrees, just left of the top, and sweeps 280 to end at 20. Arrowhead angles turn
      // the other way, so the two can't be exchanged without a change of sign.
      p.drawArc(QRectF(4, 4, 16, 16), 100 * 16, 280 * 16);
      Arrowhead(p, QPointF(11.5, 4.2), 185, 4.5, c);
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
      break;
    }
    case Icon::Corners: {
      QPolygonF q;
      q << QPointF(4, 18) << QPointF(7, 5) << QPointF(19, 7) << QPointF(20, 19);
      p.setPen(Ink(c, 1.4));
      p.setBrush(soft);
      p.drawPolygon(q);
      p.setPen(QPen(theme::kDeep, 0.8));
      // The 4.4 wide handles are centred on the corners. Index 2, the corner at (19, 7), takes the
      // accent to stand out as the active one.
      for (int i = 0; i < 4; ++i) {
        p.setBrush(i == 2 ? accent : c);
        p.drawRect(QRectF(q[i].x() - 2.2, q[i].y() - 2.2, 4.4, 4.4));
      }
      break;
    }
    case Icon::Drop: {
      QPainterPath drop;
      drop.moveTo(12, 2.5);
      // The first control point equals the starting point, and the last curve ends the same way,
      // so the sides meet in a sharp tip.
      drop.cubicTo(12, 2.5, 19, 10.5, 19, 14.5);
      drop.cubicTo(19, 18.6, 15.8, 21.5, 12, 21.5);
      drop.cubicTo(8.2, 21.5, 5, 18.6, 5, 14.5);
      drop.cubicTo(5, 10.5, 12, 2.5, 12, 2.5);
      QLinearGradient g(QPointF(5, 4), QPointF(19, 21));
      g.setColorAt(0, QColor(0xff, 0x6a, 0x3c));
      g.setColorAt(0.5, accent);
      g.setColorAt(1, QColor(0x4c, 0x9c, 0xe0));
      p.setBrush(g);
      p.setPen(Ink(c, 1.4));
      p.drawPath(drop);
      p.setPen(Ink(QColor(255, 255, 255, 170), 1.3));
      p.drawArc(QRectF(8, 11, 7, 7), 180 * 16, 80 * 16);
      break;
    }
    case Icon::Save: {
      QPainterPath disk;
      disk.moveTo(3.5, 3.5);
      disk.lineTo(17, 3.5);
      disk.lineTo(20.5, 7);
      disk.lineTo(20.5, 20.5);
      disk.lineTo(3.5, 20.5);
      disk.closeSubpath();
      p.setPen(Ink(c, 1.5));
      p.setBrush(soft);
      p.drawPath(disk);
      p.setBrush(theme::kDeep);
      p.drawRect(QRectF(7, 3.5, 9, 5.5));
      p.setBrush(c);
      p.drawRect(QRectF(6.5, 13, 11, 7.5));
      p.setPen(Ink(accent, 1));
      p.drawLine(QPointF(8.5, 15.5), QPointF(15.5, 15.5));
      p.drawLine(QPointF(8.5, 18), QPointF(15.5, 18));
      break;
    }
    case Icon::Print: {
      p.setPen(Ink(c, 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(7, 3, 10, 6));
      p.setBrush(soft);
      p.drawRoundedRect(QRectF(2.5, 9, 19, 8.5), 1.5, 1.5);
      p.setBrush(theme::kText);
      // The printed sheet is painted after the body and covers its lower edge at y = 17.5, so it
      // seems to come out of the front. The blank sheet above went on first and stays behind.
      p.drawRect(QRectF(7, 14, 10, 7.5));
      p.setPen(Ink(accent, 1));
      p.drawLine(QPointF(9, 17), QPointF(15, 17));
      p.drawLine(QPointF(9, 19.2), QPointF(13.5, 19.2));
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      p.drawEllipse(QPointF(18.5, 11.8), 1, 1);
      break;
    }
    case Icon::ProjectOpen:
      LayerStack(p, c, soft);
      // The stack ends at x = 17.5, which leaves a free column for this arrow. It points up for
      // opening and down for saving, and that is the sole difference between the two icons.
      p.setPen(Ink(accent, 1.6));
      p.drawLine(QPointF(20, 20), QPointF(20, 6));
      Arrowhead(p, QPointF(20, 3.5), -90, 3, accent);
      break;
    case Icon::ProjectSave:
      LayerStack(p, c, soft);
      p.setPen(Ink(accent, 1.6));
      p.drawLine(QPointF(20, 3), QPointF(20, 17));
      Arrowhead(p, QPointF(20, 20.5), 90, 3, accent);
      break;
    case Icon::Copy: {
      p.setPen(Ink(c, 1.4));
      p.setBrush(QColor(0, 0, 0, 60));
      p.drawRoundedRect(QRectF(3, 3, 12, 14), 1.5, 1.5);
      p.setBrush(soft);
      p.drawRoundedRect(QRectF(9, 7.5, 12, 14), 1.5, 1.5);
      p.setPen(Ink(accent, 1.1));
      p.drawLine(QPointF(11.5, 12), QPointF(18.5, 12));
      p.drawLine(QPointF(11.5, 15), QPointF(18.5, 15));
      p.drawLine(QPointF(11.5, 18), QPointF(16, 18));
      break;
    }
    case Icon::Zoom: {
      p.setPen(Ink(c, 1.8));
      p.setBrush(soft);
      p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
      p.setPen(Ink(c, 3));
      p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
      p.setPen(Ink(theme::kText, 1.5));
      p.drawLine(QPointF(7, 10), QPointF(13, 10));
      p.drawLine(QPointF(10, 7), QPointF(10, 13));
      break;
    }
    case Icon::Light: {
      // A sun half behind a shaded panel: light falling on a surface.
      p.setBrush(accent);
      p.setPen(Ink(c, 1.3));
      p.drawEllipse(QPointF(9, 9), 4, 4);
      // Eight rays, 45 degrees apart, run from 6 to 8 units out, clear of the disc of radius 4.
      // The ray for k = 1 points down and right, and the panel drawn afterwards covers it.
      for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265 / 4;
        p.drawLine(QPointF(9 + 6 * std::cos(a), 9 + 6 * std::sin(a)),
                   QPointF(9 + 8 * std::cos(a), 9 + 8 * std::sin(a)));
      }
      QLinearGradient g(QPointF(8, 12), QPointF(21, 21));
      g.setColorAt(0, QColor(255, 255, 255, 220));
      g.setColorAt(1, QColor(40, 44, 52, 220));
      p.setBrush(g);
      p.setPen(Ink(c, 1.4));
      p.drawRoundedRect(QRectF(10.5, 12.5, 11, 9), 1.5, 1.5);
      break;
    }
    case Icon::Hand: {
      QPainterPath hand;
      hand.moveTo(7, 21);
      hand.cubicTo(5, 18, 3, 15, 3.5, 12.5);
      hand.cubicTo(4, 11, 5.5, 11.3, 6.5, 12.5);
      hand.lineTo(7.5, 14);
      hand.lineTo(7.5, 5);
      hand.cubicTo(7.5, 3.5, 10, 3.5, 10, 5);
      // Going down to y = 11 and back up the same x draws the line between two fingers. Neighbours
      // share x = 10, 12.5 and 15, so changing one finger's side means changing the next one's
      // too.
      hand.lineTo(10, 11);
      hand.lineTo(10, 3.5);
      hand.cubicTo(10, 2, 12.5, 2, 12.5, 3.5);
      hand.lineTo(12.5, 11);
      hand.lineTo(12.5, 4.5);
      hand.cubicTo(12.5, 3, 15, 3, 15, 4.5);
      hand.lineTo(15, 11.5);
      hand.lineTo(15, 6.5);
      hand.cubicTo(15, 5, 17.5, 5, 17.5, 6.5);
      hand.lineTo(17.5, 15);
      hand.cubicTo(17.5, 18, 16, 20, 15.5, 21);
      hand.closeSubpath();
      p.setPen(Ink(c, 1.3));
      p.setBrush(soft);
      p.drawPath(hand);
      break;
    }
    case Icon::Play: {
      QPolygonF t;
      t << QPointF(7, 4.5) << QPointF(19.5, 12) << QPointF(7, 19.5);
      p.setPen(Ink(c, 1.2));
      p.setBrush(c);
      p.drawPolygon(t);
      break;
    }
    case Icon::Stop:
      p.setPen(Ink(c, 1.2));
      p.setBrush(c);
      p.drawRoundedRect(QRectF(5.5, 5.5, 13, 13), 1.5, 1.5);
      break;
    case Icon::Pause:
      p.setPen(Ink(c, 1.2));
      p.setBrush(c);
      p.drawRoundedRect(QRectF(5.5, 4.5, 4.5, 15), 1, 1);
      p.drawRoundedRect(QRectF(14, 4.5, 4.5, 15), 1, 1);
      break;
    case Icon::Next: {
      QPolygonF a, b;
      a << QPointF(3, 5) << QPointF(11, 12) << QPointF(3, 19);
      // The second triangle is the first moved right by 8, so its base starts level with the first
      // one's tip.
      b << QPointF(11, 5) << QPointF(19, 12) << QPointF(11, 19);
      p.setPen(Ink(c, 1.1));
      p.setBrush(c);
      p.drawPolygon(a);
      p.drawPolygon(b);
      p.drawRect(QRectF(19.5, 5, 2, 14));
      break;
    }
    case Icon::Eject: {
      QPolygonF t;
      t << QPointF(12, 4) << QPointF(20, 13) << QPointF(4, 13);
      p.setPen(Ink(c, 1.2));
      p.setBrush(c);
      p.drawPolygon(t);
      p.drawRoundedRect(QRectF(4, 16, 16, 3.5), 1, 1);
      break;
    }
    case Icon::Minimize:
      p.setPen(Ink(c, 2.6));
      p.drawLine(QPointF(6, 17), QPointF(18, 17));
      break;
    case Icon::Close:
    case Icon::Cross:
      p.setPen(Ink(c, 2.6));
      p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
      p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
      break;
    case Icon::Check: {
      QPainterPath tick;
      tick.moveTo(4.5, 12.5);
      tick.lineTo(10, 18);
      tick.lineTo(20, 6);
      p.setPen(Ink(c, 3));
      p.drawPath(tick);
      break;
    }
    case Icon::Help: {
      p.setFont(Font(17, true, false));
      p.setPen(c);
      p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "?");
      break;
    }
    case Icon::OneToOne: {
      p.setFont(Font(11, true, true));
      p.setPen(c);
      // The rectangle is wider than the grid to give three characters room, but from -2 to 26 its
      // middle is still x = 12.
      p.drawText(QRectF(-2, 0, 28, 24), Qt::AlignCenter, "1:1");
      break;
    }
    case Icon::Undo:
    case Icon::Redo: {
      // A hooked arrow turning back (undo) or onwards (redo), mirrored for redo.
      p.save();
      if (icon == Icon::Redo) {
        // Together these two calls turn x into 24 - x, so the arrow tip at 2.5 lands at 21.5. The
        // shift has to come first; the other way round the picture would end up outside the grid.
        p.translate(24, 0);
        p.scale(-1, 1);
      }
      QPainterPath hook;
      hook.moveTo(7, 9);
      hook.lineTo(15, 9);
      hook.cubicTo(19.5, 9, 21, 12, 21, 14.5);
      hook.cubicTo(21, 17.5, 19, 20, 15, 20);
      hook.lineTo(9, 20);
      p.setPen(Ink(c, 2.4));
      p.setBrush(Qt::NoBrush);
      p.drawPath(hook);
      QPolygonF head;
      head << QPointF(2.5, 9) << QPointF(9, 3.5) << QPointF(9, 14.5);
      p.setPen(Ink(accent, 1));
      p.setBrush(accent);
      p.drawPolygon(head);
      p.restore();
      break;
    }
    case Icon::Speaker: {
      QPolygonF body;
      body << QPointF(3, 9) << QPointF(7, 9) << QPointF(12, 4.5) << QPointF(12, 19.5)
           << QPointF(7, 15) << QPointF(3, 15);
      p.setPen(Ink(c, 1.2));
      p.setBrush(c);
      p.drawPolygon(body);
      p.setBrush(Qt::NoBrush);
      p.setPen(Ink(accent, 1.6));
      // Starting at -50 degrees and sweeping 100 centres both waves on three o'clock. Their boxes
      // are centred at y = 12, the middle of the speaker, and reach x = 19 and 23.
      p.drawArc(QRectF(9, 7, 10, 10), -50 * 16, 100 * 16);
      p.drawArc(QRectF(7, 3.5, 16, 17), -50 * 16, 100 * 16);
      break;
    }
    case Icon::BrushSize:
      p.setPen(Ink(c, 1.4));
      p.setBrush(soft);
      p.drawEllipse(QPointF(7, 15), 3, 3);
      p.drawEllipse(QPointF(15.5, 11), 6.5, 6.5);
      break;
    case Icon::Softness: {
      // The colour is solid out to 4.5 units and fades to nothing at 10, the edge of the circle.
      // The pen is switched off because an outline would bring back a hard edge.
      QRadialGradient g(QPointF(12, 12), 10);
      g.setColorAt(0, c);
      g.setColorAt(0.45, c);
      g.setColorAt(1, QColor(c.red(), c.green(), c.blue(), 0));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawEllipse(QPointF(12, 12), 10, 10);
      break;
    }
  }
  p.restore();
}

// Returns the outline already mapped into the box's coordinates. Width and height scale
// separately, so a box that is not 2.6 times as wide as high stretches the car.
QPainterPath CarBody(const QRectF& box) {
  // Drawn on a 260 by 100 grid: a low coupe facing right.
  QPainterPath b;
  b.moveTo(8, 70);
  b.cubicTo(6, 58, 12, 50, 30, 47);
  b.cubicTo(52, 43, 70, 40, 88, 30);
  b.cubicTo(104, 21, 120, 15, 146, 15);
  b.cubicTo(170, 15, 186, 24, 204, 37);
  b.cubicTo(226, 40, 246, 44, 252, 54);
  b.cubicTo(256, 60, 256, 68, 252, 74);
  b.lineTo(222, 76);
  // From here the path runs back along the underside from right to left. The two pairs of curves
  // cut the wheel arches, from x = 222 to 180 and from 84 to 44; DrawCar places its wheels to
  // match.
  b.cubicTo(220, 58, 196, 52, 186, 62);
  b.cubicTo(181, 67, 180, 72, 180, 77);
  b.lineTo(84, 77);
  b.cubicTo(84, 58, 60, 52, 50, 62);
  b.cubicTo(45, 67, 44, 72, 44, 77);
  b.lineTo(14, 76);
  b.cubicTo(10, 75, 8.5, 73, 8, 70);
  b.closeSubpath();
  QTransform t;
  // Points are scaled first and moved second. With a box of 520 by 200 at (10, 20), the scale is 2
  // and the first point (8, 70) becomes (26, 160).
  t.translate(box.x(), box.y());
  t.scale(box.width() / 260.0, box.height() / 100.0);
  return t.map(b);
}

// Paints from back to front: shadow, body, glass, lines, lamps, wheels. The painter is not scaled
// to the grid as it is for icons, so positions, radii and line widths are multiplied out by hand.
void DrawCar(QPainter& p, const QRectF& box, const QColor& body, const QColor& line,
             const QColor& glass) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double sx = box.width() / 260.0, sy = box.height() / 100.0;
  // Uses the same mapping as CarBody, which keeps the details lined up with the outline. A change
  // to the grid size has to be made in both places.
  auto P = [&](double x, double y) { return QPointF(box.x() + x * sx, box.y() + y * sy); };
  // Shadow on the ground.
  QRadialGradient shadow(P(130, 84), box.width() * 0.55);
  shadow.setColorAt(0, QColor(0, 0, 0, 150));
  shadow.setColorAt(1, QColor(0, 0, 0, 0));
  p.save();
  // Moving the centre to the origin and back keeps it in place while the height shrinks to 0.08.
  // The brush is squashed along with the circle: for a box 260 wide, a radius of 143 becomes a
  // flat patch about 11.4 high on either side of the centre.
  p.translate(P(130, 84));
  p.scale(1, 0.08);
  p.translate(-P(130, 84));
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  p.drawEllipse(P(130, 84), box.width() * 0.55, box.width() * 0.55);
  p.restore();

  const QPainterPath shape = CarBody(box);
  QLinearGradient g(P(0, 15), P(0, 78));
  g.setColorAt(0, body.lighter(150));
  // The close stops at 0.45 and 0.55 make a quick change from plain to dark between about y = 43
  // and 50, which looks like a crease along the side. Below it the paint gets lighter again.
  g.setColorAt(0.45, body);
  g.setColorAt(0.55, body.darker(160));
  g.setColorAt(1, body.darker(120));
  // Lines are at least 1 unit wide so that they don't fade away in small boxes. At 130 wide, sx is
  // 0.5 and the computed 0.6 is raised to 1.
  p.setPen(QPen(line, std::max(1.0, sx * 1.2)));
  p.setBrush(g);
  p.drawPath(shape);
  // Glasshouse.
  QPainterPath win;
  win.moveTo(P(96, 36));
  win.cubicTo(P(108, 26), P(124, 21), P(144, 21));
  win.cubicTo(P(164, 21), P(178, 27), P(192, 38));
  win.lineTo(P(96, 38));
  win.closeSubpath();
  QLinearGradient wg(P(0, 21), P(0, 38));
  wg.setColorAt(0, glass.lighter(140));
  wg.setColorAt(1, glass.darker(150));
  p.setBrush(wg);
  p.setPen(QPen(line, std::max(1.0, sx * 0.8)));
  p.drawPath(win);
  p.drawLine(P(146, 21), P(146, 38));
  // Shoulder line and door.
  p.setPen(QPen(QColor(255, 255, 255, 60), std::max(1.0, sx * 0.8)));
  p.drawLine(P(30, 52), P(240, 50));
  p.setPen(QPen(line, std::max(1.0, sx * 0.6)));
  p.drawLine(P(100, 40), P(102, 72));
  p.drawLine(P(168, 40), P(166, 72));
  // Lamps.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xff, 0xe6, 0xb0));
  p.drawEllipse(P(243, 53), 6 * sx, 2.8 * sy);
  p.setBrush(QColor(0xd0, 0x30, 0x20));
  p.drawRoundedRect(QRectF(P(8, 54), P(16, 60)), sx, sx);
  // Wheels.
  for (double cx : {64.0, 202.0}) {
    const QPointF c = P(cx, 74);
    // The radius uses the horizontal scale for both directions, so the wheels stay round even when
    // the body is stretched.
    const double r = 17 * sx;
    p.setBrush(QColor(0x0a, 0x0b, 0x0d));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, r, r);
    // The rim takes 0.78 of the radius and leaves a dark band of tyre around it. Wheel changes the
    // brush, so the loop sets the tyre colour again for the second wheel.
    Wheel(p, c, r * 0.78, QColor(0xc8, 0xcc, 0xd2), theme::kAccent);
  }
  p.restore();
}

}  // namespace artgen
