// The main editor: its background and every skin that sits on it. Button pictures are opaque,
// so each one starts from the piece of the background it covers and blends in seamlessly.

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>
#include <map>

#include "icons.h"
#include "kit.h"
#include "scenes.h"

namespace artgen {

namespace {

using namespace theme;

// The look of a control's picture: at rest, under the pointer, or latched. DrawMainBack paints the
// whole background, AddEditorArt cuts each control's rectangle out of it and hands the cut and a
// State to a drawing function, and EditorPreview puts the finished pictures back at the same
// places. The state also ends the picture's name through StateName, so renaming one changes the
// names under which the pictures are stored.
enum class State { Off, Hover, On };
const char* StateName(State s) {
  switch (s) {
    case State::Off:
      return "OFF";
    case State::Hover:
      return "HOVER";
    case State::On:
      return "ON";
  }
  // Reached only by a value outside the three states; it gives the function a result on that path
  // too.
  return "";
}

// A slot's label is the text "ETYKIETA_" + mode key + slot number.
struct SlotArt {
  // Counts from 2 here, because slot 1 is the panel's header and AddEditorArt draws it separately
  // with Header.
  int slot;
  Icon icon;
  // Takes effect on the square tiles only: slots 10 and 11 are drawn by WideBar, which has no
  // badge.
  bool addBadge = false;
};

// The words of a mode: its button's name is the text "ETYKIETA_" + caption, the tool panel's
// header the text "ETYKIETA_" + key.
struct ModeArt {
  // Goes into both the text names and the picture names, as in RES_EDITMAIN_FELGI11_TOOLS_ON for
  // slot 11 of FELGI, and EditorPreview is called with it.
  const char* key;
  const char* caption;  // the mode button
  Icon icon;
  std::vector<SlotArt> tools;  // slots 2..11 that have pictures
};

// For FELGI and slot 11 this asks for the text ETYKIETA_FELGI11. Each tool listed in Modes() needs
// a text of that form.
QString SlotLabel(const ModeArt& m, int slot) {
  return Word(QString("ETYKIETA_%1%2").arg(m.key).arg(slot));
}
QString ModeTitle(const ModeArt& m) { return Word(QString("ETYKIETA_") + m.key); }
QString ModeShortName(const ModeArt& m) { return Word(QString("ETYKIETA_") + m.caption); }

// Built on the first call and kept for the rest of the run, so pointers and references into it
// stay valid. It holds text keys rather than words; the words are fetched when a picture is drawn.
// A slot between 2 and 9 that a mode leaves out gets no picture here, and EditorPreview shows a
// blank tile there.
const std::vector<ModeArt>& Modes() {
  static const std::vector<ModeArt> modes = {
      {"ZDJECIE",
       "MZ",
       Icon::Photo,
       {{2, Icon::Open},
        {3, Icon::Mirror},
        {4, Icon::ProjectOpen},
        {5, Icon::OpenMirrored}}},
      {"ZAZNACZANIE",
       "ZL",
       Icon::Selection,
       {{2, Icon::PolyNew},
        {3, Icon::PolyAdd},
        {4, Icon::Clear},
        {5, Icon::PolySub}}},
      {"LAKIEROWANIE",
       "ML",
       Icon::Spray,
       {{2, Icon::PolyNew},
        {3, Icon::PolyAdd},
        {4, Icon::Brush},
        {5, Icon::PolySub},
        {6, Icon::Opacity},
        {7, Icon::Palette},
        {8, Icon::Clear},
        {9, Icon::Eraser}}},
      {"PRZYCIEMNIANIE",
       "MP",
       Icon::Tint,
       {{2, Icon::PolyNew},
        {3, Icon::PolyAdd},
        {4, Icon::Palette},
        {5, Icon::PolySub},
        {6, Icon::Clear},
        {7, Icon::Opacity}}},
      {"FELGI",
       "MF",
       Icon::Rim,
       {{2, Icon::Rim, true},
        {3, Icon::Move},
        {4, Icon::Scale},
        {5, Icon::Rotate},
        {6, Icon::Corners},
        {7, Icon::Opacity},
        {8, Icon::Delete},
        {11, Icon::Light}}},
      {"BREWKI",
       "MB",
       Icon::Brow,
       {{2, Icon::Brow, true},
        {3, Icon::Move},
        {4, Icon::Scale},
        {5, Icon::Rotate},
        {6, Icon::Corners},
        {7, Icon::Drop},
        {8, Icon::Delete},
        {9, Icon::Mirror},
        {11, Icon::Light}}},
      {"NAKLEJKI",
       "MN",
       Icon::Sticker,
       {{2, Icon::Sticker, true},
        {3, Icon::Move},
        {4, Icon::Scale},
        {5, Icon::Rotate},
        {6, Icon::Corners},
        {7, Icon::Opacity},
        {8, Icon::Delete},
        {9, Icon::Mirror},
        {10, Icon::Drop},
        {11, Icon::Light}}},
      {"NAPISY",
       "MA",
       Icon::Text,
       {{2, Icon::Text, true},
        {3, Icon::Move},
        {4, Icon::Scale},
        {5, Icon::Rotate},
        {6, Icon::Corners},
        {7, Icon::Opacity},
        {8, Icon::Delete},
        {9, Icon::Drop},
        {11, Icon::Light}}},
      {"KONIEC",
       "KN",
       Icon::Finish,
       {{2, Icon::Save},
        {3, Icon::Print},
        {4, Icon::ProjectSave},
        {5, Icon::Copy}}},
  };
  return modes;
}

// Places of the main editor's controls (left, top).
const int kModeLefts[] = {295, 355, 419, 482, 549, 612, 673, 737, 808};
// Runs parallel to kModeLefts: the same index gives a button's caption and its left edge. The
// order differs from that of Modes(), so the two are matched by caption and not by index.
const char* const kModeOrder[] = {"MZ", "ZL", "ML", "MP", "MN", "MA", "MF", "MB", "KN"};
// Covers x 162 to 1008 and y 154 to 754, both ends included, since QRect's right() and bottom()
// are the last pixels inside.
const QRect kDrawPanel(162, 154, 847, 601);

// Slots 2 to 9 form two columns, even ones at x 0 and odd ones at x 72, and each pair shares a
// row: slot 7 gives (7 - 2) / 2 = 2, so it lies at (72, 494). Valid for slots 1 to 11 only; a
// higher one would index past tops.
QPoint SlotPos(int slot) {
  if (slot == 1) return {0, 338};
  if (slot == 10) return {0, 672};
  if (slot == 11) return {0, 708};
  const int tops[] = {382, 436, 494, 552};
  return {(slot % 2) ? 72 : 0, tops[(slot - 2) / 2]};
}

// The first row of slots is 53 pixels high (the next row starts 54 below it); the slot 2 ON
// picture has one more row, which the button cuts off.
QSize SlotSize(int slot, State s) {
  // The header is wider than the tool columns, whose 72 + 70 make the 142 of the wide bars below.
  if (slot == 1) return {162, 44};
  if (slot >= 10) return {142, 29};
  const int w = (slot % 2) ? 70 : 72;
  if (slot == 2) return {w, s == State::On ? 54 : 53};
  return {w, 58};
}
// The height of the drawn plate, which can be less than the picture's. Slot 3's picture is 58 high
// from y 382 and so reaches past the next row's start at 436; a 53 high plate keeps the visible
// button above that row, and the rest of the picture is plain background.
int SlotPlateHeight(int slot) {
  return slot <= 3 ? 53 : 58;
}

// Returns a separate copy, so drawing a button on it leaves the background clean for the next
// crop. The 32-bit format without alpha makes the button picture opaque.
QImage Crop(const QImage& back, QPoint at, QSize size) {
  return back.copy(QRect(at, size)).convertToFormat(QImage::Format_RGB32);
}

// The alpha flag marks a picture whose transparency counts. The two slider knobs pass true; the
// other pictures are cut from the opaque background and keep the default.
void Add(std::vector<Picture>& out, const QString& name, const QImage& img, bool alpha = false) {
  out.push_back({name, img, alpha});
}

// ---- button faces -------------------------------------------------------------------------

struct Face {
  QColor top, bottom, icon, iconAccent, label;
  // Makes Plate draw a sunken well instead of a raised plate, and makes the callers nudge the icon
  // down by half a pixel or a pixel.
  bool pressed = false;
};

// The default label shares the Off case, so a value outside the enum gets the resting look and the
// function returns on each path.
Face FaceFor(State s) {
  switch (s) {
    case State::Hover:
      return {kRaisedHi.lighter(108), kRaised, kAccentHi, kAccent, kText, false};
    case State::On:
      return {
          QColor(0x1a, 0x1c, 0x20), QColor(0x24, 0x27, 0x2d), kAccent, kAccentHi, kAccentHi, true};
    case State::Off:
    default:
      return {kRaised, kPanel, kText, kAccent, kTextDim, false};
  }
}

// Draws only the button's body; the caller puts the icon and label on top afterwards, in the
// colours of the same Face.
void Plate(QPainter& p, const QRectF& r, double radius, State s) {
  const Face f = FaceFor(s);
  if (f.pressed) {
    Well(p, r, radius, QColor(0x16, 0x18, 0x1c));
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 200), 1.2));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    // Warm light rising from the bottom of a latched button.
    QLinearGradient g(r.bottomLeft(), r.topLeft());
    // The glow fades from the bottom edge to nothing at 60 percent of the height, so the upper
    // part stays dark behind the icon.
    g.setColorAt(0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 70));
    g.setColorAt(0.6, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
    p.restore();
  } else {
    RaisedPlate(p, r, radius, f.top, f.bottom);
    if (s == State::Hover) Glow(p, r.adjusted(0.5, 0.5, -0.5, -0.5), radius, kAccent, 120);
  }
}

