// The three picker windows: backgrounds with wells where their controls sit, their OK and
// CANCEL skins (cut from the backgrounds), and the small markers.

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "icons.h"
#include "kit.h"
#include "scenes.h"

namespace artgen {

namespace {

using namespace theme;

// A borderless window's face: brushed graphite with a rim and a warm line along the top.
QImage WindowFace(int w, int h, const QString& seed) {
  // The seed is the name of the finished picture, so a window gets the same streaks on each run.
  QImage img = NewRgb(w, h);
  QPainter p;
  BeginPainter(p, img);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(0x2b, 0x2f, 0x36));
  g.setColorAt(1, QColor(0x1b, 0x1e, 0x23));
  p.fillRect(img.rect(), g);
  // The streaks write straight into the scan lines, so the painter is closed first. It is reopened
  // for the rim and the warm line, which therefore stay free of streaks.
  p.end();
  Rng rng(seed);
  AddBrushedStreaks(img, img.rect(), 2, rng);
  BeginPainter(p, img);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 0, 0), 1));
  // The half-pixel offset centres the 1-pixel pen on the outermost pixels; the lighter frame after
  // it fills the next ring in.
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  p.setPen(QPen(QColor(255, 255, 255, 30), 1));
  p.drawRect(QRectF(1.5, 1.5, w - 3, h - 3));
  QLinearGradient warm(0, 0, w, 0);
  warm.setColorAt(0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 40));
  warm.setColorAt(0.5, kAccent);
  warm.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 40));
  // Lies on pixel row 1, over the top side of the light frame, and is strongest in the middle.
  p.fillRect(QRectF(1, 1, w - 2, 1), warm);
  p.end();
  return img;
}

// A window's title, shrunk where a language's words are longer than the box.
void Title(QImage& img, const QRectF& box, const QString& text) {
  QPainter p;
  BeginPainter(p, img);
  // Tries 11 pixels and steps down by halves to 7. A text still too wide at 7 is drawn at that
  // size anyway.
  double px = 11;
  while (px > 7 && QFontMetricsF(Font(px, true, true)).horizontalAdvance(text) > box.width())
    px -= 0.5;
  p.setFont(Font(px, true, true));
  p.setPen(QColor(0, 0, 0, 150));
  p.drawText(box.translated(0, 1), Qt::AlignCenter, text);
  p.setPen(kTextDim);
  p.drawText(box, Qt::AlignCenter, text);
  p.end();
}

// Opens its own painter, and Qt allows one active painter per image, so the caller must have ended
// its own before this call.
void DrawWell(QImage& img, const QRectF& r, double radius, const QColor& fill = kDeep) {
  QPainter p;
  BeginPainter(p, img);
  Well(p, r, radius, fill);
  p.end();
}

// OK (a tick) and CANCEL (a cross and the word for cancel) cut from the picker's face; ON is the idle
// look, HOVER lights up.
QImage PickerButton(const QImage& face, const QRect& at, bool ok, bool hover) {
  // Copying the face keeps its shading around the plate, so the button shows no seam when laid
  // over the window at the same place.
  QImage img = face.copy(at).convertToFormat(QImage::Format_RGB32);
  QPainter p;
  BeginPainter(p, img);
  // The margin leaves room for the plate's shadow and part of the hover glow; the image edge cuts
  // off the rest.
  const QRectF r(2.5, 2.5, at.width() - 5, at.height() - 5);
  RaisedPlate(p, r, 5, hover ? kRaisedHi : kRaised, kPanel);
  if (hover) Glow(p, r, 5, ok ? kAccent : kDanger, 120);
  const QColor ink = hover ? (ok ? kAccentHi : QColor(0xff, 0x9a, 0x8a)) : kText;
  // The icon keeps 3 pixels clear above and below, up to a side of 18. A 25-pixel button has a
  // plate 20 high and gets 14; a 35-pixel one would get 24 and is held at 18.
  const double side = std::min(r.height() - 6, 18.0);
  if (ok) {
    DrawIcon(p, Icon::Check,
             QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), ink, ink);
  } else {
    const double small = side * 0.7;
    DrawIcon(p, Icon::Cross, QRectF(r.left() + 5, r.center().y() - small / 2, small, small), ink,
             ink);
    // The word takes the space right of the cross and ends 2 pixels inside the plate. In a
    // 68-pixel button the cross is 9.8 wide, so the label runs from 17.3 to 63.5 and the plate
    // ends at 65.5. Label shrinks longer words to fit.
    Label(p, QRectF(r.left() + 5 + small, r.top(), r.width() - small - 7, r.height()), Word("ETYKIETA_ANULUJ"), 12,
          true, ink, true, true);
  }
  p.end();
  return img;
}

