#include "Hints.h"

#include <algorithm>
#include <cmath>

#include "TiledLayer.h"

namespace {

bool TileHasCoverage(const TTiledLayer& layer, int column, int row) {
  constexpr int tile = TTiledLayer::TileSize;
  for (int y = row * tile; y < (row + 1) * tile; ++y) {
    const uint8_t* p = layer.Pixel(column * tile, y);
    uint8_t any = 0;
    for (int x = 0; x < tile; ++x) any |= p[x * 4 + 3];
    if (any) return true;
  }
  return false;
}

}  // namespace

bool LayerHasCoverage(const TTiledLayer& layer) {
  constexpr int n = TTiledLayer::TilesPerSide;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      // Dirty is row-major, the texture flags column-major.
      const bool covered =
          layer.Dirty[r * n + c] ? TileHasCoverage(layer, c, r) : !layer.Transparent[c * n + r];
      if (covered) return true;
    }
  return false;
}

QString PressHintKey(uint8_t pointerAction, bool bodyMarked) {
  if (bodyMarked || (pointerAction != ActionPaint && pointerAction != ActionErase)) return {};
  return QStringLiteral("PodpowiedzNajpierwZaznacz");
}

QString ModeHintKey(TMode mode, bool paintPresent) {
  if (mode != TMode::Selection || !paintPresent) return {};
  return QStringLiteral("PodpowiedzLakierUkryty");
}

int BrushDiameter(const TBrush& brush) {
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
