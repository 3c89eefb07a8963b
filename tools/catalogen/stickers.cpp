// Vinyl stickers: flat cut-film designs with crisp edges. Team and tuning marks are invented.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <cmath>
#include <random>

#include "catalogen.h"

namespace catalogen {
namespace {

// Draws thirteen flat sticker designs as vector shapes and returns them as named images.
// DrawStickers calls one function per design, and each builds its own Canvas, lays down filled
// paths from back to front, and ends with Done, which closes the painter and packs the image with
// a name and a size. Shapes are placed through P, which puts the origin at the middle of the
// square image. Outlined, Text, Mirrored and Spike return paths and paint nothing, so designs can
// merge, clip or outline their results before filling them. No state passes from one design to the
// next.
constexpr double kC = kBig / 2.0;

// Offsets are in pixels from the image centre with y growing downwards, so P(0, -18) lies 18
// pixels above the middle.
QPointF P(double x, double y) { return QPointF(kC + x, kC + y); }

struct Canvas {
  // The image is declared before the painter, so it is destroyed after it; the painter keeps a
  // pointer to it from begin() onwards. Premultiplied alpha is the format QPainter blends
  // efficiently.
  QImage img{kBig, kBig, QImage::Format_ARGB32_Premultiplied};
  QPainter p;
  Canvas() {
    img.fill(Qt::transparent);
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
  }
  // Ends painting before the pixels are read, so nothing can be drawn on this canvas afterwards.
  // The conversion returns to straight alpha, and `part` is only handed on: no cropping happens
  // here.
  Design Done(const QString& name, QSize part) {
    p.end();
    return {name, img.convertToFormat(QImage::Format_ARGB32), part};
  }
};

// The stroke straddles the path, so only half of `width` shows outside it: 14 gives a 7 pixel rim.
// Uniting it with the path fills the interior too, which is why callers paint the outline first
// and the original shape over it.
QPainterPath Outlined(const QPainterPath& path, double width) {
  QPainterPathStroker s;
  s.setWidth(width);
  s.setJoinStyle(Qt::RoundJoin);
  s.setCapStyle(Qt::RoundCap);
  return s.createStroke(path).united(path).simplified();
}

// Centres the bounding box of the glyph outlines, not the font's line box, on `centre`, so the
// text sits in the middle whatever its ascenders. `stretch` changes the width only.
QPainterPath Text(const QString& text, const QFont& font, QPointF centre, double stretch = 1.0) {
  QPainterPath t;
  t.addText(0, 0, font, text);
  const QRectF b = t.boundingRect();
  // Transform calls apply to points in reverse order: the box centre moves to the origin, is
  // scaled there, and then travels to `centre`. Scaling last would shift the text as well as
  // stretch it.
  QTransform m;
  m.translate(centre.x(), centre.y());
  m.scale(stretch, 1);
  m.translate(-b.center().x(), -b.center().y());
  return m.map(t);
}

// Reflects about the vertical centre line, so P(60, y) lands on P(-60, y), and merges both halves.
// Union treats paths as areas, so the input must be a filled shape rather than an open line.
QPainterPath Mirrored(const QPainterPath& right) {
  QTransform m;
  m.translate(kC, 0);
  m.scale(-1, 1);
  m.translate(-kC, 0);
  return right.united(m.map(right));
}

// A tapering curved spike from a base of width w at `a` to the point `tip`, bending by `bend`.
QPainterPath Spike(QPointF a, QPointF tip, double w, double bend) {
  const QPointF d = tip - a;
  const double len = std::hypot(d.x(), d.y());
  // Unit normal to the spike's axis. `a` and `tip` must differ, or the division by `len` yields no
  // usable direction. For a spike pointing right the normal points down the screen, so a negative
  // bend bows it upwards.
  const QPointF n(-d.y() / len, d.x() / len);
  const QPointF mid = a + d * 0.55 + n * bend;
  QPainterPath s(a + n * (w / 2));
  // Both sides use control points offset from the same bent midpoint, half as far out as the base
  // corners, so the width shrinks steadily to nothing at the tip.
  s.quadTo(mid + n * (w * 0.25), tip);
  s.quadTo(mid - n * (w * 0.25), a - n * (w / 2));
  s.closeSubpath();
  return s;
}

Design Flames() {
  Canvas c;
  QPainterPath f;
  f.addRoundedRect(QRectF(P(-250, -55), P(-120, 60)), 50, 50);
  struct Lick { double y0, x1, y1, w, bend; };
  const Lick licks[] = {{-40, 120, -95, 50, -30}, {-12, 245, -40, 58, -28},
                        {15, 175, 25, 52, -24},   {40, 235, 70, 46, -20},
                        {50, 90, 95, 34, -18},    {-50, 20, -120, 36, -20}};
  // The licks start at x = -160, inside the rounded body that ends at -120, so the union gives one
  // silhouette without inner seams.
  for (const Lick& l : licks) f = f.united(Spike(P(-160, l.y0), P(l.x1, l.y1), l.w, l.bend));
  f = f.simplified();
  QLinearGradient g(P(-250, 0), P(240, 0));
  g.setColorAt(0, QColor(0xff, 0xee, 0x58));
  g.setColorAt(0.35, QColor(0xff, 0xa8, 0x1c));
  g.setColorAt(0.75, QColor(0xe8, 0x3a, 0x10));
  g.setColorAt(1, QColor(0xb8, 0x10, 0x10));
  c.p.fillPath(Outlined(f, 14), QColor(0x5a, 0x06, 0x06));
  c.p.fillPath(f, g);
  c.p.setPen(QPen(QColor(0xff, 0xf4, 0xa0, 200), 2.5));
  // Shrinks the flame towards its left edge at mid height to make an inner highlight line. The
  // point x = -250 stays put, while x = 240 moves to -250 + 490 * 0.93, about 206.
  QTransform in;
  in.translate(P(-250, 0).x(), kC);
  in.scale(0.93, 0.86);
  in.translate(-P(-250, 0).x(), -kC);
  c.p.drawPath(in.map(f));
  return c.Done("naklejka01", {512, 280});
}

Design RacingStripes() {
  Canvas c;
  const QColor white(0xf4, 0xf5, 0xf7), blue(0x1c, 0x4f, 0xb5);
  c.p.fillRect(QRectF(P(-256, -72), P(256, -20)), white);
  c.p.fillRect(QRectF(P(-256, 20), P(256, 72)), white);
  for (double y : {-86.0, -10.0, 6.0, 82.0}) c.p.fillRect(QRectF(P(-256, y), P(256, y + 4)), blue);
  return c.Done("naklejka02", {512, 190});
}

Design CheckeredFlag() {
  Canvas c;
  const int cols = 9, rows = 6;
  const double w = 400, h = 250;
  auto at = [&](double u, double v) {  // u, v in 0..1 over the cloth
    // The factor `u` keeps the wave at zero beside the pole and lets it grow towards the free end.
    // The height offset depends on `u` alone, so vertical cell edges stay straight and only the
    // horizontal ones need sampling.
    const double wave = 18 * std::sin(u * 2.6 * M_PI + 0.4) * u;
    return P(-w / 2 + 20 + u * w, -h / 2 + v * h + wave - 20 * u);
  };
  // pole
  c.p.setPen(Qt::NoPen);
  QLinearGradient pole(P(-206, 0), P(-190, 0));
  pole.setColorAt(0, QColor(0x50, 0x50, 0x55));
  pole.setColorAt(0.5, QColor(0xd8, 0xd8, 0xdc));
  pole.setColorAt(1, QColor(0x40, 0x40, 0x44));
  c.p.fillRect(QRectF(P(-200, -140), P(-186, 190)), pole);
  c.p.setBrush(QColor(0xd8, 0xb0, 0x30));
  c.p.drawEllipse(P(-193, -146), 13, 13);
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      const double u0 = double(i) / cols, u1 = double(i + 1) / cols;
      const double v0 = double(j) / rows, v1 = double(j + 1) / rows;
      QPolygonF q;
      const int steps = 6;
      // Walks the top edge left to right, then the bottom edge right to left, so the 14 points
      // form a simple outline instead of a crossed one.
      for (int k = 0; k <= steps; ++k) q << at(u0 + (u1 - u0) * k / steps, v0);
      for (int k = 0; k <= steps; ++k) q << at(u1 - (u1 - u0) * k / steps, v1);
      // the cloth's folds darken the squares that face away from the light
      const double slope = std::cos(((u0 + u1) / 2) * 2.6 * M_PI + 0.4);
      const int shade = int(28 * slope);
      const bool dark = (i + j) % 2 == 1;
      const int base = dark ? 0x16 : 0xee;
      // Shading can leave the byte range: a light square in column 6 reaches 238 + 27 = 265 and is
      // held at 255, and a dark one in column 3 reaches 22 - 25 = -3 and is held at 0.
      const int v = std::clamp(base + shade, 0, 255);
      c.p.setBrush(QColor(v, v, v));
      c.p.drawPolygon(q);
    }
  }
  return c.Done("naklejka03", {440, 360});
}