// Both rectangles are in face coordinates. The face must be fully drawn before this call, since
// the buttons are copies of its pixels and later drawing would not reach them.
void AddButtons(std::vector<Picture>& out, const QImage& face, const QString& prefix,
                const QRect& okAt, const QRect& cancelAt) {
  for (bool hover : {true, false}) {
    const QString state = hover ? "HOVER" : "ON";
    out.push_back(
        {QString("RES_%1_OK_%2").arg(prefix, state), PickerButton(face, okAt, true, hover), false});
    out.push_back({QString("RES_%1_CANCEL_%2").arg(prefix, state),
                   PickerButton(face, cancelAt, false, hover), false});
  }
}

QImage HueBar() {
  // Hue 360 - 1.5 * row degrees: red at the top, through magenta, blue, cyan, green and
  // yellow back to red at the last row; every column the same.
  QImage img(36, 242, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y) {
    // Wrapping keeps the hue from 0 to below 360. Row 0 starts at 360 and becomes 0, row 80 gives
    // 240, row 240 gives 0, and row 241 gives -1.5, which becomes 358.5.
    double h = 360.0 - 1.5 * y;
    while (h < 0) h += 360.0;
    while (h >= 360.0) h -= 360.0;
    const QColor c = QColor::fromHsvF(float(h / 360.0), 1.0f, 1.0f).toRgb();
    const QRgb rgb = qRgb(c.red(), c.green(), c.blue());
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) line[x] = rgb;
  }
  return img;
}

QImage HueMarker() {
  QImage img = NewArgb(12, 10);
  QPainter p;
  BeginPainter(p, img);
  QPolygonF arrow;
  // The tip points left; the half-pixel insets keep most of the outline inside the 12 by 10 image.
  arrow << QPointF(0.5, 5) << QPointF(11.5, 0.5) << QPointF(11.5, 9.5);
  p.setPen(QPen(QColor(0, 0, 0, 220), 1));
  p.setBrush(QColor(0xfa, 0xfa, 0xfa));
  p.drawPolygon(arrow);
  p.end();
  return img;
}

QImage SquareMarker() {
  // A white cross with a dark rim; the centre pixel stays transparent so the chosen colour
  // shows through.
  QImage img(11, 11, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  const QRgb white = qRgba(255, 255, 255, 255), rim = qRgba(0, 0, 0, 170);
  for (int i = 0; i < 11; ++i) {
    // Skips the middle three positions, so the rim lines stop short of the centre and do not cross
    // the white arms.
    if (i >= 4 && i <= 6) continue;
    for (int off : {4, 6}) {
      img.setPixel(i, off, rim);
      img.setPixel(off, i, rim);
    }
  }
  // Adds the four diagonal neighbours of the centre, closing the rim around it.
  for (int a : {4, 6})
    for (int b : {4, 6}) img.setPixel(a, b, rim);
  for (int i = 0; i < 11; ++i) {
    // The arms reach right up to the centre, so pixel 5,5 is the only one left clear in the
    // middle.
    if (i == 5) continue;
    img.setPixel(i, 5, white);
    img.setPixel(5, i, white);
  }
  return img;
}

QImage Selection() {
  QImage img = NewArgb(97, 97);
  QPainter p;
  BeginPainter(p, img);
  const QPointF c(48.5, 48.5);
  QRadialGradient glow(c, 47.5);
  // The glow starts at 0.8 of 47.5, a radius of 38, so everything inside that stays transparent
  // and the element under the ring remains visible.
  glow.setColorAt(0.8, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
  glow.setColorAt(0.95, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 70));
  glow.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(c, 47.5, 47.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0xf5, 0x8a, 0x1e), 3));
  // A 3-pixel pen at radius 46 covers 44.5 to 47.5, which leaves one pixel to the edge of the
  // 97-pixel image.
  p.drawEllipse(c, 46, 46);
  p.setPen(QPen(QColor(255, 220, 160, 140), 1));
  p.drawEllipse(c, 44, 44);
  p.end();
  return img;
}

