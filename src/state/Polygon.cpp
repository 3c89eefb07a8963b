#include "Polygon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "TiledLayer.h"
#include "EditRecords.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMaskAppliedSide = 2048;

// Makes sure index PolygonCount + 1 (the moving point) exists: the table grows instead of
// refusing corners past the first thousand.
void EnsureMovingPointSlot(TPolygonState& state) {
  const size_t needed = static_cast<size_t>(std::max(state.PolygonCount + 2, 2));
  if (state.PolygonPoints.size() < needed) {
    state.PolygonPoints.resize(std::max(needed, state.PolygonPoints.size() * 2));
  }
}

// The four in-place averages of one pixel, whose eight neighbours stay fixed meanwhile, fold into
// one division: nested floors of integer quotients combine, c4 = (820 * s + c0) div 6561.
//
// Of the eight neighbours only the row above and the left one have new values; the row below,
// the right neighbour and the centre are still original when a pixel is reached, so their part,
// base = 820 * (below three + right) + centre, is computed for a whole row beforehand.
void SoftenBase(const uint8_t* row, int lastColumn, uint32_t* base) {
  const uint8_t* below = row + kPolygonMaskStride;
  for (int x = 1; x <= lastColumn; ++x) {
    base[x] = 820u * (below[x - 1] + below[x] + below[x + 1] + row[x + 1]) + row[x];
  }
}

inline void SoftenPixel(uint8_t* row, const uint32_t* base, int x) {
  const uint8_t* above = row - kPolygonMaskStride;
  const uint32_t s = above[x - 1] + above[x] + above[x + 1] + row[x - 1];
  row[x] = static_cast<uint8_t>((base[x] + 820u * s) / 6561u);
}

// Each row's pixels form a serial chain (a pixel needs its left neighbour's new value), so a band
// of rows runs as a wavefront, each row two columns behind the one above it: the row above is
// then final where this row reads it, and the chains of the band overlap in the processor instead
// of waiting on each other.
template <int kBand>
void SoftenBand(uint8_t* mask, int firstRow, int lastColumn, uint32_t* bases) {
  uint8_t* rows[kBand];
  const uint32_t* base[kBand];
  for (int k = 0; k < kBand; ++k) {
    rows[k] = mask + static_cast<size_t>(firstRow + k) * kPolygonMaskStride;
    uint32_t* b = bases + static_cast<size_t>(k) * kPolygonMaskStride;
    SoftenBase(rows[k], lastColumn, b);
    base[k] = b;
  }
  const int lag = 2 * (kBand - 1);
  const int steps = lastColumn + lag;  // step t puts row k at column t - 2k
  int t = 1;
  for (; t <= steps && t <= lag; ++t) {
    for (int k = 0; k < kBand; ++k) {
      const int x = t - 2 * k;
      if (x >= 1 && x <= lastColumn) SoftenPixel(rows[k], base[k], x);
    }
  }
  for (; t <= lastColumn; ++t) {
    for (int k = 0; k < kBand; ++k) SoftenPixel(rows[k], base[k], t - 2 * k);
  }
  for (; t <= steps; ++t) {
    for (int k = 0; k < kBand; ++k) {
      const int x = t - 2 * k;
      if (x >= 1 && x <= lastColumn) SoftenPixel(rows[k], base[k], x);
    }
  }
}

// Columns [x, end) of one row; each pixel's result depends on its own coverage alone.
void ApplyRow(const uint8_t* m, uint8_t* p, bool subtract, bool alphaOnly, int x = 0,
              int end = kMaskAppliedSide) {
#if defined(__SSE2__)
  const __m128i keep =
      alphaOnly ? _mm_set1_epi32(static_cast<int>(0xFF000000u)) : _mm_set1_epi32(-1);
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= end; x += 16) {
    const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(mv, zero)) == 0xFFFF) continue;  // nothing to add here
    const __m128i lo = _mm_unpacklo_epi8(mv, mv);
    const __m128i hi = _mm_unpackhi_epi8(mv, mv);
    const __m128i spread[4] = {_mm_unpacklo_epi16(lo, lo), _mm_unpackhi_epi16(lo, lo),
                               _mm_unpacklo_epi16(hi, hi), _mm_unpackhi_epi16(hi, hi)};
    for (int q = 0; q < 4; ++q) {
      __m128i* dst = reinterpret_cast<__m128i*>(p + (x + 4 * q) * 4);
      const __m128i e = _mm_and_si128(spread[q], keep);
      const __m128i v = _mm_loadu_si128(dst);
      _mm_storeu_si128(dst, subtract ? _mm_subs_epu8(v, e) : _mm_adds_epu8(v, e));
    }
  }