Design Pinstripe() {
  Canvas c;
  QPainterPath r;
  r.moveTo(P(6, 0));
  r.cubicTo(P(60, -70), P(150, -60), P(170, -10));
  r.cubicTo(P(185, 30), P(140, 50), P(120, 20));
  r.moveTo(P(6, 0));
  r.cubicTo(P(70, 40), P(170, 70), P(235, 10));
  r.moveTo(P(20, -10));
  r.cubicTo(P(30, -70), P(90, -110), P(130, -95));
  r.cubicTo(P(160, -85), P(150, -55), P(128, -62));
  r.moveTo(P(30, 20));
  r.cubicTo(P(60, 80), P(110, 100), P(150, 85));
  QPainterPath lines = Mirrored(QPainterPathStroker().createStroke(r));
  QPainterPathStroker s;
  s.setWidth(7);
  s.setCapStyle(Qt::RoundCap);
  // The open curves become solid outlines before any union, because path unions work on areas and
  // would otherwise treat each curve as closed by a straight line between its ends.
  QPainterPath stroke = s.createStroke(r);
  QTransform m;
  m.translate(kC, 0);
  m.scale(-1, 1);
  m.translate(-kC, 0);
  stroke = stroke.united(m.map(stroke));
  // Covers the middle, where the mirrored strokes begin 6 pixels either side of the axis, and ties
  // them together.
  QPainterPath diamond;
  diamond.moveTo(P(0, -18));
  diamond.lineTo(P(14, 0));
  diamond.lineTo(P(0, 18));
  diamond.lineTo(P(-14, 0));
  diamond.closeSubpath();
  stroke = stroke.united(diamond).simplified();
  c.p.fillPath(Outlined(stroke, 5), QColor(0x10, 0x18, 0x40));
  c.p.fillPath(stroke, QColor(0x6c, 0xc8, 0xf4));
  (void)lines;
  return c.Done("naklejka04", {500, 240});
}