// A tool tile: icon above, label below.
QImage ToolTile(const QImage& base, int plateHeight, State s, Icon icon, const QString& label,
                bool badge) {
  // The copy shares its pixels with base until the first stroke, when Qt detaches it, so the
  // caller's image does not change. The other drawing functions here start the same way.
  QImage img = base;
  QPainter p;
  BeginPainter(p, img);
  const double w = img.width();
  // The half-pixel offset centres a one pixel outline on a pixel row instead of smearing it over
  // two. The margin around the plate keeps the cropped background, which hides the seam.
  const QRectF plate(2.5, 2.5, w - 5, plateHeight - 5);
  Plate(p, plate, 6, s);
  const Face f = FaceFor(s);
  const double shift = f.pressed ? 1 : 0;
  // The lower plates of slots 2 and 3 get a smaller icon so that the label still fits. With height
  // 58 the icon ends at y 35 and the label gets 17.5 pixels; with 53 it ends at 32 and the label
  // gets 15.5.
  const double iconSize = plateHeight >= 58 ? 29 : 26;
  const QRectF iconBox(w / 2 - iconSize / 2, 6 + shift, iconSize, iconSize);
  DrawIcon(p, icon, iconBox, f.icon, f.iconAccent);
  // Equal amounts on both sides shift the box by (4, 3) without resizing it, so the badge sits a
  // little right of and below the icon.
  if (badge) DrawAddBadge(p, iconBox.adjusted(4, 3, 4, 3), kAccent, kDeep);
  // The box starts just below the icon and ends 2 pixels above the plate's bottom. When a latched
  // button moves its icon down, the box loses that pixel at the top instead of running over the
  // edge.
  const QRectF labelBox(4, iconBox.bottom() + 1, w - 8, plate.bottom() - iconBox.bottom() - 3);
  Label(p, labelBox, label, 10, true, f.label);
  // The painter must let go of the image before it is returned, since p is destroyed only after
  // the return value has been made.
  p.end();
  return img;
}