#endif
  for (; x < end; ++x) {
    const int mv = m[x];
    uint8_t* pixel = p + static_cast<size_t>(x) * 4;
    for (int c = alphaOnly ? 3 : 0; c < 4; ++c) {
      const int v = pixel[c];
      pixel[c] = static_cast<uint8_t>(subtract ? std::max(0, v - mv) : std::min(255, v + mv));
    }
  }
}

// Columns [X0, X1) and rows [Y0, Y1) of the mask; empty when X0 >= X1.
struct TMaskArea {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// Softening carries coverage right and down in place, but each pixel beyond the covered ones
// keeps at most half of what its neighbours hold (820 * 4 < 6561 / 2): eight pixels out nothing
// is left of 255. With ten, the frame of the area, which softening reads and never writes, is
// zero as it is in a softened whole mask.
constexpr int kSoftenReach = 10;

// The rows and columns of the mask holding coverage, widened by kSoftenReach and clipped to the
// mask. Outside it the mask is zero before softening and after.
TMaskArea CoveredArea(const uint8_t* mask) {
  int x0 = kPolygonMaskStride, x1 = -1, y0 = -1, y1 = -1;
  for (int y = 0; y < kPolygonMaskRows; ++y) {
    const uint8_t* row = mask + static_cast<size_t>(y) * kPolygonMaskStride;
    int first = 0;
    while (first < kPolygonMaskStride && row[first] == 0) ++first;
    if (first == kPolygonMaskStride) continue;
    int last = kPolygonMaskStride - 1;
    while (row[last] == 0) --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    if (y0 < 0) y0 = y;
    y1 = y;
  }
  if (y0 < 0) return {};
  return {std::max(0, x0 - kSoftenReach), std::max(0, y0 - kSoftenReach),
          std::min(kPolygonMaskStride, x1 + 1 + kSoftenReach),
          std::min(kPolygonMaskRows, y1 + 1 + kSoftenReach)};
}

// Softens the pixels of area inside the photo's softened part (its outermost rows and columns
// stay), in the same order and with the same results as a pass over the whole photo.
void SoftenArea(uint8_t* mask, const TMaskArea& area, int photoWidth, int photoHeight) {
  const int lastColumn = std::min(photoWidth, kPolygonMaskStride) - 2;
  const int lastRow = std::min(photoHeight, kPolygonMaskRows - 1) - 2;
  const int c0 = std::max(1, area.X0 + 1), c1 = std::min(lastColumn, area.X1 - 2);
  const int r0 = std::max(1, area.Y0 + 1), r1 = std::min(lastRow, area.Y1 - 2);
  if (c1 < c0 || r1 < r0) return;
  // The bands see column c0 - 1 as their column 0.
  uint8_t* origin = mask + (c0 - 1);
  const int columns = c1 - c0 + 1;
  constexpr int kBand = 8;
  std::vector<uint32_t> bases(static_cast<size_t>(kBand) * kPolygonMaskStride);
  int y = r0;
  for (; y + kBand - 1 <= r1; y += kBand) SoftenBand<kBand>(origin, y, columns, bases.data());
  for (; y <= r1; ++y) SoftenBand<1>(origin, y, columns, bases.data());
}

// Applies the coverage of area, zero everywhere else, as ApplyMask does the whole mask.
void ApplyArea(const uint8_t* mask, const TMaskArea& area, TTiledLayer& target, bool subtract,
               bool alphaOnly, std::vector<int>* alikeTiles) {
  constexpr int kTile = TTiledLayer::TileSize, kTiles = TTiledLayer::TilesPerSide;
  const int y1 = std::min(area.Y1, kMaskAppliedSide), x1 = std::min(area.X1, kMaskAppliedSide);
  for (int y = area.Y0; y < y1; ++y)
    ApplyRow(mask + static_cast<size_t>(y) * kPolygonMaskStride, target.Pixel(0, y), subtract,
             alphaOnly, area.X0, x1);
  if (!alikeTiles) return;
  alikeTiles->clear();
  for (int r = 0; r < kTiles; ++r)
    for (int c = 0; c < kTiles; ++c) {
      const int tx0 = c * kTile, ty0 = r * kTile;
      const bool meets = tx0 < x1 && tx0 + kTile > area.X0 && ty0 < y1 && ty0 + kTile > area.Y0;
      const uint8_t first = mask[static_cast<size_t>(ty0) * kPolygonMaskStride + tx0];
      uint8_t differs = 0;
      for (int y = ty0; meets && y < ty0 + kTile; ++y) {
        const uint8_t* row = mask + static_cast<size_t>(y) * kPolygonMaskStride;
        for (int x = tx0; x < tx0 + kTile; ++x) differs |= row[x] ^ first;
      }
      // The last column and row of tiles reach one pixel past the mask, where nothing changes:
      // they count only when the coverage is none.
      const bool edge = c == kTiles - 1 || r == kTiles - 1;
      if (differs == 0 && (!edge || first == 0)) alikeTiles->push_back(r * kTiles + c);
    }
}

// Zeroes bytes; the whole pages among them go back to the system (they read as zero again and
// take no memory until written).
void ZeroReleasing(uint8_t* bytes, size_t count) {
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(bytes);
  const uintptr_t first = (begin + page - 1) / page * page;
  const uintptr_t end = (begin + count) / page * page;
  if (end <= first ||
      madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) != 0) {
    std::memset(bytes, 0, count);
    return;
  }
  std::memset(bytes, 0, first - begin);
  std::memset(reinterpret_cast<uint8_t*>(end), 0, begin + count - end);
}

}  // namespace