QImage Thumb() {
  QImage img = NewArgb(12, 21);
  QPainter p;
  BeginPainter(p, img);
  QLinearGradient g(0, 0, 12, 0);
  g.setColorAt(0, kAccentHi);
  g.setColorAt(1, kAccentDark);
  p.setPen(QPen(QColor(0, 0, 0, 200), 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, 11, 20), 4, 4);
  p.setPen(QPen(QColor(0, 0, 0, 110), 1));
  // Three grip lines around the middle height of 10.5; the half-pixel positions keep each one on a
  // single pixel row.
  for (double y : {7.5, 10.5, 13.5}) p.drawLine(QPointF(3, y), QPointF(9, y));
  p.end();
  return img;
}

void Arrow(QImage& img, QPointF centre, bool up) {
  QPainter p;
  BeginPainter(p, img);
  QPolygonF t;
  // The sign flips the triangle about its centre. Pointing up at height 8.5, the tip is at 5 and
  // the base at 11.5; pointing down at 202.5, they are at 206 and 199.5.
  const double d = up ? -1 : 1;
  t << centre + QPointF(0, 3.5 * d) << centre + QPointF(-5, -3 * d) << centre + QPointF(5, -3 * d);
  p.setPen(QPen(QColor(0, 0, 0, 180), 1));
  p.setBrush(kAccent);
  p.drawPolygon(t);
  p.end();
}

}  // namespace

