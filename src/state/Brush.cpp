/*
 * Builds a round brush mask and lays it over the paint layer, adding or removing coverage.
 * GenerateBrush fills the mask first. A pointer position then becomes a dab centre, the centre a
 * top-left origin, and PaintDabWith or EraseDab walks the clipped rows from there and finally
 * marks the tiles dirty. The painting loops for sixteen, eight and one pixel share one arithmetic,
 * so they can hand over in the middle of a row. For held strokes TStrokeTrail remembers the last
 * dab and supplies the centres between pointer positions; it paints nothing itself. The slider
 * functions at the end turn knob positions into the size and soft width that GenerateBrush takes.
 */
#include "Brush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "DabLanes.h"
#include "View.h"
#include "TiledLayer.h"

namespace {

using namespace dab_lanes;

// Round((R - r) / F * 255) with ties to even, computed exactly on integers so the result does not
// depend on how the quotient happens to round in floating point.
int RimValue(int64_t outer, int64_t r, int64_t soft) {
  // With outer 20, soft 10 and r 15, num is 1275, q is 127 and the remainder 5 is exactly half; q
  // is odd, so the result is 128. The caller's rim loop is empty when soft is 0, so the division
  // never sees a zero.
  const int64_t num = (outer - r) * 255;
  int64_t q = num / soft;
  const int64_t twiceRem = 2 * (num % soft);
  if (twiceRem > soft || (twiceRem == soft && (q & 1))) ++q;
  return static_cast<int>(q);
}

// Overwrites instead of blending, so when several circles fall on the same halved pixel the one
// drawn last decides its value.
void Plot(TBrush& brush, int64_t px, int64_t py, int value) {
  const int64_t x = px / 2;  // truncating towards zero, so -1 still lands on column 0
  const int64_t y = py / 2;
  if (x < 0 || y < 0 || x >= brush.Width || y >= brush.Height) return;
  brush.Data[static_cast<size_t>(y * brush.Width + x)] = static_cast<uint8_t>(std::min(value, 255));
}

// Midpoint circle around (128, 128) at double resolution.
void DrawCircle(TBrush& brush, int64_t r, int value) {
  // Brush pixel 64 at double resolution.
  constexpr int64_t cx = 128, cy = 128;
  // Walks one eighth of the circle, from the point straight above or below the centre to the
  // diagonal, and mirrors each point eight ways. The sign of d tells whether y stays or steps
  // inwards.
  int64_t x = 0, y = r, d = 3 - 2 * r;
  do {
    Plot(brush, cx + x, cy + y, value);
    Plot(brush, cx - x, cy + y, value);
    Plot(brush, cx + x, cy - y, value);
    Plot(brush, cx - x, cy - y, value);
    Plot(brush, cx + y, cy + x, value);
    Plot(brush, cx - y, cy + x, value);
    Plot(brush, cx + y, cy - x, value);
    Plot(brush, cx - y, cy - x, value);
    ++x;
    if (d <= 0) {
      // y is at least x - 1 here. The test before the decrement matters for r = 0: x becomes 1
      // while y is 0, and a further step would take y past the end condition, so the loop would
      // not stop.
      d += 4 * x + 6;
    } else if (y != x - 1) {
      --y;
      d += 4 * (x - y) + 10;
    }
  } while (y != x - 1);
}

// The reference arithmetic that the vector versions must match bit for bit, including the
// truncating divisions by 3 and 255. Change it only together with PaintEight and PaintRowAvx2.
inline void PaintPixel(const TStampLayers& layers, uint8_t brushByte, int px, int py,
                       const int shift[3]) {
  const uint8_t* photo = layers.Photo.Pixel(px, py);
  uint8_t* paint = layers.Paint.Pixel(px, py);
  const int grey = (photo[0] + photo[1] + photo[2]) / 3;
  const int b = WeightedCoverage(layers, brushByte, px, py);
  for (int c = 0; c < 3; ++c) {
    const int shaded = std::clamp(grey + shift[c], 0, 255);
    // An old value of 100, a shaded value of 200 and b = 51 give (204 * 100 + 51 * 200) / 255 =
    // 120. At coverage 0 the stored colour is only a leftover, for instance from erasing, and must
    // not bleed into the new one.
    paint[c] =
        static_cast<uint8_t>(paint[3] == 0 ? shaded : ((255 - b) * paint[c] + b * shaded) / 255);
  }
  // Saturates, since 200 + 100 would otherwise wrap to 44 in a byte.
  paint[3] = static_cast<uint8_t>(std::min(255, paint[3] + b));
}

#if defined(__SSE2__)
// Eight pixels at once, channels spread into 16-bit lanes. Same arithmetic as PaintPixel:
// s div 3 = (s * 43691) >> 17 for s <= 765 and v div 255 = (v * 32897) >> 23 for v <= 65025.
inline void PaintEight(const TStampLayers& layers, const uint8_t* brushBytes, int px, int py,
                       const __m128i shift[3]) {
  const __m128i full = _mm_set1_epi16(255);
  const __m128i zero = _mm_setzero_si128();

  // Four bytes a pixel, so the two unaligned loads read exactly eight pixels; the caller must have
  // eight left in the clipped row.
  const __m128i* photo = reinterpret_cast<const __m128i*>(layers.Photo.Pixel(px, py));
  const __m128i p0 = _mm_loadu_si128(photo), p1 = _mm_loadu_si128(photo + 1);
  const __m128i sum =
      _mm_add_epi16(_mm_add_epi16(Channel8(p0, p1, 0), Channel8(p0, p1, 8)), Channel8(p0, p1, 16));
  // The high half of the product is already a shift by 16, and one more makes 17. A sum of 300
  // gives 200, then 100.
  const __m128i grey = _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(-21845)), 1);  // 43691

  __m128i b =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(brushBytes)), zero);
  if (layers.LimitedToArea) {
    const __m128i* area = reinterpret_cast<const __m128i*>(layers.PaintArea.Pixel(px, py));
    const __m128i areaAlpha = Alpha8(_mm_loadu_si128(area), _mm_loadu_si128(area + 1));
    // The product is at most 65025, which fits an unsigned lane but has the sign bit set, so the
    // shift must be the logical one. Full area alpha and a full brush byte give 254, not 255.
    b = _mm_srli_epi16(_mm_mullo_epi16(areaAlpha, b), 8);
  }

  __m128i* paint = reinterpret_cast<__m128i*>(layers.Paint.Pixel(px, py));
  const __m128i q0 = _mm_loadu_si128(paint), q1 = _mm_loadu_si128(paint + 1);
  const __m128i oldAlpha = Alpha8(q0, q1);
  // A transparent pixel takes the shaded colour outright: a blend weight of 255 gives exactly it.
  const __m128i weight = _mm_or_si128(b, _mm_and_si128(_mm_cmpeq_epi16(oldAlpha, zero), full));
  // keep and weight add up to 255, so the mixed sum below stays within 65025 and cannot overflow
  // its 16-bit lane.
  const __m128i keep = _mm_sub_epi16(full, weight);
  __m128i out[3];
  for (int c = 0; c < 3; ++c) {
    // grey + shift runs from -128 to 382, so the clamp needs signed comparisons.
    const __m128i shaded = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(grey, shift[c]), zero), full);
    const __m128i mixed = _mm_add_epi16(_mm_mullo_epi16(keep, Channel8(q0, q1, 8 * c)),
                                        _mm_mullo_epi16(weight, shaded));
    // Shift by 16 through the high half, then by 7, makes 23: a mixed value of 30600 gives 15360,
    // then 120.
    out[c] = _mm_srli_epi16(_mm_mulhi_epu16(mixed, _mm_set1_epi16(-32639)), 7);  // 32897
  }
  // Adds b, not weight: an empty pixel takes the whole colour but only the dab's own coverage.
  const __m128i newAlpha = _mm_min_epi16(_mm_add_epi16(oldAlpha, b), full);
  // Each lane of rg holds red in the low byte and green in the high one, ba likewise blue and
  // alpha. Interleaving the two puts the bytes back in pixel order.
  const __m128i rg = _mm_or_si128(out[0], _mm_slli_epi16(out[1], 8));
  const __m128i ba = _mm_or_si128(out[2], _mm_slli_epi16(newAlpha, 8));
  _mm_storeu_si128(paint, _mm_unpacklo_epi16(rg, ba));
  _mm_storeu_si128(paint + 1, _mm_unpackhi_epi16(rg, ba));
}
#endif

