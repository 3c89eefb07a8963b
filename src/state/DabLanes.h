#pragma once

// What the grey-shift and the natural dab share: the footprint's clipping to the layer, the paint
// area's weighting of the brush, and the vector lanes' channel unpacking. Internal to the brush
// code; inline so each dab loop keeps its own tight code.

#include <algorithm>
#include <cstdint>

#include "Brush.h"
#include "TiledLayer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CARSTYLER_HAS_AVX2_PATH 1
#endif

namespace dab_lanes {

inline constexpr int kLayerLast = TTiledLayer::Side - 1;  // the last pixel a dab may touch

// The brush byte as far as the paint area lets it through.
inline uint8_t WeightedCoverage(const TStampLayers& layers, uint8_t b, int px, int py) {
  if (!layers.LimitedToArea) return b;
  return static_cast<uint8_t>((layers.PaintArea.Pixel(px, py)[3] * b) >> 8);
}

// The footprint's brush columns [first, end) and rows that fall inside the layer.
struct TClip {
  int FirstColumn, EndColumn, FirstRow, EndRow;
};
inline TClip ClipFootprint(const TBrush& brush, int left, int top) {
  return {std::max(0, -left), std::min(brush.Width, kLayerLast + 1 - left), std::max(0, -top),
          std::min(brush.Height, kLayerLast + 1 - top)};
}

// A footprint spans at most two tiles each way, so its four corners name every tile it touched.
inline void MarkFootprintDirty(TTiledLayer& paint, const TBrush& brush, int left, int top) {
  const int right = left + brush.Width - 1;
  const int bottom = top + brush.Height - 1;
  constexpr int tile = TTiledLayer::TileSize;
  paint.MarkTileDirty(left / tile, top / tile);
  paint.MarkTileDirty(right / tile, top / tile);
  paint.MarkTileDirty(left / tile, bottom / tile);
  paint.MarkTileDirty(right / tile, bottom / tile);
}

#if defined(__SSE2__)
// One channel (at bit offset bits) of eight RGBA pixels, as 16-bit lanes.
inline __m128i Channel8(__m128i lo, __m128i hi, int bits) {
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, bits), byteMask),
                         _mm_and_si128(_mm_srli_epi32(hi, bits), byteMask));
}
inline __m128i Alpha8(__m128i lo, __m128i hi) {
  return _mm_packs_epi32(_mm_srli_epi32(lo, 24), _mm_srli_epi32(hi, 24));
}
#endif

#if defined(CARSTYLER_HAS_AVX2_PATH)
// The same for sixteen pixels; packing works within each 128-bit half, so the lanes hold pixels
// 0-3, 8-11, 4-7, 12-15.
__attribute__((target("avx2"), always_inline)) inline __m256i Channel16(__m256i lo, __m256i hi,
                                                                        int bits) {
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  return _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(lo, bits), byteMask),
                            _mm256_and_si256(_mm256_srli_epi32(hi, bits), byteMask));
}
__attribute__((target("avx2"), always_inline)) inline __m256i Alpha16(__m256i lo, __m256i hi) {
  return _mm256_packs_epi32(_mm256_srli_epi32(lo, 24), _mm256_srli_epi32(hi, 24));
}

inline bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace dab_lanes