Design Tribal() {
  Canvas c;
  QPainterPath half;
  half.addEllipse(P(0, 0), 34, 34);
  half = half.united(Spike(P(10, -10), P(240, -40), 46, -35));
  half = half.united(Spike(P(10, 10), P(200, 70), 40, 30));
  half = half.united(Spike(P(80, -25), P(150, -110), 26, -20));
  half = half.united(Spike(P(120, 25), P(165, 115), 20, 18));
  half = half.united(Spike(P(30, -20), P(40, -120), 28, 20));
  half = half.united(Spike(P(30, 20), P(60, 110), 22, -15));
  QPainterPath t = Mirrored(half).simplified();
  QPainterPath eye;
  eye.addEllipse(P(0, 0), 12, 12);
  // Cut out after mirroring and merging, so the hole goes through the whole hub and stays
  // transparent instead of being painted in a background colour.
  t = t.subtracted(eye);
  c.p.fillPath(t, QColor(0x0c, 0x0c, 0x0e));
  return c.Done("naklejka05", {512, 260});
}

// Stacks discs of radius 200, 184 and 168, which leaves two rings 16 pixels wide around the pale
// centre. The name is a parameter so that other numbers and ring colours can reuse the drawing.
Design Roundel(const QString& name, const QString& number, const QColor& ring) {
  Canvas c;
  c.p.setPen(Qt::NoPen);
  c.p.setBrush(ring);
  c.p.drawEllipse(P(0, 0), 200, 200);
  c.p.setBrush(QColor(0x0a, 0x0a, 0x0c));
  c.p.drawEllipse(P(0, 0), 184, 184);
  c.p.setBrush(QColor(0xf7, 0xf7, 0xf5));
  c.p.drawEllipse(P(0, 0), 168, 168);
  c.p.fillPath(Text(number, Font(230, true, true), P(0, 4), 0.95), QColor(0x0a, 0x0a, 0x0c));
  return c.Done(name, {420, 420});
}