// A blank slot: an empty socket.
QImage BlankTile(const QImage& base) {
  QImage img = base;
  QPainter p;
  BeginPainter(p, img);
  // The socket has the height of a 58 pixel tile whatever the base's height. The blanks are cut 60
  // high, so their last rows stay background and can be trimmed without harm.
  const QRectF r(3.5, 3.5, img.width() - 7, 58 - 7);
  Well(p, r, 6, QColor(0x1c, 0x1f, 0x24));
  p.setPen(QPen(QColor(255, 255, 255, 14), 1));
  p.drawLine(QPointF(r.center().x() - 6, r.center().y()),
             QPointF(r.center().x() + 6, r.center().y()));
  p.end();
  return img;
}

// Drawn for Hover and Off only, as the header cannot be latched. The plate is placed for the 162
// by 44 picture that SlotSize gives slot 1.
QImage Header(const QImage& base, State s, const ModeArt& m) {
  QImage img = base;
  QPainter p;
  BeginPainter(p, img);
  const QRectF r(2.5, 3.5, 155, 37);
  RaisedPlate(p, r, 7, s == State::Hover ? kRaisedHi : kRaised, kPanel.darker(105));
  // Accent strip on the left marks the active mode.
  p.setPen(Qt::NoPen);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, kAccentHi);
  g.setColorAt(1, kAccentDark);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(r.left() + 3, r.top() + 5, 4, r.height() - 10), 2, 2);
  DrawIcon(p, m.icon, QRectF(14, 9, 26, 26), s == State::Hover ? kAccentHi : kText, kAccent);
  p.setFont(Font(8, true, true));
  p.setPen(kTextDim);
  p.drawText(QRectF(46, 7, 108, 11), Qt::AlignLeft | Qt::AlignVCenter, Word("ETYKIETA_TRYB"));
  Label(p, QRectF(44, 16, 112, 20), ModeTitle(m), 14, true, s == State::Hover ? kAccentHi : kText);
  p.end();
  return img;
}

QImage ModeButton(const QImage& base, State s, const ModeArt& m) {
  QImage img = base;
  QPainter p;
  BeginPainter(p, img);
  const QRectF r(2.5, 2.5, 50, 50);
  // Mode buttons have no OFF picture: ON is their idle face as well as the pressed one.
  Plate(p, r, 9, s == State::Hover ? State::Hover : State::Off);
  DrawIcon(p, m.icon, QRectF(12.5, 6.5, 30, 30), s == State::Hover ? kAccentHi : kText, kAccent);
  Label(p, QRectF(4, 37, 47, 13), ModeShortName(m), 9, true, s == State::Hover ? kText : kTextDim);
  p.end();
  return img;
}

// The icon is a centred square, 6 pixels smaller than the plate's shorter side: a 16 pixel window
// button with inset 1 has a 14 pixel plate and an 8 pixel icon. hoverInk replaces the icon's
// colour under the pointer and has no effect in the other states.
QImage SmallButton(const QImage& base, State s, Icon icon, double radius, double inset,
                   const QColor& hoverInk = kAccentHi) {
  QImage img = base;
  QPainter p;
  BeginPainter(p, img);
  const QRectF r(inset, inset, img.width() - 2 * inset, img.height() - 2 * inset);
  Plate(p, r, radius, s);
  const Face f = FaceFor(s);
  const double side = std::min(r.width(), r.height()) - 6;
  const QColor ink = s == State::Hover ? hoverInk : f.icon;
  DrawIcon(p, icon,
           QRectF(r.center().x() - side / 2, r.center().y() - side / 2 + (f.pressed ? 0.5 : 0),
                  side, side),
           ink, f.iconAccent);
  p.end();
  return img;
}