#if defined(CARSTYLER_HAS_AVX2_PATH)
// Sixteen pixels at once; the same steps as PaintEight on twice the width. Packing works within
// each 128-bit half, so the 16-bit lanes hold pixels 0-3, 8-11, 4-7, 12-15 and the brush bytes
// are put in that order too; the final unpacking restores the pixel order.

__attribute__((target("avx2"))) void PaintRowAvx2(const TStampLayers& layers,
                                                  const uint8_t* brushBytes, int px, int py,
                                                  int count, const int shiftBy[3]) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i third = _mm256_set1_epi16(-21845);  // 43691
  const __m256i by255 = _mm256_set1_epi16(-32639);  // 32897
  const __m256i shift[3] = {_mm256_set1_epi16(static_cast<int16_t>(shiftBy[0])),
                            _mm256_set1_epi16(static_cast<int16_t>(shiftBy[1])),
                            _mm256_set1_epi16(static_cast<int16_t>(shiftBy[2]))};
  // Handles whole groups of sixteen only; the caller finishes the remaining columns.
  for (int i = 0; i + 16 <= count; i += 16) {
    const __m256i* photo = reinterpret_cast<const __m256i*>(layers.Photo.Pixel(px + i, py));
    const __m256i p0 = _mm256_loadu_si256(photo), p1 = _mm256_loadu_si256(photo + 1);
    const __m256i sum = _mm256_add_epi16(
        _mm256_add_epi16(Channel16(p0, p1, 0), Channel16(p0, p1, 8)), Channel16(p0, p1, 16));
    const __m256i grey = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, third), 1);

    // 0xD8 swaps the two middle quarters, turning lanes 0-15 into 0-3, 8-11, 4-7, 12-15. Without
    // it the brush bytes of pixels 4-7 would weight pixels 8-11.
    __m256i b = _mm256_permute4x64_epi64(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(brushBytes + i))),
        0xD8);
    if (layers.LimitedToArea) {
      const __m256i* area = reinterpret_cast<const __m256i*>(layers.PaintArea.Pixel(px + i, py));
      const __m256i areaAlpha = Alpha16(_mm256_loadu_si256(area), _mm256_loadu_si256(area + 1));
      b = _mm256_srli_epi16(_mm256_mullo_epi16(areaAlpha, b), 8);
    }

    __m256i* paint = reinterpret_cast<__m256i*>(layers.Paint.Pixel(px + i, py));
    const __m256i q0 = _mm256_loadu_si256(paint), q1 = _mm256_loadu_si256(paint + 1);
    const __m256i oldAlpha = Alpha16(q0, q1);
    const __m256i weight =
        _mm256_or_si256(b, _mm256_and_si256(_mm256_cmpeq_epi16(oldAlpha, zero), full));
    const __m256i keep = _mm256_sub_epi16(full, weight);
    __m256i out[3];
    for (int c = 0; c < 3; ++c) {
      const __m256i shaded =
          _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(grey, shift[c]), zero), full);
      const __m256i mixed = _mm256_add_epi16(_mm256_mullo_epi16(keep, Channel16(q0, q1, 8 * c)),
                                             _mm256_mullo_epi16(weight, shaded));
      out[c] = _mm256_srli_epi16(_mm256_mulhi_epu16(mixed, by255), 7);
    }
    const __m256i newAlpha = _mm256_min_epi16(_mm256_add_epi16(oldAlpha, b), full);
    const __m256i rg = _mm256_or_si256(out[0], _mm256_slli_epi16(out[1], 8));
    const __m256i ba = _mm256_or_si256(out[2], _mm256_slli_epi16(newAlpha, 8));
    // The unpacking also works within each half: the low halves hold pixels 0-3 and 4-7, so the
    // first store writes pixels 0-7 and the second 8-15.
    _mm256_storeu_si256(paint, _mm256_unpacklo_epi16(rg, ba));
    _mm256_storeu_si256(paint + 1, _mm256_unpackhi_epi16(rg, ba));
  }
}
#endif

}  // namespace