Design RallyPlate() {
  Canvas c;
  c.p.setPen(Qt::NoPen);
  c.p.setBrush(QColor(0x0c, 0x0c, 0x0e));
  c.p.drawRoundedRect(QRectF(P(-200, -150), P(200, 150)), 48, 48);
  c.p.setBrush(QColor(0xff, 0xcc, 0x1a));
  c.p.drawRoundedRect(QRectF(P(-188, -138), P(188, 138)), 38, 38);
  c.p.setBrush(QColor(0x0c, 0x0c, 0x0e));
  // The bar ends at y = 92, above the start of the inner plate's rounded corners at 138 - 38 =
  // 100, so its square ends follow straight sides. The small text is centred in the strip below
  // it, from 92 to 138.
  c.p.drawRect(QRectF(P(-188, 80), P(188, 92)));
  c.p.fillPath(Text("08", Font(200, true, true, true), P(0, -22)), QColor(0x0c, 0x0c, 0x0e));
  c.p.fillPath(Text("RAJD  \u00b7  OS 4", Font(34, true), P(0, 114)), QColor(0x0c, 0x0c, 0x0e));
  return c.Done("naklejka07", {420, 320});
}

Design Splash() {
  Canvas c;
  // The fixed seed makes the splash repeatable. Every later shape depends on how many numbers were
  // drawn before it, so adding or removing a call to `unit` changes the rest of the design.
  std::mt19937 rng(20240611u);
  // Keeps 24 bits and divides by 2 to the 24th, giving values from 0 up to but not including 1.
  auto unit = [&rng] { return double(rng() & 0xffffff) / double(0x1000000); };
  QPainterPath s;
  QPolygonF blob;
  const int n = 48;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    // The radius lies between 110 and 135, and every sixth point may reach up to 60 further to
    // form a bulge.
    const double r = 110 + 25 * unit() + (i % 6 == 0 ? 60 * unit() : 0);
    blob << P(r * std::cos(a), r * std::sin(a) * 0.85);
  }
  QPainterPath body;
  body.moveTo((blob[n - 1] + blob[0]) / 2);
  // The random points serve as control points and the curve passes through the midpoints between
  // neighbours, so adjoining pieces share a tangent and no corners appear. The modulo wraps the
  // last piece back to the starting midpoint.
  for (int i = 0; i < n; ++i) body.quadTo(blob[i], (blob[i] + blob[(i + 1) % n]) / 2);
  body.closeSubpath();
  s = body;
  for (int i = 0; i < 16; ++i) {
    const double a = 2 * M_PI * unit();
    const double r = 170 + 70 * unit();
    const double d = 6 + 20 * unit();
    QPainterPath drop;
    drop.addEllipse(P(r * std::cos(a), r * std::sin(a) * 0.8), d, d);
    s = s.united(drop);
    // Six of the sixteen drops get a straight thread that starts at 55% of their distance and
    // narrows towards the drop's centre, as if just flung from the body.
    if (i % 3 == 0) s = s.united(Spike(P(r * 0.55 * std::cos(a), r * 0.55 * std::sin(a) * 0.8),
                                       P(r * std::cos(a), r * std::sin(a) * 0.8), d * 1.2, 0));
  }
  s = s.simplified();
  c.p.fillPath(s, QColor(0x7c, 0xd6, 0x1e));
  c.p.save();
  c.p.setClipPath(s);
  // The lighter copy is shifted up and left, leaving a darker edge at the lower right. The clip
  // keeps it from spilling outside the silhouette.
  c.p.fillPath(body.translated(-10, -12), QColor(0x9a, 0xe8, 0x44));
  c.p.restore();
  return c.Done("naklejka08", {512, 440});
}