// Appends to `out` and needs SetWords to have been called, because a missing word ends the run.
// Each window follows the same order: face, wells and texts, then the background is stored, then
// the buttons are cut from it.
void AddPickerArt(std::vector<Picture>& out) {
  // Colour chooser, 300 by 300: square 8,8 241x240; bar 257,7 36x242; swatch 191,256 102x37.
  QImage color = WindowFace(300, 300, "RES_COLOR_BACK");
  // Wells start 2.5 pixels outside their control, so the rim stays visible: the square at 8 gets a
  // well from 5.5.
  DrawWell(color, QRectF(5.5, 5.5, 246, 245), 4);
  DrawWell(color, QRectF(254.5, 4.5, 42, 248), 4);
  DrawWell(color, QRectF(188.5, 253.5, 108, 43), 5);
  // The title fits between the CANCEL button, which ends at 99, and the swatch's well, which
  // starts at 188.5.
  Title(color, QRectF(100, 256, 86, 37), Word("ETYKIETA_WYBIERZ_KOLOR"));
  out.push_back({"RES_COLOR_BACK", color, false});
  out.push_back({"RES_COLOR_HUE", HueBar(), false});
  out.push_back({"RES_PICK_COLOR1", HueMarker(), true});
  out.push_back({"RES_PICK_COLOR2", SquareMarker(), true});
  AddButtons(out, color, "COLOR", QRect(0, 262, 31, 25), QRect(31, 262, 68, 25));

  // Element chooser, 320 by 240: six 96x96 cells, a track with arrows, the number box.
  QImage felgi = WindowFace(320, 240, "RES_FELGI_BACK");
  DrawWell(felgi, QRectF(5.5, 5.5, 293, 205), 5, QColor(0x14, 0x16, 0x19));
  {
    QPainter p;
    BeginPainter(p, felgi);
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 3; ++col) {
        // Cells repeat every 96 pixels across and every 100 down, each inset by 1.5. The last one
        // starts at 201.5, 109.5 and ends at 294.5, 202.5, inside the well.
        const QRectF cell(8 + col * 96 + 1.5, 8 + row * 100 + 1.5, 93, 93);
        QRadialGradient g(cell.center(), 60);
        g.setColorAt(0, QColor(0x2c, 0x30, 0x37));
        g.setColorAt(1, QColor(0x1a, 0x1c, 0x20));
        p.setPen(QPen(QColor(255, 255, 255, 18), 1));
        p.setBrush(g);
        p.drawRoundedRect(cell, 4, 4);
      }
    // Ended here because DrawWell and Arrow open painters of their own on the same image.
    p.end();
  }
  DrawWell(felgi, QRectF(300.5, 15.5, 15, 181), 5);
  // The arrows sit just beyond the ends of the track, which runs from 15.5 to 196.5.
  Arrow(felgi, QPointF(308, 8.5), true);
  Arrow(felgi, QPointF(308, 202.5), false);
  DrawWell(felgi, QRectF(245.5, 215.5, 55, 21), 4, QColor(0x1d, 0x14, 0x0a));
  Title(felgi, QRectF(104, 213, 138, 26), Word("ETYKIETA_WYBIERZ_ELEMENT"));
  out.push_back({"RES_FELGI_BACK", felgi, false});
  out.push_back({"FELGI_BAR", Thumb(), true});
  out.push_back({"FELGI_SELECTED", Selection(), true});
  AddButtons(out, felgi, "FELGI", QRect(0, 212, 31, 28), QRect(31, 212, 71, 28));

  // Inscription editor, 400 by 160: a white field behind the text box, a dark lower panel
  // with a frame behind the font list.
  QImage napis = WindowFace(400, 160, "RES_NAPIS_BACK");
  {
    QPainter p;
    BeginPainter(p, napis);
    p.setFont(Font(11, true, true));
    p.setPen(kTextDim);
    p.drawText(QRectF(9, 5, 300, 16), Qt::AlignLeft | Qt::AlignVCenter, Word("ETYKIETA_TRESC_NAPISU"));
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(QColor(0xfb, 0xfb, 0xfc));
    p.drawRoundedRect(QRectF(5.5, 21.5, 390, 38), 3, 3);
    QLinearGradient lower(0, 70, 0, 160);
    lower.setColorAt(0, QColor(0x1a, 0x1c, 0x21));
    lower.setColorAt(1, QColor(0x13, 0x15, 0x18));
    p.setPen(Qt::NoPen);
    p.setBrush(lower);
    // Starts at 2 and is 396 wide, so both frame lines of the window stay uncovered.
    p.drawRect(QRectF(2, 70, 396, 88));
    // A dark row directly above a light one makes the panel's upper edge look engraved.
    p.fillRect(QRectF(2, 69, 396, 1), QColor(0, 0, 0, 160));
    p.fillRect(QRectF(2, 70, 396, 1), QColor(255, 255, 255, 20));
    p.setFont(Font(11, true, true));
    p.setPen(kTextDim);
    p.drawText(QRectF(137, 78, 240, 18), Qt::AlignLeft | Qt::AlignVCenter, Word("ETYKIETA_CZCIONKA"));
    p.end();
  }
  DrawWell(napis, QRectF(132.5, 96.5, 257, 40), 4);
  out.push_back({"RES_NAPIS_BACK", napis, false});
  // Both rectangles lie on the lower panel, so the buttons take its dark gradient as their
  // surround, not the streaked face.
  AddButtons(out, napis, "NAPIS", QRect(9, 99, 38, 35), QRect(47, 99, 58, 38));
}

}  // namespace artgen