// Width and Height must be set beforehand; Data is resized to them and cleared. Radii grow from
// the centre, so where circles overlap after halving the larger, fainter one wins. Size 10 with
// soft 4 gives outer 20 and rim 8: radii 0 to 12 are drawn at 255, radius 13 at 223, and radius 20
// at 0.
void GenerateBrush(TBrush& brush, int size, int soft) {
  brush.Data.assign(static_cast<size_t>(std::max(brush.Width, 0)) * std::max(brush.Height, 0), 0);
  const int64_t outer = 2 * static_cast<int64_t>(size);
  const int64_t rim = 2 * static_cast<int64_t>(soft);
  // No circle larger than this can reach a brush pixel; capping also keeps absurd sizes cheap.
  const int64_t reach = 2 * (static_cast<int64_t>(std::max(brush.Width, brush.Height)) + 130);
  // A circle of negative radius draws nothing (the midpoint loop would never end for one).
  for (int64_t r = 0; r <= std::min(outer - rim, reach); ++r) DrawCircle(brush, r, 255);
  // When soft exceeds size the rim starts at the centre and the brush has no full core: size 10
  // with soft 20 starts at radius 0 with the value 128.
  for (int64_t r = std::max<int64_t>(outer - rim + 1, 0); r <= std::min(outer, reach); ++r) {
    DrawCircle(brush, r, RimValue(outer, r, rim));
  }
}