Design TeamMark() {
  Canvas c;
  // a shield with a comet and the invented team's name
  QPainterPath shield;
  shield.moveTo(P(-150, -170));
  shield.lineTo(P(150, -170));
  shield.cubicTo(P(160, 0), P(120, 120), P(0, 190));
  shield.cubicTo(P(-120, 120), P(-160, 0), P(-150, -170));
  shield.closeSubpath();
  c.p.fillPath(shield, QColor(0xf2, 0xf2, 0xf0));
  // Scales about the image centre, not the shield's own, so the pale border is slightly uneven: 17
  // pixels at the top (170 to 153) and 19 at the bottom point (190 to 171).
  QTransform in;
  in.translate(kC, kC);
  in.scale(0.9, 0.9);
  in.translate(-kC, -kC);
  const QPainterPath inner = in.map(shield);
  QLinearGradient g(P(0, -160), P(0, 170));
  g.setColorAt(0, QColor(0x14, 0x2a, 0x6e));
  g.setColorAt(1, QColor(0x08, 0x12, 0x36));
  c.p.fillPath(inner, g);
  c.p.save();
  c.p.setClipPath(inner);
  // Three tails converge on (40, -70), beneath the comet's head. They get narrower and fainter,
  // from width 26 and alpha 230 to width 14 and alpha 150, and the clip trims the first one's
  // base, which starts outside the inner shield.
  for (int i = 0; i < 3; ++i)
    c.p.fillPath(Spike(P(-150 + i * 18, -10 + i * 26), P(40, -70), 26 - i * 6, -8),
                 QColor(0xff, 0x9a, 0x1a, 230 - i * 40));
  c.p.setBrush(QColor(0xff, 0xd8, 0x50));
  c.p.setPen(Qt::NoPen);
  c.p.drawEllipse(P(45, -72), 30, 30);
  c.p.restore();
  c.p.fillPath(Text("KOMETA", Font(62, true, true), P(0, 40)), QColor(0xf2, 0xf2, 0xf0));
  c.p.fillPath(Text("RACING TEAM", Font(26, true), P(0, 92)), QColor(0xff, 0xb0, 0x30));
  return c.Done("naklejka09", {340, 400});
}

Design TuningMark() {
  Canvas c;
  // invented tuning mark: a lightning bolt through the word
  QPainterPath bolt;
  bolt.moveTo(P(-30, -150));
  bolt.lineTo(P(40, -150));
  bolt.lineTo(P(5, -40));
  bolt.lineTo(P(60, -40));
  bolt.lineTo(P(-45, 150));
  bolt.lineTo(P(-10, 10));
  bolt.lineTo(P(-65, 10));
  bolt.closeSubpath();
  const QPainterPath word = Text("ISKRA", Font(120, true, true, true), P(0, -10), 1.05);
  const QPainterPath sub = Text("T U N I N G", Font(38, true), P(0, 92));
  // the bolt lies behind the word and shows above and below it
  c.p.fillPath(Outlined(bolt, 12), QColor(0x0a, 0x0a, 0x0c));
  QLinearGradient g(P(0, -150), P(0, 150));
  g.setColorAt(0, QColor(0xff, 0xf0, 0x60));
  g.setColorAt(1, QColor(0xff, 0xa0, 0x10));
  c.p.fillPath(bolt, g);
  // Word and subtitle share one dark backing that is painted over the bolt. It includes the letter
  // interiors, so the coloured fills must come after it.
  c.p.fillPath(Outlined(word.united(sub), 14), QColor(0x0a, 0x0a, 0x0c));
  c.p.fillPath(word, QColor(0xf4, 0xf4, 0xf4));
  c.p.fillPath(sub, QColor(0xff, 0xc0, 0x30));
  return c.Done("naklejka10", {500, 330});
}

Design FadeStripes() {
  Canvas c;
  // a side stripe that breaks up into ever smaller squares
  const QColor red(0xd8, 0x1e, 0x24);
  c.p.fillRect(QRectF(P(-256, -40), P(-40, 40)), red);
  double x = -36;
  double size = 34;
  int k = 0;
  // The width limit ends the loop with the present numbers: after 13 columns x is about 250.7
  // while the size is still about 4.8. The size test stops the pattern if the squares shrink
  // faster.
  while (x < 250 && size > 3) {
    for (int row = 0; row < 2; ++row) {
      // The upper squares hang from -40 and the lower ones stand on 40, so the stripe keeps its
      // outer edges and the gap opens in the middle.
      const double y = row == 0 ? -40 : 40 - size;
      // Both rows are filled while squares exceed 24, which covers sizes 34, 29.2 and 25.2. From
      // the fourth column on, only one row is filled, alternating bottom and top.
      if ((k + row) % 2 == 0 || size > 24) c.p.fillRect(QRectF(P(x, y), QSizeF(size, size)), red);
    }
    x += size + 6;
    size *= 0.86;
    ++k;
  }
  c.p.fillRect(QRectF(P(-256, 52), P(120, 60)), red);
  return c.Done("naklejka11", {512, 140});
}

