#include "InscriptionLayout.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>
#include <limits>

#include "View.h"

namespace {

bool Fits(QSize size, int limit) { return size.height() <= limit && size.width() <= limit; }

// The largest size in points whose pixels stay at or below `pixels`.
int PointsAtMost(double pixels, int dpi) {
  int points = std::max(1, int(std::floor(pixels * 72.0 / dpi)));
  while (points > 1 && PointsToPixels(points, dpi) > pixels) --points;
  while (PointsToPixels(points + 1, dpi) <= pixels && points < kInscriptionMaxPoints) ++points;
  return points;
}

// The largest size at which a box that measured `size` at `points` would still fit, taking width
// and height as proportional to the pixel size.
int PredictFromOne(int points, QSize size, int dpi, int limit) {
  double scale = std::numeric_limits<double>::infinity();
  if (size.width() > 0) scale = std::min(scale, double(limit) / size.width());
  if (size.height() > 0) scale = std::min(scale, double(limit) / size.height());
  if (!std::isfinite(scale)) return kInscriptionMaxPoints;
  return std::min(PointsAtMost(PointsToPixels(points, dpi) * scale, dpi), kInscriptionMaxPoints);
}

// The same between a size that fits and a larger one that does not: each side of the box taken
// as a straight line through its two measurements, which absorbs the fonts' rounded metrics.
int PredictBetween(int lo, QSize loSize, int hi, QSize hiSize, int dpi, int limit) {
  const double p0 = PointsToPixels(lo, dpi), p1 = PointsToPixels(hi, dpi);
  double pixels = p1;
  for (auto [d0, d1] : {std::pair(loSize.width(), hiSize.width()),
                        std::pair(loSize.height(), hiSize.height())})
    if (d1 > limit && d1 > d0) pixels = std::min(pixels, p0 + (limit - d0) * (p1 - p0) / (d1 - d0));
  return PointsAtMost(pixels, dpi);
}

}  // namespace

int PointsToPixels(int points, int dpi) { return (points * dpi + 36) / 72; }

