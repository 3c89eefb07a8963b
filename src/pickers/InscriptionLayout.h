#pragma once

// The widget-free side of inscriptions: choosing the size at which a text fills the square
// bitmap, drawing it there, and the quad that shows it on the photo.

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include "QuadCorners.h"

struct TViewState;

// The side of the square bitmap an inscription is drawn into, and so of its texture.
constexpr int kInscriptionBitmapSize = 512;
// Sizes above this are never tried: a font whose text does not grow would search forever.
constexpr int kInscriptionMaxPoints = 4096;

// Pixels of a size in points at a resolution, rounded to nearest like the platform's text APIs.
int PointsToPixels(int points, int dpi);
// The family, regular, black, at the pixel size the points give at dpi.
QFont InscriptionFont(const QString& family, int points, int dpi);

// The width and height in pixels of one text at a size in points. The size search asks only
// through this, so a caller can count what it costs.
class TTextMeasure {
 public:
  virtual ~TTextMeasure() = default;
  virtual QSize Measure(int points) = 0;
};

// Measures with the font's metrics: the text's advance and the font's line height.
class TFontTextMeasure : public TTextMeasure {
 public:
  TFontTextMeasure(QString family, QString text, int dpi);
  QSize Measure(int points) override;

 private:
  QString family_;
  QString text_;
  int dpi_;
};

// The largest size from 2 upward at which the text is at most `limit` pixels wide and high,
// or 1 when size 2 does not fit. Sizes are tried one by one, counting up until one fails.
int FitSizeStepwise(TTextMeasure& measure, int limit = kInscriptionBitmapSize);
// The same size with a handful of measurements: one measurement predicts the answer from the
// text's proportions, the predicted boundary (fits, next does not) is checked, and only when the
// prediction misses does it widen the bracket by doubling and close it by halving. Equal to
// FitSizeStepwise whenever a size that does not fit is followed by no size that does.
// `dpi` turns points into the pixels the prediction scales; `guess` is where it starts. The box
// at the size found goes to `fitted`, measured already on the way.
int FitSize(TTextMeasure& measure, int dpi, int limit = kInscriptionBitmapSize, int guess = 32,
            QSize* fitted = nullptr);

// A first guess at the size for a text of this many characters, from its length alone.
int GuessPoints(qsizetype length, int dpi);

// What an OK renders: the padded text, its size and its box in pixels.
struct TInscriptionLayout {
  QString Text;     // the typed text with a space before and after it
  QString Family;
  int Dpi = 96;
  int Points = 1;
  int Width = 0;    // of the text at that size
  int Height = 0;
};

// Pads the typed text, finds its size and measures it.
TInscriptionLayout LayoutInscription(const QString& typed, const QString& family, int dpi);
// A square 24-bit bitmap, white, with the text in black centred on it. With a scale above 1 the
// same drawing at scale times the side: the glyphs' outlines scaled, so the picture is the
// bitmap's at a finer resolution.
QImage RenderInscription(const TInscriptionLayout& layout, int scale = 1);
// The inscription's bitmap drawn again at scale times its side, for a picture larger than the
// editor's; null when the text, font or resolution no longer draw what mask holds (a project
// from another machine's fonts), since the mask is then what the user placed.
QImage RenderInscriptionFiner(const QString& typed, const QString& family, int dpi,
                              const QImage& mask, int scale);
// The quad of a newly placed inscription: centred on the middle of the visible view at half its
// rendered size in screen pixels, its texture coordinates cutting the text's box out of the
// bitmap (rows bottom-up). C0 left-bottom, C1 right-bottom, C2 right-top, C3 left-top.
QuadCorners InscriptionCorners(int width, int height, const TViewState& view);