Design Stars() {
  Canvas c;
  auto star = [](QPointF centre, double r, double turn) {
    QPainterPath s;
    for (int i = 0; i < 10; ++i) {
      // Ten corners at 36 degree steps alternate between the outer and inner radius. Subtracting a
      // quarter turn points the first one up, and `turn` then tilts the star in radians.
      const double a = turn - M_PI / 2 + i * M_PI / 5;
      const double rr = i % 2 == 0 ? r : r * 0.42;
      const QPointF q = centre + QPointF(rr * std::cos(a), rr * std::sin(a));
      if (i == 0) s.moveTo(q); else s.lineTo(q);
    }
    s.closeSubpath();
    return s;
  };
  QPainterPath all;
  struct S { double x, y, r, turn; };
  const S stars[] = {{-120, 10, 110, 0.1}, {40, -60, 70, -0.15}, {130, 20, 52, 0.2},
                     {205, -40, 36, -0.1}, {40, 80, 34, 0.3}};
  for (const S& s : stars) all = all.united(star(P(s.x, s.y), s.r, s.turn));
  c.p.fillPath(Outlined(all, 14), QColor(0x0c, 0x0c, 0x0e));
  c.p.fillPath(all, QColor(0xf4, 0xf4, 0xf4));
  // a second cut line inside each star, as two-layer vinyl does
  QPainterPathStroker s;
  s.setWidth(6);
  // The 6 pixel stroke straddles the edge; intersecting it with the stars keeps just the inner 3
  // pixels, so the red does not cover the black rim outside.
  c.p.fillPath(s.createStroke(all).intersected(all), QColor(0xe0, 0x22, 0x2a));
  return c.Done("naklejka12", {512, 260});
}

Design ClawMarks() {
  Canvas c;
  QPainterPath m;
  for (int i = 0; i < 3; ++i) {
    const double off = (i - 1) * 70;
    QPainterPath slash;
    slash.moveTo(P(-170 + off, -160));
    // Two curves between the same end points, bulging by different amounts, enclose a thin blade
    // that is pointed at both ends.
    slash.cubicTo(P(-60 + off, -60), P(-10 + off, 30), P(100 + off, 170));
    slash.cubicTo(P(20 + off, 40), P(-70 + off, -40), P(-170 + off, -160));
    m = m.united(Outlined(slash, 2));
    // torn ragged edge
    for (int k = 0; k < 5; ++k)
      m = m.united(Spike(P(-90 + off + k * 30, -65 + k * 42), P(-60 + off + k * 30, -85 + k * 42),
                         9, 0));
  }
  // Blades and barbs are merged into one path and filled once, so overlaps leave no antialiased
  // seams.
  c.p.fillPath(m.simplified(), QColor(0x0c, 0x0c, 0x0e));
  return c.Done("naklejka13", {470, 360});
}

}  // namespace

// Designs are returned in the order of their numbered names, so a new one belongs at the matching
// position. Roundel is the one drawing here that receives its name from this list.
std::vector<Design> DrawStickers() {
  std::vector<Design> out;
  out.push_back(Flames());
  out.push_back(RacingStripes());
  out.push_back(CheckeredFlag());
  out.push_back(Pinstripe());
  out.push_back(Tribal());
  out.push_back(Roundel("naklejka06", "27", QColor(0xd8, 0x1e, 0x24)));
  out.push_back(RallyPlate());
  out.push_back(Splash());
  out.push_back(TeamMark());
  out.push_back(TuningMark());
  out.push_back(FadeStripes());
  out.push_back(Stars());
  out.push_back(ClawMarks());
  return out;
}

}  // namespace catalogen