QImage PlayerDisplay(const QImage& base, State s) {
  QImage img = base;
  QPainter p;
  BeginPainter(p, img);
  const QRectF r(1.5, 1.5, 79, 46);
  RaisedPlate(p, r, 7, kRaised, kPanel);
  const QRectF glass(6.5, 6.5, 69, 36);
  Well(p, glass, 4, QColor(0x1d, 0x14, 0x0a));
  // Faint scan lines of an old display.
  p.setPen(QPen(QColor(0, 0, 0, 40), 1));
  // The lines start at 9.5 and go down in steps of 2, so each stays on a pixel centre and leaves a
  // clear row before the next.
  for (double y = glass.top() + 3; y < glass.bottom() - 1; y += 2)
    p.drawLine(QPointF(glass.left() + 2, y), QPointF(glass.right() - 2, y));
  QRadialGradient g(glass.center(), glass.width() / 2);
  g.setColorAt(0,
               QColor(kAccent.red(), kAccent.green(), kAccent.blue(), s == State::Hover ? 50 : 35));
  g.setColorAt(1, QColor(0, 0, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(glass, 4, 4);
  p.setFont(Font(8, true, false));
  p.setPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 150));
  p.drawText(QRectF(9, 5, 50, 11), Qt::AlignLeft | Qt::AlignVCenter, Word("ETYKIETA_UTWOR"));
  p.end();
  return img;
}

// grooveY is the groove's middle within the picture, and the icon, groove and ticks hang on it.
// The longest ticks end 9 pixels below it, so the picture needs at least that much room there.
QImage SliderTrack(const QImage& base, Icon icon, int grooveY) {
  QImage img = base;
  QPainter p;
  BeginPainter(p, img);
  // Knob centres run from x 30 to 122.
  DrawIcon(p, icon, QRectF(4, grooveY - 10, 20, 20), kTextDim, kAccent);
  Well(p, QRectF(27, grooveY - 3, 98, 6), 3, QColor(0x12, 0x13, 0x16));
  QLinearGradient g(QPointF(29, 0), QPointF(123, 0));
  g.setColorAt(0, QColor(kAccentDark.red(), kAccentDark.green(), kAccentDark.blue(), 60));
  g.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 170));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(29, grooveY - 1, 94, 2), 1, 1);
  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  // Nine ticks span the knob's travel: i = 0 gives 30.5 and i = 8 gives 122.5. Each fourth one is
  // longer and marks the start, middle and end.
  for (int i = 0; i <= 8; ++i) {
    const double x = 30.5 + i * 11.5;
    p.drawLine(QPointF(x, grooveY + 5), QPointF(x, grooveY + (i % 4 == 0 ? 9 : 7)));
  }
  p.end();
  return img;
}

QImage VolumeTrack(const QImage& base) {
  QImage img = base;
  QPainter p;
  BeginPainter(p, img);
  // Knob left runs 0..65 over a 29 wide knob: centres 14.5..79.5, groove under them.
  Well(p, QRectF(8, 8, 80, 8), 4, QColor(0x12, 0x13, 0x16));
  // Grows from a point at the left to 4.4 pixels at the right, inside the 8 pixel groove, so the
  // loud end looks thicker.
  QPolygonF wedge;
  wedge << QPointF(12, 12.5) << QPointF(84, 9.8) << QPointF(84, 14.2);
  QLinearGradient g(QPointF(12, 0), QPointF(84, 0));
  g.setColorAt(0, QColor(kAccentDark.red(), kAccentDark.green(), kAccentDark.blue(), 80));
  g.setColorAt(1, kAccent);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPolygon(wedge);
  DrawIcon(p, Icon::Speaker, QRectF(98, 1, 20, 20), kTextDim, kAccent);
  p.end();
  return img;
}

// Starts from a transparent image, not a crop, because the knob moves along its track and has no
// fixed background. This is why it is added with the alpha flag.
QImage Knob(int w, int h, bool horizontal) {
  QImage img = NewArgb(w, h);
  QPainter p;
  BeginPainter(p, img);
  const QRectF r(0.5, 0.5, w - 1, h - 1);
  // Half the shorter side of the outline, which makes the ends full half circles: a 29 by 16 knob
  // has an outline 15 high and a radius of 7.5.
  const double radius = std::min(w, h) / 2.0 - 0.5;
  // The shading runs across the direction of travel, top to bottom for a knob that is horizontal
  // and left to right for an upright one, so it looks rounded like a bar.
  QLinearGradient g(r.topLeft(), horizontal ? r.bottomLeft() : r.topRight());
  g.setColorAt(0, QColor(0xf4, 0xf5, 0xf7));
  g.setColorAt(0.5, QColor(0xb8, 0xbd, 0xc5));
  g.setColorAt(1, QColor(0x7a, 0x80, 0x8a));
  p.setPen(QPen(QColor(0, 0, 0, 200), 1));
  p.setBrush(g);
  p.drawRoundedRect(r, radius, radius);
  p.setPen(QPen(kAccent, horizontal ? 2 : 1.6, Qt::SolidLine, Qt::RoundCap));
  if (horizontal)
    p.drawLine(QPointF(w / 2.0, 3.5), QPointF(w / 2.0, h - 3.5));
  else
    p.drawLine(QPointF(w / 2.0, 3.5), QPointF(w / 2.0, h - 3.5));
  p.end();
  return img;
}