QFont InscriptionFont(const QString& family, int points, int dpi) {
  QFont font(family);
  font.setPixelSize(std::max(1, PointsToPixels(points, dpi)));
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

TFontTextMeasure::TFontTextMeasure(QString family, QString text, int dpi)
    : family_(std::move(family)), text_(std::move(text)), dpi_(dpi) {}

QSize TFontTextMeasure::Measure(int points) {
  const QFontMetrics metrics(InscriptionFont(family_, points, dpi_));
  return {metrics.horizontalAdvance(text_), metrics.height()};
}

int FitSizeStepwise(TTextMeasure& measure, int limit) {
  int size = 1;
  while (size < kInscriptionMaxPoints && Fits(measure.Measure(size + 1), limit)) ++size;
  return size;
}

int FitSize(TTextMeasure& measure, int dpi, int limit, int guess, QSize* fitted) {
  // Every size up to lo fits (size 1 needs no proof); hi does not fit, or lies past the cap.
  int lo = 1, hi = kInscriptionMaxPoints + 1;
  QSize loSize, hiSize;
  int next = std::clamp(guess, 2, kInscriptionMaxPoints);
  // A prediction misses only by rounding; should it keep missing, halving takes over.
  for (int predictions = 0; hi - lo > 1; ++predictions) {
    const QSize size = measure.Measure(next);
    if (Fits(size, limit)) {
      lo = next;
      loSize = size;
    } else {
      hi = next;
      hiSize = size;
    }
    if (hi - lo <= 1) break;
    if (predictions < 4) {
      const bool bracketed = lo > 1 && hi <= kInscriptionMaxPoints;
      const int fit = std::clamp(bracketed ? PredictBetween(lo, loSize, hi, hiSize, dpi, limit)
                                           : PredictFromOne(next, size, dpi, limit),
                                 lo, hi - 1);
      // Check the predicted boundary: the predicted size must fit and the one after it not.
      next = fit > lo ? fit : fit + 1;
    } else {
      next = hi > kInscriptionMaxPoints ? 2 * lo : lo + (hi - lo) / 2;
      next = std::clamp(next, lo + 1, hi - 1);
    }
  }
  if (fitted) *fitted = loSize.isValid() ? loSize : measure.Measure(lo);
  return lo;
}

int GuessPoints(qsizetype length, int dpi) {
  // Letters about half as wide as the size, lines a fifth taller.
  const double pixels = std::min(kInscriptionBitmapSize / 1.2,
                                 kInscriptionBitmapSize / (0.5 * std::max<qsizetype>(1, length)));
  return PointsAtMost(pixels, dpi);
}

TInscriptionLayout LayoutInscription(const QString& typed, const QString& family, int dpi) {
  TInscriptionLayout layout;
  layout.Text = QLatin1Char(' ') + typed + QLatin1Char(' ');
  layout.Family = family;
  layout.Dpi = dpi;
  TFontTextMeasure measure(family, layout.Text, dpi);
  QSize size;
  layout.Points =
      FitSize(measure, dpi, kInscriptionBitmapSize, GuessPoints(layout.Text.size(), dpi), &size);
  layout.Width = size.width();
  layout.Height = size.height();
  return layout;
}

QImage RenderInscription(const TInscriptionLayout& layout, int scale) {
  QImage bitmap(kInscriptionBitmapSize * scale, kInscriptionBitmapSize * scale,
                QImage::Format_RGB888);
  bitmap.fill(Qt::white);
  QPainter p(&bitmap);
  if (scale > 1) p.scale(scale, scale);
  const QFont font = InscriptionFont(layout.Family, layout.Points, layout.Dpi);
  p.setFont(font);
  p.setPen(Qt::black);
  const int x = kInscriptionBitmapSize / 2 - layout.Width / 2;
  const int y = kInscriptionBitmapSize / 2 - layout.Height / 2;
  p.drawText(QPoint(x, y + QFontMetrics(font).ascent()), layout.Text);
  return bitmap;
}

QImage RenderInscriptionFiner(const QString& typed, const QString& family, int dpi,
                              const QImage& mask, int scale) {
  if (scale < 2 || typed.isEmpty() || mask.size() != QSize(kInscriptionBitmapSize, kInscriptionBitmapSize))
    return {};
  QImage finer = RenderInscription(LayoutInscription(typed, family, dpi), scale);
  // Brought back to the mask's size, it must draw what the mask holds.
  const QImage back = finer.scaled(mask.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB888);
  const QImage held = mask.convertToFormat(QImage::Format_RGB888);
  qint64 difference = 0;
  for (int y = 0; y < held.height(); ++y) {
    const uchar* a = back.constScanLine(y);
    const uchar* b = held.constScanLine(y);
    for (int x = 0; x < held.width() * 3; x += 3) difference += std::abs(int(a[x + 2]) - int(b[x + 2]));
  }
  // Edges resample a little differently; another text or font differs by whole glyphs.
  const double mean = double(difference) / (double(held.width()) * held.height());
  return mean <= 2.0 ? finer : QImage();
}

QuadCorners InscriptionCorners(int width, int height, const TViewState& view) {
  const float s = view.ViewScale;
  const float cx = view.ScrollX + view.ViewWidth / 2.0f;
  const float cy = view.ScrollY + view.ViewHeight / 2.0f;
  const float w = float(width), h = float(height), half = kInscriptionBitmapSize / 2.0f,
              side = float(kInscriptionBitmapSize);
  const float left = (cx - w / 4) / s, right = (cx + w / 4) / s;
  const float bottom = (cy + h / 4) / s, top = (cy - h / 4) / s;
  const float s0 = (half - w / 2) / side, s1 = (half + w / 2) / side;
  const float t0 = (half - h / 2) / side, t1 = (half + h / 2) / side;
  QuadCorners q;
  q.c[0] = {left, bottom, s0, t0};
  q.c[1] = {right, bottom, s1, t0};
  q.c[2] = {right, top, s1, t1};
  q.c[3] = {left, top, s0, t1};
  return q;
}