TDabCentre StampCentre(int x, int y, float viewScale) {
  const TPhotoPixel c = ScaledToDabCentre(x, y, viewScale);
  return {c.X, c.Y};
}

// A brush 128 wide centred on photo pixel 100 gets Left = 36, so brush pixel 64, the middle of the
// generated disc, lands on 100. Near the photo's edge the origin can be negative; the dab
// functions clip it.
TStampOrigin DabOrigin(const TBrush& brush, TDabCentre centre) {
  return {centre.X - brush.Width / 2, centre.Y - brush.Height / 2};
}

TStampOrigin StampOrigin(const TBrush& brush, int x, int y, float viewScale) {
  return DabOrigin(brush, StampCentre(x, y, viewScale));
}

int DabSpacing(int diameter) {
  return std::max(1, diameter / 4);
}

namespace {

// num / den rounded to nearest, halves away from zero; den > 0.
int64_t RoundedQuotient(int64_t num, int64_t den) {
  // Division truncates towards zero, so negative numerators are mirrored first: 7 / 2 gives 4 and
  // -7 / 2 gives -4. Strokes to the left and to the right are therefore spaced alike.
  return num >= 0 ? (2 * num + den) / (2 * den) : -((2 * -num + den) / (2 * den));
}

// Left squared so that comparisons with a squared spacing stay exact.
int64_t SquaredDistance(TDabCentre a, TDabCentre b) {
  const int64_t dx = b.X - a.X, dy = b.Y - a.Y;
  return dx * dx + dy * dy;
}

}  // namespace

