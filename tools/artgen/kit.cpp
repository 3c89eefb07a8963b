/*
 * Supplies blank images, fonts, repeatable noise, shaded surfaces and fitted text for drawing
 * pictures. Two font families and a borrowed text table are file-level state, so LoadFonts belongs
 * before Font and Label, and SetWords before Word. An image from NewRgb or NewArgb is opened with
 * BeginPainter and closed by the caller. The plate, well, glow and label helpers save and restore
 * the painter, so the caller's pen, brush and font survive them.
 */
#include "kit.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "IniFile.h"

namespace artgen {

namespace {
// Fallback family names, used until LoadFonts replaces them with the names the font files report.
QString g_sans = "DejaVu Sans";
QString g_condensed = "DejaVu Sans Condensed";
const TIniFile* g_words = nullptr;

int Clamp255(int v) {
  return std::clamp(v, 0, 255);
}
}  // namespace

Rng::Rng(const QString& name) {
  // FNV-1a of the name.
  uint32_t h = 2166136261u;
  for (QChar c : name) {
    h ^= c.unicode();
    h *= 16777619u;
  }
  // Zero would make Next return zero forever, as shifts and XORs cannot leave it.
  state_ = h ? h : 1;
}

// A 32-bit xorshift step; a nonzero state never turns into zero.
uint32_t Rng::Next() {
  uint32_t x = state_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state_ = x;
  return x;
}

bool LoadFonts() {
  const QString dir = QStringLiteral(ARTGEN_FONT_DIR "/");
  const QStringList files = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansCondensed.ttf",
                             "DejaVuSansCondensed-Bold.ttf"};
  bool ok = true;
  for (const QString& f : files) {
    const int id = QFontDatabase::addApplicationFont(dir + f);
    if (id < 0) {
      // A file that fails to load makes the result false, but the others are still registered.
      ok = false;
      continue;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) continue;
    if (f.startsWith("DejaVuSansCondensed"))
      g_condensed = families.first();
    else
      g_sans = families.first();
  }
  return ok;
}

QFont Font(double pixels, bool bold, bool condensed) {
  QFont f(condensed ? g_condensed : g_sans);
  // Rounds to whole pixels, so 11.5 gives 12; the floor of 1 is there because Qt rejects a pixel
  // size of zero.
  f.setPixelSize(std::max(1, int(pixels + 0.5)));
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferVerticalHinting);
  f.setStyleStrategy(QFont::PreferAntialias);
  f.setKerning(true);
  return f;
}

QImage NewRgb(int w, int h, const QColor& fill) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

QImage NewArgb(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, so it must be cleared before anything is blended onto
  // it.
  img.fill(Qt::transparent);
  return img;
}

void BeginPainter(QPainter& p, QImage& img) {
  // begin() resets the painter's settings, so the hints have to follow it.
  p.begin(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Needs 32-bit pixels. The area is clipped to the image, and one random number is drawn per
// remaining pixel, so resizing it shifts the rest of the stream.
void AddGrain(QImage& img, const QRect& area, int amount, Rng& rng) {
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) {
      const int d = rng.Range(-amount, amount);
      const QRgb c = line[x];
      line[x] =
          qRgba(Clamp255(qRed(c) + d), Clamp255(qGreen(c) + d), Clamp255(qBlue(c) + d), qAlpha(c));
    }
  }
}

void AddBrushedStreaks(QImage& img, const QRect& area, int amount, Rng& rng) {
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    int d = rng.Range(-amount, amount);
    for (int x = r.left(); x <= r.right(); ++x) {
      // About one pixel in 64 picks a new offset; until then the old one carries on along the row
      // and forms the streak.
      if ((rng.Next() & 63) == 0) d = rng.Range(-amount, amount);
      const QRgb c = line[x];
      line[x] =
          qRgba(Clamp255(qRed(c) + d), Clamp255(qGreen(c) + d), Clamp255(qBlue(c) + d), qAlpha(c));
    }
  }
}

void RaisedPlate(QPainter& p, const QRectF& r, double radius, const QColor& top,
                 const QColor& bottom) {
  p.save();
  // Drop shadow.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 90));
  p.drawRoundedRect(r.translated(0, 1.5), radius, radius);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setBrush(g);
  p.setPen(QPen(QColor(0, 0, 0, 160), 1));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  // Highlight along the upper inner edge.
  QLinearGradient hl(r.topLeft(), r.bottomLeft());
  hl.setColorAt(0, QColor(255, 255, 255, 70));
  hl.setColorAt(0.5, QColor(255, 255, 255, 0));
  p.setPen(QPen(QBrush(hl), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
  p.restore();
}

void Well(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
  p.save();
  p.setPen(Qt::NoPen);
  // Light lower lip, then the dark interior above it.
  p.setBrush(QColor(255, 255, 255, 22));
  // One pixel taller than the well, so a light line stays visible below the dark interior.
  p.drawRoundedRect(r.adjusted(0, 0, 0, 1), radius, radius);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, fill.darker(125));
  g.setColorAt(0.15, fill);
  g.setColorAt(1, fill.lighter(110));
  p.setBrush(g);
  p.setPen(QPen(QColor(0, 0, 0, 170), 1));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.restore();
}

void Glow(QPainter& p, const QRectF& r, double radius, const QColor& c, int strength) {
  p.save();
  p.setBrush(Qt::NoBrush);
  // Widest and faintest first: strength 120 gives alphas 24, 30, 40 and 60 at widths 6.4 down to
  // 1.6, so the strokes build up towards the outline.
  for (int i = 4; i >= 1; --i) {
    QColor k = c;
    k.setAlpha(strength / (i + 1));
    p.setPen(QPen(k, i * 1.6));
    p.drawRoundedRect(r, radius, radius);
  }
  p.restore();
}

// Only the pointer is kept, so the table must outlive the Word calls that use it; null makes Word
// end the run.
void SetWords(const TIniFile* texts) { g_words = texts; }

QString Word(const QString& key) {
  const QString text = g_words ? g_words->ReadString(QStringLiteral("Strings"), key) : QString();
  if (text.isEmpty()) {
    std::fprintf(stderr, "artgen: no text for the picture word %s\n", qPrintable(key));
    std::exit(1);
  }
  return text;
}

void Label(QPainter& p, const QRectF& box, const QString& text, double pixels, bool bold,
           const QColor& color, bool condensed, bool shadow) {
  p.save();
  QFont f = Font(pixels, bold, condensed);
  const QStringList lines = text.split('\n');
  // Shrink until the widest line fits.
  for (double px = pixels; px >= 6; px -= 0.5) {
    f = Font(px, bold, condensed);
    QFontMetricsF fm(f);
    double widest = 0;
    for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
    if (widest <= box.width() - 2) break;
  }
  p.setFont(f);
  if (shadow) {
    p.setPen(QColor(0, 0, 0, 150));
    p.drawText(box.translated(0, 1), Qt::AlignCenter, text);
  }
  p.setPen(color);
  p.drawText(box, Qt::AlignCenter, text);
  p.restore();
}

}  // namespace artgen