// The wide slots under the tiles: an icon and a label on one plate.
QImage WideBar(const QImage& base, State s, Icon icon, const QString& label) {
  QImage img = base;
  QPainter p;
  BeginPainter(p, img);
  const QRectF r(1.5, 1.5, 139, 26);
  Plate(p, r, 6, s);
  const Face f = FaceFor(s);
  DrawIcon(p, icon, QRectF(7, 4.5 + (f.pressed ? 0.5 : 0), 20, 20), f.icon, f.iconAccent);
  Label(p, QRectF(29, 3, 108, 23), label, 11, true, s == State::Off ? kText : f.label);
  p.end();
  return img;
}

}  // namespace

// A two-way switch: a recessed track with two halves, the choice in use lit. Off lights the left
// half, on the right one; hover lights the other half's text.
QImage TwoWaySwitch(const QImage& base, State s, const char* offLabel, const char* onLabel) {
  QImage img = base;
  QPainter p;
  BeginPainter(p, img);
  const QRectF track(1.5, 1.5, img.width() - 3, img.height() - 3);
  Well(p, track, 5, QColor(0x16, 0x18, 0x1c));
  const bool rightOn = s == State::On;
  const double half = track.width() / 2;
  // Both halves stay 1 pixel inside the track and meet in the middle. For a 140 by 18 picture the
  // left one covers x 2.5 to 70 and the right one 70 to 137.5.
  const QRectF lit = rightOn ? QRectF(track.left() + half, track.top() + 1, half - 1, track.height() - 2)
                             : QRectF(track.left() + 1, track.top() + 1, half - 1, track.height() - 2);
  RaisedPlate(p, lit, 4, kRaisedHi, kRaised);
  p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 210), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(lit.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
  const QRectF left(track.left() + 2, track.top(), half - 4, track.height());
  const QRectF right(track.left() + half + 2, track.top(), half - 4, track.height());
  // Colours the half that is not lit. Hover keeps the left half lit, so the hover picture shows a
  // switch that is off.
  const QColor idle = s == State::Hover ? kAccentHi : kTextDim;
  Label(p, left, Word(offLabel), 10, true, rightOn ? idle : kAccentHi);
  Label(p, right, Word(onLabel), 10, true, rightOn ? kAccentHi : idle);
  p.end();
  return img;
}

