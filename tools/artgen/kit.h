#pragma once
// Shared drawing vocabulary of the generator: the theme's colours, its fonts and the few
// surface and text helpers every picture is built from.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>

class TIniFile;

namespace artgen {

// Every word drawn into a picture is an interface text: the generator draws one set per
// language from that language's file. Word(key) is the key's text in the file set last; a key
// without a text ends the run, so no picture silently loses its words.
void SetWords(const TIniFile* texts);
QString Word(const QString& key);

// Dark graphite with a warm amber accent.
namespace theme {
inline const QColor kDeep{0x0f, 0x11, 0x14};
inline const QColor kBase{0x1b, 0x1e, 0x23};
inline const QColor kPanel{0x25, 0x29, 0x30};
inline const QColor kRaised{0x33, 0x38, 0x41};
inline const QColor kRaisedHi{0x45, 0x4b, 0x56};
inline const QColor kEdge{0x52, 0x59, 0x65};
inline const QColor kText{0xe2, 0xe5, 0xea};
inline const QColor kTextDim{0x93, 0x9a, 0xa6};
inline const QColor kAccent{0xf2, 0x9a, 0x2e};
inline const QColor kAccentHi{0xff, 0xc8, 0x6e};
inline const QColor kAccentDark{0xa8, 0x5c, 0x14};
inline const QColor kDanger{0xd9, 0x4a, 0x3a};
}  // namespace theme

// Deterministic noise; every picture seeds its own stream from its name so adding a picture
// never changes another one.
class Rng {
 public:
  explicit Rng(uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
  explicit Rng(const QString& name);
  uint32_t Next();
  double Unit() { return (Next() & 0xffffff) / double(0x1000000); }  // [0, 1)
  int Range(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }

 private:
  uint32_t state_;
};

// Loads DejaVu Sans from the font package so the output does not depend on font configuration.
bool LoadFonts();
QFont Font(double pixels, bool bold = false, bool condensed = false);

QImage NewRgb(int w, int h, const QColor& fill = theme::kBase);
QImage NewArgb(int w, int h);
void BeginPainter(QPainter& p, QImage& img);

// Adds fine grain (+-amount per channel, same for all three) to an opaque picture region.
void AddGrain(QImage& img, const QRect& area, int amount, Rng& rng);
// Brushed-metal streaks: thin horizontal lines of slightly varied brightness.
void AddBrushedStreaks(QImage& img, const QRect& area, int amount, Rng& rng);

// A raised rounded plate with a top highlight and a dark rim.
void RaisedPlate(QPainter& p, const QRectF& r, double radius, const QColor& top,
                 const QColor& bottom);
// A recessed well: darker interior with an inner shadow and a light lower lip.
void Well(QPainter& p, const QRectF& r, double radius, const QColor& fill = theme::kDeep);
// Soft outer glow of the accent colour around a rounded rectangle.
void Glow(QPainter& p, const QRectF& r, double radius, const QColor& c, int strength);

// Text centred in a box, shrunk until it fits the width; a dark shadow keeps it legible.
void Label(QPainter& p, const QRectF& box, const QString& text, double pixels, bool bold,
           const QColor& color, bool condensed = true, bool shadow = true);

}  // namespace artgen