// The square root is only a first guess; the two loops below correct n if rounding put it a step
// off. From (0, 0) to (10, 0) with spacing 4, n is 3 and the centres are x = 3, 7 and 10.
void AppendDabsAlong(TDabCentre from, TDabCentre to, int spacing, std::vector<TDabCentre>& out) {
  const int64_t s = std::max(spacing, 1);
  const int64_t d2 = SquaredDistance(from, to);
  // The fewest steps n with n * s >= the length, settled exactly on integers.
  int64_t n = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(std::sqrt(double(d2)) / s)));
  while (n * n * s * s < d2) ++n;
  while (n > 1 && (n - 1) * (n - 1) * s * s >= d2) --n;
  const int64_t dx = int64_t(to.X) - from.X, dy = int64_t(to.Y) - from.Y;
  TDabCentre previous = from;
  for (int64_t i = 1; i < n; ++i) {
    const TDabCentre c{static_cast<int>(from.X + RoundedQuotient(dx * i, n)),
                       static_cast<int>(from.Y + RoundedQuotient(dy * i, n))};
    if (c == previous) continue;  // a short diagonal step can round onto the same pixel
    out.push_back(c);
    previous = c;
  }
  // The last point in between may already have rounded onto the end: from (0, 0) to (1, 1) with
  // spacing 1, the midpoint rounds to (1, 1), which must not be stamped twice.
  if (!(to == previous)) out.push_back(to);
}

void TStrokeTrail::Start(TDabCentre pressed, int spacing) {
  last_ = pressed;
  spacing_ = std::max(spacing, 1);
  started_ = true;
  // Keeps the first move from skipping its dab, even when it acts on the very point of the press.
  lastIsNow_ = false;
}

// With spacing 4, a press at x = 0 and a move to 10 append 0, 3, 7 and 10. The next move, acting
// on 10 and now at 12, appends nothing: 10 is already stamped and 12 is near enough. The one after
// it stamps 12.
void TStrokeTrail::Move(TDabCentre acted, TDabCentre now, std::vector<TDabCentre>& dabs) {
  // The dab the move has always stamped, unless the previous move's trail already ended on it.
  if (!(lastIsNow_ && acted == last_)) {
    dabs.push_back(acted);
    last_ = acted;
  }
  const int64_t s = spacing_;
  // A gap exactly as long as the spacing is not filled.
  lastIsNow_ = SquaredDistance(last_, now) > s * s;
  if (!lastIsNow_) return;
  AppendDabsAlong(last_, now, spacing_, dabs);
  last_ = now;
}

void PaintDab(const TStampLayers& layers, const TBrush& brush, int left, int top, uint32_t color) {
  PaintDabWith(TDabPath::Fastest, layers, brush, left, top, color);
}

void PaintDabWith(TDabPath path, const TStampLayers& layers, const TBrush& brush, int left, int top,
                  uint32_t color) {
  // A colour byte of 128 leaves the photo's grey as it is; lower bytes darken that channel and
  // higher ones brighten it. Grey 100 with a red byte of 200 gives red 172.
  const int shift[3] = {static_cast<int>(color & 0xFF) - 128,
                        static_cast<int>((color >> 8) & 0xFF) - 128,
                        static_cast<int>((color >> 16) & 0xFF) - 128};
  // Nothing after this checks bounds, so the row pointers and the wide loads rest on this clip.
  const TClip clip = ClipFootprint(brush, left, top);
#if defined(__SSE2__)
  const __m128i shiftV[3] = {_mm_set1_epi16(static_cast<int16_t>(shift[0])),
                             _mm_set1_epi16(static_cast<int16_t>(shift[1])),
                             _mm_set1_epi16(static_cast<int16_t>(shift[2]))};
#endif
  for (int j = clip.FirstRow; j < clip.EndRow; ++j) {
    const uint8_t* row = brush.Data.data() + static_cast<size_t>(j) * brush.Width;
    int i = clip.FirstColumn;
#if defined(CARSTYLER_HAS_AVX2_PATH)
    // PaintRowAvx2 is compiled for AVX2 whatever the rest of the program targets, so it may run
    // only after this processor check. A row of 45 columns splits into 32 here, 8 in PaintEight
    // and 5 in PaintPixel.
    if (path == TDabPath::Fastest && CpuHasAvx2()) {
      const int wide = (clip.EndColumn - i) / 16 * 16;
      PaintRowAvx2(layers, row + i, left + i, top + j, wide, shift);
      i += wide;
    }
#endif
#if defined(__SSE2__)
    // Also the path for Fastest on a processor without AVX2.
    if (path != TDabPath::Scalar) {
      for (; i + 8 <= clip.EndColumn; i += 8) {
        PaintEight(layers, row + i, left + i, top + j, shiftV);
      }
    }
#endif
    for (; i < clip.EndColumn; ++i) PaintPixel(layers, row[i], left + i, top + j, shift);
  }
  MarkFootprintDirty(layers.Paint, brush, left, top);
}