void StartPolygon(TPolygonState& state, bool subtract, uint8_t& pointerAction) {
  if (state.PolygonIdle) {
    state.PolygonIdle = false;
    state.PolygonCount = 0;
    ClearMask(state);
  }
  state.PolygonSubtract = subtract;
  pointerAction = ActionPolygon;
}

void AbandonPolygon(TPolygonState& state) {
  if (!state.PolygonIdle) {
    state.PolygonIdle = true;
    state.PolygonCount = 0;
  }
}

void ClearMask(TPolygonState& state) {
  // The row past the applied ones too: no page of the mask is left holding memory.
  ZeroReleasing(state.PolygonMask.data(), state.PolygonMask.size());
}

void SetMovingPoint(TPolygonState& state, TPolygonPoint point) {
  EnsureMovingPointSlot(state);
  state.PolygonPoints[std::max(state.PolygonCount + 1, 0)] = point;
}

bool ReleaseAsksToClose(const TPolygonState& state, float viewScale) {
  if (state.PolygonCount <= 1) return false;
  const TPolygonPoint& moving = state.PolygonPoints[state.PolygonCount + 1];
  const TPolygonPoint& first = state.PolygonPoints[1];
  const double dx = static_cast<double>(moving.x) - first.x;
  const double dy = static_cast<double>(moving.y) - first.y;
  const double radius = 10.0 / viewScale;
  return dx * dx + dy * dy < radius * radius;
}

void AddPolygonCorner(TPolygonState& state) {
  EnsureMovingPointSlot(state);
  if (state.PolygonCount > 0) {
    const TPolygonPoint a = state.PolygonPoints[state.PolygonCount];
    const TPolygonPoint b = state.PolygonPoints[state.PolygonCount + 1];
    ToggleEdge(state.PolygonMask.data(), a.x, a.y, b.x, b.y);
  }
  ++state.PolygonCount;
  EnsureMovingPointSlot(state);
  // The new corner is where the pointer is: the rubber band ends there until the next move,
  // never at a point left in the table by an earlier polygon.
  if (state.PolygonCount > 0)
    state.PolygonPoints[state.PolygonCount + 1] = state.PolygonPoints[state.PolygonCount];
}

void ToggleEdge(uint8_t* mask, int x0, int y0, int x1, int y1) {
  const int n = std::abs(y0 - y1);
  if (n == 0) return;
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const float step = static_cast<float>(x1 - x0) / static_cast<float>(n);
  float fx = static_cast<float>(x0);
  for (int y = y0; y < y1; ++y, fx += step) {
    // Rows and columns outside the mask are skipped rather than written: the tool clamps its
    // corners, but the function must stay safe for any caller.
    if (y < 0 || y >= kPolygonMaskRows) continue;
    const int x = std::max(static_cast<int>(fx), 0);
    uint8_t* row = mask + static_cast<size_t>(y) * kPolygonMaskStride;
    for (int c = x; c < kPolygonMaskStride; ++c) row[c] = static_cast<uint8_t>(255 - row[c]);
  }
}

