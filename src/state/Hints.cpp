/*
 * Picks the language key of the hint that a press or a mode change calls for, and fills the brush
 * readout from the measured brush.
 */
#include "Hints.h"

#include <algorithm>
#include <cmath>


QString PressHintKey(uint8_t pointerAction, bool bodyMarked) {
  if (bodyMarked || (pointerAction != ActionPaint && pointerAction != ActionErase)) return {};
  return QStringLiteral("PodpowiedzNajpierwZaznacz");
}

QString ModeHintKey(TMode mode, bool paintPresent) {
  if (mode != TMode::Selection || !paintPresent) return {};
  return QStringLiteral("PodpowiedzLakierUkryty");
}

int BrushDiameter(const TBrush& brush) {
  // These starting values survive only an empty brush, which then gives 0; covered columns 3 to 7
  // give 5.
  int first = brush.Width, last = -1;
  for (int y = 0; y < brush.Height; ++y)
    for (int x = 0; x < brush.Width; ++x)
      if (brush.Data[size_t(y) * brush.Width + x]) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return last < first ? 0 : last - first + 1;
}

int SoftnessPercent(float softness) {
  return std::clamp(int(std::lround(softness * 100.0)), 0, 100);
}

QString BrushHintText(const QString& pattern, const TBrush& brush, float softness) {
  return pattern.arg(BrushDiameter(brush)).arg(SoftnessPercent(softness));
}