// Uses the same weighting as painting, so a dab limited to the area erases only there. The colour
// bytes stay, but once coverage reaches 0 the next paint dab replaces them outright.
void EraseDab(const TStampLayers& layers, const TBrush& brush, int left, int top) {
  const TClip clip = ClipFootprint(brush, left, top);
  for (int j = clip.FirstRow; j < clip.EndRow; ++j) {
    const uint8_t* row = brush.Data.data() + static_cast<size_t>(j) * brush.Width;
    for (int i = clip.FirstColumn; i < clip.EndColumn; ++i) {
      const int px = left + i, py = top + j;
      uint8_t* paint = layers.Paint.Pixel(px, py);
      const int b = WeightedCoverage(layers, row[i], px, py);
      // Stops at 0, since 30 - 100 would wrap to 186 and make the pixel more opaque.
      paint[3] = static_cast<uint8_t>(std::max(0, paint[3] - b));
    }
  }
  MarkFootprintDirty(layers.Paint, brush, left, top);
}

void PaintStamp(const TStampLayers& layers, const TBrush& brush, int x, int y, float viewScale,
                uint32_t color) {
  const TStampOrigin o = StampOrigin(brush, x, y, viewScale);
  PaintDab(layers, brush, o.Left, o.Top, color);
}

void EraseStamp(const TStampLayers& layers, const TBrush& brush, int x, int y, float viewScale) {
  const TStampOrigin o = StampOrigin(brush, x, y, viewScale);
  EraseDab(layers, brush, o.Left, o.Top);
}

// The track position is held between 30 and trackWidth - 20, and the knob's left edge lies 4
// before it. On a track 130 wide at trackLeft 0 the knob therefore runs from 26 to 106.
int SliderKnobLeft(int trackX, int trackLeft, int trackWidth) {
  const int x = std::min(std::max(trackX, 30), trackWidth - 20);
  return x + trackLeft - 4;
}

// The divisor is the distance between the two stops of SliderKnobLeft, so trackWidth must not be
// 50. The knob's offset of 4 is not added back, which shifts the range down: with trackWidth 130,
// knob 26 gives -3.2, rounded to -3, and knob 106 gives 61.
int BrushSizeFromKnob(int knobLeft, int trackWidth) {
  return static_cast<int>(
      std::nearbyint(static_cast<double>(knobLeft - 30) / (trackWidth - 50) * 64.0));
}

// The same fraction as for the size, left unclamped, so it can be slightly negative at the left
// stop.
float BrushSoftnessFromKnob(int knobLeft, int trackWidth) {
  return static_cast<float>(static_cast<double>(knobLeft - 30) / (trackWidth - 50));
}

// Ties go to the even number: size 61 at softness 0.5 gives 30.5 and so 30. A softness of 1 makes
// the rim as wide as the radius.
int BrushSoftWidth(int brushSize, float brushSoftness) {
  return static_cast<int>(std::nearbyint(static_cast<double>(brushSize) * brushSoftness));
}