void SoftenMask(uint8_t* mask, int photoWidth, int photoHeight) {
  SoftenArea(mask, {0, 0, kPolygonMaskStride, kPolygonMaskRows}, photoWidth, photoHeight);
}

void ApplyMask(const uint8_t* mask, TTiledLayer& target, bool subtract, bool alphaOnly,
               std::vector<int>* alikeTiles) {
  constexpr int kTile = TTiledLayer::TileSize, kTiles = TTiledLayer::TilesPerSide;
  static_assert(kTile * kTiles == kMaskAppliedSide);
  // Per tile column of the current tile row: the bits in which the coverage differed from the
  // tile's first value. The last column and row of tiles reach one pixel past the mask, where
  // nothing changes: they count only when the coverage is none.
  uint8_t differs[kTiles] = {};
  if (alikeTiles) alikeTiles->clear();
  for (int y = 0; y < kMaskAppliedSide; ++y) {
    const uint8_t* row = mask + static_cast<size_t>(y) * kPolygonMaskStride;
    ApplyRow(row, target.Pixel(0, y), subtract, alphaOnly);
    if (!alikeTiles) continue;
    const int tileRow = y / kTile;
    for (int c = 0; c < kTiles; ++c) {
      const uint8_t first = mask[static_cast<size_t>(tileRow * kTile) * kPolygonMaskStride + c * kTile];
      uint8_t d = 0;
      for (int x = c * kTile; x < (c + 1) * kTile; ++x) d |= row[x] ^ first;
      differs[c] |= d;
    }
    if (y % kTile == kTile - 1)
      for (int c = 0; c < kTiles; ++c) {
        const bool edge = c == kTiles - 1 || tileRow == kTiles - 1;
        const uint8_t first = mask[static_cast<size_t>(tileRow * kTile) * kPolygonMaskStride + c * kTile];
        if (differs[c] == 0 && (!edge || first == 0)) alikeTiles->push_back(tileRow * kTiles + c);
        differs[c] = 0;
      }
  }
}

int RemoveLastCorners(TPolygonState& state, int count) {
  int removed = 0;
  const TPolygonPoint moving = state.PolygonPoints[std::max(state.PolygonCount + 1, 0)];
  for (; removed < count && state.PolygonCount > 0; ++removed) {
    // An edge's toggle undoes itself: the mask is 0 or 255 while the polygon is open.
    if (state.PolygonCount > 1) {
      const TPolygonPoint a = state.PolygonPoints[state.PolygonCount - 1];
      const TPolygonPoint b = state.PolygonPoints[state.PolygonCount];
      ToggleEdge(state.PolygonMask.data(), a.x, a.y, b.x, b.y);
    }
    --state.PolygonCount;
  }
  SetMovingPoint(state, moving);
  return removed;
}

bool ClosePolygon(TPolygonState& state, TTiledLayer& target, int photoWidth, int photoHeight,
                  bool paintingMode, std::vector<int>* alikeTiles) {
  if (state.PolygonIdle) return false;
  if (state.PolygonCount > 0) {
    EnsureMovingPointSlot(state);
    const TPolygonPoint first = state.PolygonPoints[1];
    const TPolygonPoint last = state.PolygonPoints[state.PolygonCount];
    state.PolygonPoints[state.PolygonCount + 1] = first;
    ToggleEdge(state.PolygonMask.data(), last.x, last.y, first.x, first.y);
  }
  // Only the part of the mask the polygon covers is softened and applied: the rest is zero and
  // stays so, and its memory is never touched.
  const TMaskArea area = CoveredArea(state.PolygonMask.data());
  SoftenArea(state.PolygonMask.data(), area, photoWidth, photoHeight);
  ApplyArea(state.PolygonMask.data(), area, target, state.PolygonSubtract, state.PolygonAlphaOnly,
            alikeTiles);
  state.PolygonCount = -1;
  ClearMask(state);
  if (paintingMode) state.PaintLimitedToArea = true;
  return true;
}