// Paints the full 1024 by 768 window. The wells and separators are placed by hand to match the
// controls' positions used by AddEditorArt, so a control that moves needs its surroundings moved
// here too.
QImage DrawMainBack() {
  QImage img = NewRgb(1024, 768);
  // One generator, started from a fixed name, serves the streaks, the weave and the grain. Adding
  // or reordering a step that draws from it changes the noise in the steps after it.
  Rng rng(QStringLiteral("RES_EDITMAIN_BACK"));
  QPainter p;
  BeginPainter(p, img);
  QLinearGradient base(0, 0, 0, 768);
  base.setColorAt(0, QColor(0x24, 0x28, 0x2e));
  base.setColorAt(1, QColor(0x16, 0x18, 0x1c));
  p.fillRect(img.rect(), base);
  p.end();
  // Works on the image itself, so the painter is ended before this and begun again after it. The
  // same is done around the weave loop below.
  AddBrushedStreaks(img, img.rect(), 2, rng);

  BeginPainter(p, img);
  // Top bar.
  QLinearGradient bar(0, 0, 0, 84);
  bar.setColorAt(0, QColor(0x2e, 0x33, 0x3b));
  bar.setColorAt(1, QColor(0x1f, 0x23, 0x29));
  p.fillRect(QRect(0, 0, 1024, 84), bar);
  p.fillRect(QRect(0, 84, 1024, 1), QColor(0, 0, 0, 150));
  p.fillRect(QRect(0, 85, 1024, 1), QColor(255, 255, 255, 20));
  QLinearGradient warm(0, 0, 1024, 0);
  warm.setColorAt(0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
  warm.setColorAt(0.3, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 150));
  warm.setColorAt(0.7, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 150));
  warm.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
  p.fillRect(QRect(0, 83, 1024, 1), warm);

  // Word mark.
  p.setFont(Font(40, true, false));
  // Measured after the font is set, because the width of the first part decides where the second
  // begins. The two parts are drawn separately to get different colours, and the dark copies go
  // first to lie beneath as a shadow.
  QFontMetricsF fm(p.font());
  const double carW = fm.horizontalAdvance("car");
  p.setPen(QColor(0, 0, 0, 160));
  p.drawText(QPointF(20, 53), "car");
  p.drawText(QPointF(20 + carW, 53), "styler");
  p.setPen(kText);
  p.drawText(QPointF(19, 51), "car");
  QLinearGradient wordAccent(0, 20, 0, 52);
  wordAccent.setColorAt(0, kAccentHi);
  wordAccent.setColorAt(1, kAccent);
  p.setPen(QPen(QBrush(wordAccent), 1));
  p.drawText(QPointF(19 + carW, 51), "styler");
  p.setFont(Font(11, false, false));
  p.setPen(kTextDim);
  p.drawText(QPointF(22, 71), Word("ETYKIETA_PODTYTUL"));

  // Window buttons' corner.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x14, 0x16, 0x1a));
  // Starts above the top edge and runs past the right one, so of its four round corners only the
  // lower left is visible.
  p.drawRoundedRect(QRectF(986, -6, 44, 24), 5, 5);

  // Player console.
  Well(p, QRectF(734.5, 20.5, 287, 61), 9, QColor(0x18, 0x1a, 0x1e));

  // Mode row.
  Well(p, QRectF(286.5, 87.5, 585, 61), 10, QColor(0x19, 0x1b, 0x1f));
  for (int i = 1; i < 9; ++i) {
    // The middle of the gap between two 55 pixel wide buttons: for the first pair (295 + 55 + 355)
    // / 2 = 352.5.
    const double x = (kModeLefts[i - 1] + 55 + kModeLefts[i]) / 2.0;
    p.setPen(QPen(QColor(0, 0, 0, 120), 1));
    p.drawLine(QPointF(x, 96), QPointF(x, 140));
  }

  // Left column: a plate from the top bar down, with the tool panel's well.
  QLinearGradient col(0, 86, 158, 86);
  col.setColorAt(0, QColor(0x22, 0x26, 0x2c));
  col.setColorAt(1, QColor(0x1c, 0x1f, 0x24));
  p.fillRect(QRect(0, 86, 156, 682), col);
  p.fillRect(QRect(156, 86, 1, 682), QColor(0, 0, 0, 140));
  Well(p, QRectF(0.5, 380.5, 145, 292), 4, QColor(0x1d, 0x20, 0x25));
  // Holds the wide bars of slots 10 and 11 or, when painting, the two brush sliders, which use the
  // same space.
  Well(p, QRectF(0.5, 671.5, 145, 78), 4, QColor(0x1d, 0x20, 0x25));

  // The emblem and a tip above the tool panel.
  DrawCar(p, QRectF(10, 170, 136, 52), QColor(0x3a, 0x40, 0x4a), QColor(0, 0, 0, 190),
          QColor(0x23, 0x30, 0x3c));
  p.setFont(Font(8, true, true));
  p.setPen(kAccent);
  p.drawText(QRectF(10, 244, 140, 12), Qt::AlignLeft, Word("ETYKIETA_WSKAZOWKA"));
  p.setFont(Font(10, false, true));
  p.setPen(kTextDim);
  p.drawText(QRectF(10, 258, 138, 70), Qt::AlignLeft | Qt::TextWordWrap,
             Word("ETYKIETA_WSKAZOWKA_TRESC"));
  p.end();

  // Drawing panel: a calm carbon weave behind small photos.
  const QRect panel = kDrawPanel;
  for (int y = panel.top(); y <= panel.bottom(); ++y) {
    // Reading a row as QRgb requires 32 bits per pixel, so the image's format must not be changed
    // to a narrower one.
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = panel.left(); x <= panel.right(); ++x) {
      const int lx = x - panel.left(), ly = y - panel.top();
      // A chessboard of 4 pixel cells. Odd cells are shaded across and even ones down, which gives
      // the look of crossing threads.
      const int cell = ((lx / 4) + (ly / 4)) % 2;
      const int along = cell ? (lx % 4) : (ly % 4);
      int v = 0x13 + (along == 0 ? -2 : along == 2 ? 2 : 0) + (cell ? 1 : 0);
      const double dx = (lx - panel.width() / 2.0) / panel.width();
      const double dy = (ly - panel.height() / 2.0) / panel.height();
      // Darkens towards the corners. In the top left one v is 19 - 2 = 17, dx and dy are -0.5, and
      // 17 * 0.725 + 0.5 is cut to 12. Values stay between about 11 and 26 even with the noise and
      // the blue offset, so no clamping is needed.
      v = int(v * (1.0 - 0.55 * (dx * dx + dy * dy)) + 0.5);
      v += rng.Range(-1, 1);
      line[x] = qRgb(v, v + 1, v + 3);
    }
  }
  BeginPainter(p, img);
  // Frame around the panel.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 0, 0, 220), 1));
  // Lies on the pixels just outside the panel, columns 161 and 1009 and rows 153 and 755, so it
  // covers none of the weave.
  p.drawRect(QRectF(161.5, 153.5, 848, 602));
  p.setPen(QPen(QColor(0x3a, 0x3f, 0x48), 1));
  p.drawRect(QRectF(159.5, 151.5, 852, 606));
  p.setPen(QPen(QColor(0x2a, 0x2e, 0x35), 2));
  p.drawRect(QRectF(157, 149, 857, 611));
  p.setPen(QPen(QColor(255, 255, 255, 25), 1));
  p.drawLine(QPointF(157, 761.5), QPointF(1014, 761.5));
  p.end();
  // Limited to the rows above the drawing panel, whose weave already has its own noise.
  AddGrain(img, QRect(0, 0, 1024, 154), 1, rng);
  return img;
}

// back must be the finished background at full size, since the crops use window coordinates. Each
// control's position therefore has to agree with the one in EditorPreview, and a change to the
// background calls for drawing the buttons again.
void AddEditorArt(const QImage& back, std::vector<Picture>& out) {
  const State all[] = {State::Hover, State::On, State::Off};
  const State hoverOff[] = {State::Hover, State::Off};
  // For the mode buttons, whose resting face is stored under ON, so they get no OFF picture.
  const State hoverOn[] = {State::Hover, State::On};

  Add(out, "RES_EDITMAIN_BACK", back);

  // Player.
  const Icon playerIcons[] = {Icon::Play, Icon::Stop, Icon::Pause, Icon::Next, Icon::Eject};
  const int playerLefts[] = {742, 783, 825, 866, 983};
  for (int i = 0; i < 5; ++i)
    for (State s : hoverOff)
      Add(out, QString("RES_EDITMAIN_PLAYER%1_%2").arg(i + 1).arg(StateName(s)),
          SmallButton(Crop(back, {playerLefts[i], 28}, {35, 30}), s, playerIcons[i], 6, 2.5));
  for (State s : hoverOff)
    Add(out, QString("RES_EDITMAIN_PLAYER6_%1").arg(StateName(s)),
        PlayerDisplay(Crop(back, {901, 25}, {82, 49}), s));
  Add(out, "VOLUME_SCROOL", VolumeTrack(Crop(back, {771, 58}, {130, 21})));
  Add(out, "VOLUME_BAR", Knob(29, 16, true), true);

  // Mode buttons.
  for (int i = 0; i < 9; ++i) {
    // Each caption in kModeOrder must occur in Modes(), because the pointer is used without a
    // check. A new mode needs an entry in both, a left edge in kModeLefts and a higher loop count.
    const ModeArt* mode = nullptr;
    for (const ModeArt& m : Modes())
      if (QString(m.caption) == kModeOrder[i]) mode = &m;
    for (State s : hoverOn)
      Add(out, QString("RES_EDITMAIN_%1_%2").arg(mode->caption, StateName(s)),
          ModeButton(Crop(back, {kModeLefts[i], 91}, {55, 55}), s, *mode));
  }

  // Tool slots for every mode.
  for (const ModeArt& m : Modes()) {
    const QString prefix = QString("RES_EDITMAIN_%1").arg(m.key);
    for (State s : hoverOff)
      Add(out, QString("%1%2_TOOLS_%3").arg(prefix).arg(1).arg(StateName(s)),
          Header(Crop(back, SlotPos(1), SlotSize(1, s)), s, m));
    for (const SlotArt& slot : m.tools) {
      for (State s : all) {
        const QString name = QString("%1%2_TOOLS_%3").arg(prefix).arg(slot.slot).arg(StateName(s));
        // The size depends on the state as well, since slot 2 is one row higher when latched.
        const QImage base = Crop(back, SlotPos(slot.slot), SlotSize(slot.slot, s));
        if (slot.slot >= 10)
          Add(out, name, WideBar(base, s, slot.icon, SlotLabel(m, slot.slot)));
        else
          Add(out, name,
              ToolTile(base, SlotPlateHeight(slot.slot), s, slot.icon, SlotLabel(m, slot.slot),
                       slot.addBadge));
      }
    }
  }
  // The digit is the slot number modulo 2: TOOL_0 fills empty slots of the left column and TOOL_1,
  // 2 pixels narrower, those of the right one.
  Add(out, "RES_EDITMAIN_TOOL_0", BlankTile(Crop(back, SlotPos(4), {72, 60})));
  Add(out, "RES_EDITMAIN_TOOL_1", BlankTile(Crop(back, SlotPos(5), {70, 60})));

  // View tools.
  for (State s : all) {
    // The crop is 60 high but the plate 58, so the last rows keep the background.
    Add(out, QString("RES_EDITMAIN_ZOOM_%1").arg(StateName(s)),
        ToolTile(Crop(back, {0, 609}, {72, 60}), 58, s, Icon::Zoom, Word("ETYKIETA_ZOOM"), false));
    Add(out, QString("RES_EDITMAIN_MOVE_%1").arg(StateName(s)),
        ToolTile(Crop(back, {72, 609}, {70, 60}), 58, s, Icon::Hand, Word("ETYKIETA_MOVE"), false));
  }
  for (State s : all) {
    Add(out, QString("RES_JEDEN_%1").arg(StateName(s)),
        SmallButton(Crop(back, {158, 150}, {27, 26}), s, Icon::OneToOne, 5, 1.5));
    Add(out, QString("RES_HELP_%1").arg(StateName(s)),
        SmallButton(Crop(back, {985, 151}, {24, 25}), s, Icon::Help, 5, 1.5));
    // Undo and redo, in the free end of the mode bar.
    Add(out, QString("RES_COFNIJ_%1").arg(StateName(s)),
        SmallButton(Crop(back, {918, 104}, {30, 30}), s, Icon::Undo, 6, 1.5));
    Add(out, QString("RES_PONOW_%1").arg(StateName(s)),
        SmallButton(Crop(back, {954, 104}, {30, 30}), s, Icon::Redo, 6, 1.5));
  }
  for (State s : hoverOff) {
    Add(out, QString("RES_EDITMAIN_X1_%1").arg(StateName(s)),
        SmallButton(Crop(back, {992, 0}, {16, 16}), s, Icon::Minimize, 3, 1));
    Add(out, QString("RES_EDITMAIN_X2_%1").arg(StateName(s)),
        SmallButton(Crop(back, {1008, 0}, {16, 16}), s, Icon::Close, 3, 1,
                    QColor(0xff, 0x8a, 0x7a)));
  }

  // Brush sliders.
  Add(out, "SUWNICA1", SliderTrack(Crop(back, {0, 672}, {142, 29}), Icon::BrushSize, 15));
  Add(out, "SUWNICA2", SliderTrack(Crop(back, {0, 712}, {142, 35}), Icon::Softness, 20));
  Add(out, "BAR", Knob(9, 14, false), true);
  for (State s : all)
    Add(out, QString("RES_EDITMAIN_LAKIER_%1").arg(StateName(s)),
        TwoWaySwitch(Crop(back, {2, 749}, {140, 18}), s, "ETYKIETA_KLASYCZNY", "ETYKIETA_NATURALNY"));
  // The polygon's edge switch in the marking and tint modes, below the last tool slot.
  for (State s : all)
    Add(out, QString("RES_EDITMAIN_MAGNES_%1").arg(StateName(s)),
        TwoWaySwitch(Crop(back, {2, 712}, {140, 18}), s, "ETYKIETA_PROSTY", "ETYKIETA_MAGNETYCZNY"));
}

// Assembles the editor's window for one mode, given by its key such as FELGI, from the list
// AddEditorArt filled. The background must be in that list, as everything is painted onto it. If a
// name occurs twice, the later picture is used.
QImage EditorPreview(const std::vector<Picture>& pictures, const QString& mode) {
  std::map<QString, QImage> byName;
  for (const Picture& pic : pictures) byName[pic.name] = pic.image;
  QImage img = byName["RES_EDITMAIN_BACK"].convertToFormat(QImage::Format_RGB32);
  QPainter p(&img);
  auto put = [&](const QString& name, int x, int y, QSize size = {}) {
    auto it = byName.find(name);
    // A missing picture is skipped silently, so a gap in the preview points to a name that was not
    // produced.
    if (it == byName.end()) return;
    const QImage& pic = it->second;
    // A default QSize is invalid and stands for the whole picture; a given size cuts the picture
    // from its top left corner without scaling.
    const QSize s = size.isValid() ? size : pic.size();
    p.drawImage(QPoint(x, y), pic, QRect(QPoint(0, 0), s));
  };
  const int playerLefts[] = {742, 783, 825, 866, 983};
  for (int i = 0; i < 5; ++i)
    put(QString("RES_EDITMAIN_PLAYER%1_OFF").arg(i + 1), playerLefts[i], 28);
  put("RES_EDITMAIN_PLAYER6_OFF", 901, 25);
  put("VOLUME_SCROOL", 771, 58);
  // Puts the knob at the loud end of its travel, 65 pixels from the track's left edge.
  put("VOLUME_BAR", 771 + 130 - 65, 62);
  for (int i = 0; i < 9; ++i)
    put(QString("RES_EDITMAIN_%1_ON").arg(kModeOrder[i]), kModeLefts[i], 91);
  QSize current;
  const bool elementMode =
      mode == "FELGI" || mode == "BREWKI" || mode == "NAKLEJKI" || mode == "NAPISY";
  for (int slot = 1; slot <= 11; ++slot) {
    // Slots 10 and 11 are skipped where a mode does not use them, instead of getting a blank tile,
    // because that space can hold the brush sliders.
    if (slot == 10 && mode != "NAKLEJKI") continue;
    if (slot == 11 && !elementMode) continue;
    const QPoint at = SlotPos(slot);
    const QString name = QString("RES_EDITMAIN_%1%2_TOOLS_OFF").arg(mode).arg(slot);
    if (byName.count(name)) {
      put(name, at.x(), at.y());
    } else {
      // Trims the 60 high blank to the slot's own height, 58 for slots 4 to 9, so it does not run
      // into the row below.
      const QSize keep = SlotSize(slot, State::Off);
      put(QString("RES_EDITMAIN_TOOL_%1").arg(slot % 2), at.x(), at.y(), keep);
    }
  }
  put("RES_EDITMAIN_ZOOM_OFF", 0, 609);
  put("RES_EDITMAIN_MOVE_ON", 72, 609);
  put("RES_JEDEN_OFF", 158, 150);
  put("RES_HELP_OFF", 985, 151);
  put("RES_COFNIJ_OFF", 918, 104);
  put("RES_PONOW_OFF", 954, 104);
  put("RES_EDITMAIN_X1_OFF", 992, 0);
  put("RES_EDITMAIN_X2_HOVER", 1008, 0);
  if (mode == "LAKIEROWANIE") {
    put("SUWNICA1", 0, 672);
    put("SUWNICA2", 0, 712);
    // Both brush knobs stand at the right end: 118 plus half of the 9 pixel width is 122.5, the
    // last tick. Their tops put the middle on the groove, 680 + 7 = 672 + 15 and 725 + 7 = 712 +
    // 20.
    put("BAR", 118, 680);
    put("BAR", 118, 725);
    put("RES_EDITMAIN_LAKIER_OFF", 2, 749);
  }
  p.end();
  return img;
}

}  // namespace artgen
