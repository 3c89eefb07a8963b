/*
 * Recolours a photo while keeping its light and shade. The lightness of the body is measured
 * first, then a table is built in OKLab that gives a finished colour for each of the 256 grey
 * levels, and brush dabs blend those colours into the paint layer. A dab reads the table per
 * pixel, or a layer that ShadePhoto has filled from it beforehand. Rows are painted in the widest
 * blocks the processor allows, with narrower code for what is left over. The functions at the end
 * put numbers on a colour or on a finished paint job.
 */
#include "NaturalPaint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "DabLanes.h"
#include "TiledLayer.h"

namespace {

using namespace dab_lanes;

constexpr double kPi = 3.14159265358979323846;

// Encoded channel to linear light, both 0 ... 1. The colour matrices below hold for linear light
// only: an encoded 0.5 is about 0.214 of full light.
double DecodeSrgb(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// The inverse of DecodeSrgb; its threshold is the other one carried over, 0.04045 / 12.92 =
// 0.0031308. Negative input takes the straight piece, so pow does not see it.
double EncodeSrgb(double v) {
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

struct TRgb {
  double r, g, b;  // linear light
};

// Undoes ColorToOkLab step by step: back to the cube roots, cubed, then mixed to red, green and
// blue. A colour that sRGB cannot show comes out with channels below 0 or above 1, which the gamut
// test relies on.
TRgb OkLabToLinear(const TOkLab& c) {
  const double l_ = c.L + 0.3963377774 * c.a + 0.2158037573 * c.b;
  const double m_ = c.L - 0.1055613458 * c.a - 0.0638541728 * c.b;
  const double s_ = c.L - 0.0894841775 * c.a - 1.2914855480 * c.b;
  const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  return {+4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

// The model's curve family: phi(0) = 0, phi(1) = 1, phi'(0) = slope, monotone and smooth,
// exponential so that a steep start saturates gently and a shallow one accelerates gently.
double Phi(double t, double slope) {
  // phi_beta(t) = (1 - e^(-beta t)) / (1 - e^(-beta)), phi'(0) = beta / (1 - e^(-beta)).
  const auto startSlope = [](double beta) {
    // At beta 0 the quotient is 0 / 0 and its limit is 1. The slope rises steadily with beta,
    // which is what lets the bisection below find it.
    return std::abs(beta) < 1e-9 ? 1.0 : beta / -std::expm1(-beta);
  };
  double lo = -60, hi = 60;
  // Only slopes between those of beta -60 (almost 0) and beta 60 (about 60) can be reached; others
  // are moved to the nearer end.
  slope = std::clamp(slope, startSlope(lo), startSlope(hi));
  // Eighty halvings shrink the range of 120 to about 1e-22.
  for (int i = 0; i < 80; ++i) {
    const double mid = 0.5 * (lo + hi);
    (startSlope(mid) < slope ? lo : hi) = mid;
  }
  const double beta = 0.5 * (lo + hi);
  // The curve flattens into the straight line here, and the formula below would divide 0 by 0.
  if (std::abs(beta) < 1e-9) return t;
  return std::expm1(-beta * t) / std::expm1(-beta);
}

// Encoded sRGB channels (0 ... 1) of an OKLab colour.
void ToEncoded(const TOkLab& c, double out[3]) {
  const TRgb lin = OkLabToLinear(c);
  out[0] = EncodeSrgb(std::max(0.0, lin.r));
  out[1] = EncodeSrgb(std::max(0.0, lin.g));
  out[2] = EncodeSrgb(std::max(0.0, lin.b));
  // Negative linear values are outside the gamut; keep them visible to the gamut test.
  if (lin.r < 0) out[0] = lin.r;
  if (lin.g < 0) out[1] = lin.g;
  if (lin.b < 0) out[2] = lin.b;
}

// Inside the gamut with a margin of half a level, so mid-tones never round onto 0 or 255.
bool InsideMargin(const double enc[3]) {
  // In levels the bounds are 0.75 and 254.25, which Pack rounds to 1 and 254.
  constexpr double lo = 0.75 / 255, hi = 254.25 / 255;
  return enc[0] >= lo && enc[0] <= hi && enc[1] >= lo && enc[1] <= hi && enc[2] >= lo &&
         enc[2] <= hi;
}

// Red goes into the lowest byte, then green, then blue; the top byte stays 0. The clamp turns the
// negative values that ToEncoded lets through into 0.
uint32_t Pack(const double enc[3]) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const long v = std::lround(std::clamp(enc[c], 0.0, 1.0) * 255.0);
    out |= static_cast<uint32_t>(v) << (8 * c);
  }
  return out;
}

double Luma(const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

// The scalar blend for one pixel. On a still transparent pixel the shaded colour is taken whole,
// whatever the brush weight, so the soft rim of a first dab does not mix with the meaningless
// colour stored there; the weight then shows in the alpha alone.
inline void PaintPixel(const TStampLayers& layers, uint8_t brushByte, int px, int py,
                       const TShadeTable& table, const TTiledLayer* shadedLayer) {
  const uint8_t* photo = layers.Photo.Pixel(px, py);
  uint8_t* paint = layers.Paint.Pixel(px, py);
  uint32_t shaded;
  if (shadedLayer) {
    const uint8_t* s = shadedLayer->Pixel(px, py);
    shaded = s[0] | (s[1] << 8) | (static_cast<uint32_t>(s[2]) << 16);
  } else {
    shaded = table[(photo[0] + photo[1] + photo[2]) / 3];
  }
  const int b = WeightedCoverage(layers, brushByte, px, py);
  for (int c = 0; c < 3; ++c) {
    const int s = static_cast<int>((shaded >> (8 * c)) & 0xFF);
    // With old colour 100, shade 200 and b = 64: (191 * 100 + 64 * 200) / 255 = 125.
    paint[c] = static_cast<uint8_t>(paint[3] == 0 ? s : ((255 - b) * paint[c] + b * s) / 255);
  }
  // Written after the colours, because the loop above tests the old alpha. Overlapping dabs add up
  // until 255.
  paint[3] = static_cast<uint8_t>(std::min(255, paint[3] + b));
}

#if defined(__SSE2__)
// Eight pixels: the grey levels in 16-bit lanes, the table read per pixel, then the blend of
// PaintDab's vector path (v div 255 = (v * 32897) >> 23 for v <= 65025).
// With shaded given, the colours are read from that layer instead (already looked up).
inline void PaintEight(const TStampLayers& layers, const uint8_t* brushBytes, int px, int py,
                       const TShadeTable& table, const TTiledLayer* shaded) {
  const __m128i full = _mm_set1_epi16(255);
  const __m128i zero = _mm_setzero_si128();

  __m128i s0, s1;
  if (shaded) {
    const __m128i* src = reinterpret_cast<const __m128i*>(shaded->Pixel(px, py));
    s0 = _mm_loadu_si128(src);
    s1 = _mm_loadu_si128(src + 1);
  } else {
    const __m128i* photo = reinterpret_cast<const __m128i*>(layers.Photo.Pixel(px, py));
    const __m128i p0 = _mm_loadu_si128(photo), p1 = _mm_loadu_si128(photo + 1);
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(Channel8(p0, p1, 0), Channel8(p0, p1, 8)), Channel8(p0, p1, 16));
    alignas(16) uint16_t grey[8];
    // The high half of the product is a shift by 16 and one more makes 17, which divides by 3 and
    // drops the fraction: a sum of 764 gives 254, 765 gives 255. The constant is 43691 written as
    // a signed 16-bit number.
    _mm_store_si128(reinterpret_cast<__m128i*>(grey),
                    _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(-21845)), 1));  // 43691
    const auto entry = [&table, &grey](int k) { return static_cast<int>(table[grey[k]]); };
    s0 = _mm_setr_epi32(entry(0), entry(1), entry(2), entry(3));
    s1 = _mm_setr_epi32(entry(4), entry(5), entry(6), entry(7));
  }

  // Loads just eight bytes, so nothing beyond these eight brush pixels is read.
  __m128i b =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(brushBytes)), zero);
  if (layers.LimitedToArea) {
    const __m128i* area = reinterpret_cast<const __m128i*>(layers.PaintArea.Pixel(px, py));
    const __m128i areaAlpha = Alpha8(_mm_loadu_si128(area), _mm_loadu_si128(area + 1));
    // The product is at most 65025 and fits a 16-bit lane. The shift divides by 256, so full brush
    // on full area gives 254.
    b = _mm_srli_epi16(_mm_mullo_epi16(areaAlpha, b), 8);
  }

  __m128i* paint = reinterpret_cast<__m128i*>(layers.Paint.Pixel(px, py));
  const __m128i q0 = _mm_loadu_si128(paint), q1 = _mm_loadu_si128(paint + 1);
  const __m128i oldAlpha = Alpha8(q0, q1);
  // Where the old alpha is 0 the comparison sets all bits, the weight becomes 255 and keep 0: the
  // first-dab rule of PaintPixel without a branch.
  const __m128i weight = _mm_or_si128(b, _mm_and_si128(_mm_cmpeq_epi16(oldAlpha, zero), full));
  const __m128i keep = _mm_sub_epi16(full, weight);
  __m128i out[3];
  for (int c = 0; c < 3; ++c) {
    // Keep and weight add up to 255, so the sum stays within 65025, the limit for the division
    // that follows.
    const __m128i mixed = _mm_add_epi16(_mm_mullo_epi16(keep, Channel8(q0, q1, 8 * c)),
                                        _mm_mullo_epi16(weight, Channel8(s0, s1, 8 * c)));
    out[c] = _mm_srli_epi16(_mm_mulhi_epu16(mixed, _mm_set1_epi16(-32639)), 7);  // 32897
  }
  // The alpha adds the plain brush weight b, not the forced 255, so a first dab keeps its soft
  // rim.
  const __m128i newAlpha = _mm_min_epi16(_mm_add_epi16(oldAlpha, b), full);
  const __m128i rg = _mm_or_si128(out[0], _mm_slli_epi16(out[1], 8));
  const __m128i ba = _mm_or_si128(out[2], _mm_slli_epi16(newAlpha, 8));
  // Interleaving the red-green and blue-alpha pairs restores whole pixels: the low half holds the
  // first four, the high half the next four.
  _mm_storeu_si128(paint, _mm_unpacklo_epi16(rg, ba));
  _mm_storeu_si128(paint + 1, _mm_unpackhi_epi16(rg, ba));
}
#endif

#if defined(CARSTYLER_HAS_AVX2_PATH)
// Lets these functions use AVX2 in a build aimed at older processors. They may run only after a
// check of the processor, as PaintDabFrom makes.
#define CARSTYLER_AVX2 __attribute__((target("avx2"), always_inline))
// The shaded colours of eight photo pixels, gathered from the table in pixel order.
CARSTYLER_AVX2 inline __m256i Shade8(__m256i p, const TShadeTable& table) {
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256i sum = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_and_si256(p, byteMask),
                       _mm256_and_si256(_mm256_srli_epi32(p, 8), byteMask)),
      _mm256_and_si256(_mm256_srli_epi32(p, 16), byteMask));
  // s div 3 = (s * 43691) >> 17 for s <= 765.
  const __m256i grey = _mm256_srli_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(43691)), 17);
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table.data()), grey, 4);
}
#undef CARSTYLER_AVX2

// Sixteen pixels at a time; lanes are ordered as in PaintDab's wide path, and the shaded colours
// pass through the same packing as the paint pixels, so they line up.
__attribute__((target("avx2"))) void PaintRowAvx2(const TStampLayers& layers,
                                                  const uint8_t* brushBytes, int px, int py,
                                                  int count, const TShadeTable& table,
                                                  const TTiledLayer* shaded) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i by255 = _mm256_set1_epi16(-32639);  // 32897
  // Only whole groups of sixteen are painted; the caller must handle the rest of the row.
  for (int i = 0; i + 16 <= count; i += 16) {
    __m256i s0, s1;
    if (shaded) {
      const __m256i* src = reinterpret_cast<const __m256i*>(shaded->Pixel(px + i, py));
      s0 = _mm256_loadu_si256(src);
      s1 = _mm256_loadu_si256(src + 1);
    } else {
      const __m256i* photo = reinterpret_cast<const __m256i*>(layers.Photo.Pixel(px + i, py));
      s0 = Shade8(_mm256_loadu_si256(photo), table);
      s1 = Shade8(_mm256_loadu_si256(photo + 1), table);
    }

    // Swaps the two middle quarters, giving pixels 0-3, 8-11, 4-7, 12-15. That is the order in
    // which packing within 128-bit halves leaves the channels; without the swap brush weights
    // would land on the wrong pixels.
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
      const __m256i mixed = _mm256_add_epi16(_mm256_mullo_epi16(keep, Channel16(q0, q1, 8 * c)),
                                             _mm256_mullo_epi16(weight, Channel16(s0, s1, 8 * c)));
      out[c] = _mm256_srli_epi16(_mm256_mulhi_epu16(mixed, by255), 7);
    }
    const __m256i newAlpha = _mm256_min_epi16(_mm256_add_epi16(oldAlpha, b), full);
    const __m256i rg = _mm256_or_si256(out[0], _mm256_slli_epi16(out[1], 8));
    const __m256i ba = _mm256_or_si256(out[2], _mm256_slli_epi16(newAlpha, 8));
    // Unpacking also works within the halves, so it undoes that order by itself: pixels 0-7 come
    // out here and 8-15 in the next store.
    _mm256_storeu_si256(paint, _mm256_unpacklo_epi16(rg, ba));
    _mm256_storeu_si256(paint + 1, _mm256_unpackhi_epi16(rg, ba));
  }
}
#endif

}  // namespace

// Reads red from the lowest byte and ignores the top one. Linear light is mixed into three
// cone-like responses, whose cube roots give L (0 black ... 1 white) and the colour axes a and b.
TOkLab ColorToOkLab(uint32_t color) {
  const double r = DecodeSrgb((color & 0xFF) / 255.0);
  const double g = DecodeSrgb(((color >> 8) & 0xFF) / 255.0);
  const double b = DecodeSrgb(((color >> 16) & 0xFF) / 255.0);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

uint32_t OkLabToColor(const TOkLab& lab) {
  double enc[3];
  ToEncoded(lab, enc);
  return Pack(enc);
}

double GreyLightness(int grey) {
  // The multiplication copies the grey into all three channels: 128 becomes 0x808080.
  return ColorToOkLab(static_cast<uint32_t>(std::clamp(grey, 0, 255)) * 0x010101u).L;
}

// Sums up the body by percentiles, which a few glints or dark gaps hardly move, unlike a mean.
TBodyLightness BodyLightnessFromHistogram(const std::array<uint64_t, 256>& weightByGrey) {
  uint64_t total = 0;
  for (uint64_t w : weightByGrey) total += w;
  // Without weight there are no percentiles, so the type's own defaults are returned.
  if (total == 0) return {};
  // The grey level at which the running weight first reaches the given share.
  const auto percentile = [&](double share) {
    const double want = share * static_cast<double>(total);
    uint64_t run = 0;
    for (int g = 0; g < 256; ++g) {
      run += weightByGrey[g];
      if (static_cast<double>(run) >= want) return GreyLightness(g);
    }
    return GreyLightness(255);
  };
  // Half the distance from the 16th to the 84th percentile equals one standard deviation for a
  // bell-shaped spread. The floor of 0.01 keeps an evenly lit body from having no spread at all.
  return {percentile(0.5), std::max(0.01, 0.5 * (percentile(0.84) - percentile(0.16)))};
}

TBodyLightness MeasureBody(const TTiledLayer& photo, const TTiledLayer& mask,
                           int width, int height) {
  // Sizes beyond the layer are cut to it, so the row pointers stay inside.
  width = std::clamp(width, 0, TTiledLayer::Side);
  height = std::clamp(height, 0, TTiledLayer::Side);
  std::array<uint64_t, 256> byMask{}, all{};
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = photo.Pixel(0, y);
    const uint8_t* m = mask.Pixel(0, y);
    for (int x = 0; x < width; ++x, p += 4, m += 4) {
      const int grey = (p[0] + p[1] + p[2]) / 3;
      // Weighted by the mask's alpha, so a half-covered edge pixel counts half.
      byMask[grey] += m[3];
      ++all[grey];
    }
  }
  // One covered pixel is enough to use the mask; a wholly empty mask falls back on the entire
  // picture.
  for (uint64_t w : byMask)
    if (w) return BodyLightnessFromHistogram(byMask);
  return BodyLightnessFromHistogram(all);
}

// Chooses where the body's median lands (Mid), how steep the contrast is there (Slope) and how
// bright highlights get (Top). The last step caps Mid: a spread of 0.1 allows 0.85, and wide
// spreads lower the cap no further than 0.75.
TPaintCurve PaintCurve(double chosen, const TBodyLightness& body) {
  chosen = std::clamp(chosen, 0.0, 1.0);
  TPaintCurve curve;
  // Dark paints: below this lightness the mid-tone, slope and top ease towards black's.
  constexpr double dark = 0.3;
  if (chosen < dark) {
    // Black gives 0.17, 1.15 and 0.6; a lightness of 0.15 gives 0.235, 1.075 and 0.8; at 0.3 the
    // values arrive at 0.3, 1 and 1, so Mid joins the plain case without a jump.
    const double t = chosen / dark;
    curve.Mid = 0.17 + (dark - 0.17) * t;
    curve.Slope = 1.15 - 0.15 * t;
    curve.Top = 0.6 + 0.4 * t;
  } else if (chosen > 0.85) {
    // Squeezes 0.85 ... 1 into 0.85 ... 0.92, so even pure white paint leaves space for brighter
    // highlights.
    curve.Mid = 0.85 + (chosen - 0.85) * (0.07 / 0.15);
  } else {
    curve.Mid = chosen;
  }
  // Room above the mid-tone for one and a half spreads of the body's highlights.
  curve.Mid = std::min(curve.Mid, std::max(0.75, 1.0 - 1.5 * body.Spread));
  return curve;
}

// Maps photo lightness to paint lightness with two Phi pieces that meet at the median: 0 stays 0,
// the median becomes Mid and 1 becomes Top. The slopes passed to Phi are rescaled by the size of
// their piece, so both sides arrive at the median with the same slope and no crease shows.
double NaturalLightness(double L, const TBodyLightness& body, const TPaintCurve& curve) {
  L = std::clamp(L, 0.0, 1.0);
  // These limits keep the divisors m, c, 1 - m and top - c above zero, and leave room for top's
  // minimum of c + 0.02.
  const double m = std::clamp(body.Median, 0.05, 0.95);
  const double c = std::clamp(curve.Mid, 0.02, 0.98);
  const double top = std::clamp(curve.Top, c + 0.02, 1.0);
  const double slope = curve.Slope;
  if (L <= m) {
    // Mirrored so that the slope given is the one at the median.
    return c * (1.0 - Phi(1.0 - L / m, slope * m / c));
  }
  return c + (top - c) * Phi((L - m) / (1.0 - m), slope * (1.0 - m) / (top - c));
}

// Hue is fixed by the chosen colour, lightness follows the photo's grey, and chroma is adapted to
// both. The table holds for one colour on one measured body and must be rebuilt when either
// changes.
TShadeTable NaturalShadeTable(uint32_t color, const TBodyLightness& body) {
  const TOkLab chosen = ColorToOkLab(color);
  const double chroma = std::hypot(chosen.a, chosen.b);
  const double hue = std::atan2(chosen.b, chosen.a);
  const TPaintCurve curve = PaintCurve(chosen.L, body);
  const double mid = curve.Mid;
  TShadeTable table{};
  for (int g = 0; g < 256; ++g) {
    const double L = NaturalLightness(GreyLightness(g), body, curve);
    // Chroma follows lightness below the mid-tone (the same pigment in less light) and eases off
    // to none towards the top above it (the highlight is the light source's colour).
    double ease = 1.0;
    if (L < mid) {
      // With mid 0.5, a lightness of 0.25 keeps half the chroma.
      ease = L / mid;
    } else {
      // Halfway to the top t is 0.5 and three quarters of the chroma remain; the square makes the
      // loss slow near the mid-tone.
      const double t = (L - mid) / std::max(1e-6, curve.Top - mid);
      ease = 1.0 - t * t;
    }
    const double want = chroma * std::clamp(ease, 0.0, 1.0);
    // Bring the chroma in at constant lightness and hue until the colour fits.
    const auto at = [&](double C, double enc[3]) {
      ToEncoded({L, C * std::cos(hue), C * std::sin(hue)}, enc);
    };
    double enc[3];
    at(want, enc);
    if (!InsideMargin(enc)) {
      // Tries the plain grey of this lightness first. If that is outside the margin too, close to
      // black or white, less chroma cannot help and the grey itself is stored.
      at(0, enc);
      if (InsideMargin(enc)) {
        // lo is a chroma that fits and hi one that does not; the halving closes in on the limit
        // between them.
        double lo = 0, hi = want;
        for (int i = 0; i < 30; ++i) {
          const double C = 0.5 * (lo + hi);
          at(C, enc);
          (InsideMargin(enc) ? lo : hi) = C;
        }
        // enc still holds the last trial, which may not fit, so the colour is worked out again
        // from lo.
        at(lo, enc);
      }
    }
    table[g] = Pack(enc);
  }
  return table;
}

namespace {
// Shared by both kinds of dab: with shaded given the table is not read. The footprint is clipped
// first, so the row painters need no bounds checks of their own.
void PaintDabFrom(TDabPath path, const TStampLayers& layers, const TBrush& brush, int left, int top,
                  const TShadeTable& table, const TTiledLayer* shaded) {
  const TClip clip = ClipFootprint(brush, left, top);
  for (int j = clip.FirstRow; j < clip.EndRow; ++j) {
    const uint8_t* row = brush.Data.data() + static_cast<size_t>(j) * brush.Width;
    int i = clip.FirstColumn;
#if defined(CARSTYLER_HAS_AVX2_PATH)
    if (path == TDabPath::Fastest && CpuHasAvx2()) {
      // Rounds down to whole sixteens: of 45 columns, 32 go here, 8 to PaintEight and 5 to
      // PaintPixel.
      const int wide = std::max(0, clip.EndColumn - i) / 16 * 16;
      PaintRowAvx2(layers, row + i, left + i, top + j, wide, table, shaded);
      i += wide;
    }
#endif
#if defined(__SSE2__)
    if (path != TDabPath::Scalar) {
      for (; i + 8 <= clip.EndColumn; i += 8)
        PaintEight(layers, row + i, left + i, top + j, table, shaded);
    }
#endif
    for (; i < clip.EndColumn; ++i) PaintPixel(layers, row[i], left + i, top + j, table, shaded);
  }
  MarkFootprintDirty(layers.Paint, brush, left, top);
}
}  // namespace

void PaintDabTable(TDabPath path, const TStampLayers& layers, const TBrush& brush, int left,
                   int top, const TShadeTable& table) {
  PaintDabFrom(path, layers, brush, left, top, table, nullptr);
}

// Does the table lookup once for the whole layer, so that dabs can copy colours instead. The
// result must be made again after a change of photo or table.
void ShadePhoto(const TTiledLayer& photo, const TShadeTable& table,
                TTiledLayer& shaded) {
  for (int y = 0; y < TTiledLayer::Side; ++y) {
    const uint8_t* p = photo.Pixel(0, y);
    uint32_t* out = reinterpret_cast<uint32_t*>(shaded.Pixel(0, y));
    for (int x = 0; x < TTiledLayer::Side; ++x, p += 4)
      out[x] = table[(p[0] + p[1] + p[2]) / 3];
  }
}

void PaintDabShaded(TDabPath path, const TStampLayers& layers, const TBrush& brush, int left,
                    int top, const TTiledLayer& shaded) {
  // Only fills the table parameter, which is not read when a shaded layer is passed.
  static const TShadeTable unused{};
  PaintDabFrom(path, layers, brush, left, top, unused, &shaded);
}

void PaintStampShaded(const TStampLayers& layers, const TBrush& brush, int x, int y,
                      float viewScale, const TTiledLayer& shaded) {
  const TStampOrigin o = StampOrigin(brush, x, y, viewScale);
  PaintDabShaded(TDabPath::Fastest, layers, brush, o.Left, o.Top, shaded);
}

// CIE lightness from 0 to 100, unlike OKLab's 0 ... 1: a grey of 119 gives about 50. Near black a
// straight line replaces the cube root.
double ColorLightnessLStar(uint32_t color) {
  const double r = DecodeSrgb((color & 0xFF) / 255.0);
  const double g = DecodeSrgb(((color >> 8) & 0xFF) / 255.0);
  const double b = DecodeSrgb(((color >> 16) & 0xFF) / 255.0);
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

double ColorHueDegrees(uint32_t color) {
  const TOkLab c = ColorToOkLab(color);
  // atan2 answers within -180 ... 180, so -30 becomes 330. For greys a and b are almost 0 and the
  // angle says nothing.
  const double h = std::atan2(c.b, c.a) * 180.0 / kPi;
  return h < 0 ? h + 360.0 : h;
}

// Compares two pictures of three bytes per pixel, in one pass that gathers sums and a last part
// that turns them into ratios. The mask has one byte per pixel, counts from 128 up, and may be
// null to take in the whole picture.
TPaintFidelity MeasurePaintFidelity(const uint8_t* before, const uint8_t* after,
                                    const uint8_t* mask, int width, int height) {
  TPaintFidelity f;
  if (width <= 0 || height <= 0) return f;
  const size_t n = static_cast<size_t>(width) * height;
  std::vector<double> y0(n), y1(n);
  for (size_t i = 0; i < n; ++i) {
    y0[i] = Luma(before + 3 * i);
    y1[i] = Luma(after + 3 * i);
  }
  // 5 x 5 box blur, the window cut at the image's edges.
  const auto blurAt = [&](const std::vector<double>& y, int x0, int yy) {
    double s = 0;
    int k = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      const int row = yy + dy;
      if (row < 0 || row >= height) continue;
      for (int dx = -2; dx <= 2; ++dx) {
        const int col = x0 + dx;
        if (col < 0 || col >= width) continue;
        s += y[static_cast<size_t>(row) * width + col];
        ++k;
      }
    }
    // The centre pixel is inside the picture, so k is at least 1; in a corner of a large picture
    // it is 9.
    return s / k;
  };
  double s0 = 0, s1 = 0, s00 = 0, s11 = 0, s01 = 0, d0 = 0, d1 = 0, sa = 0, sb = 0, sl = 0;
  int clipped = 0, count = 0;
  const auto hasEnd = [](const uint8_t* p) {
    for (int c = 0; c < 3; ++c)
      if (p[c] == 0 || p[c] == 255) return true;
    return false;
  };
  for (int yy = 0; yy < height; ++yy) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(yy) * width + x;
      if (mask && mask[i] < 128) continue;
      ++count;
      s0 += y0[i];
      s1 += y1[i];
      s00 += y0[i] * y0[i];
      s11 += y1[i] * y1[i];
      s01 += y0[i] * y1[i];
      // Fine detail is the distance from the local mean. Neighbours outside the mask still take
      // part in that mean.
      d0 += std::abs(y0[i] - blurAt(y0, x, yy));
      d1 += std::abs(y1[i] - blurAt(y1, x, yy));
      // Counts pixels with a channel pushed to 0 or 255 by the painting, leaving out those that
      // had one there before.
      if (hasEnd(after + 3 * i) && !hasEnd(before + 3 * i)) ++clipped;
      const uint32_t painted =
          after[3 * i] | (after[3 * i + 1] << 8) | (static_cast<uint32_t>(after[3 * i + 2]) << 16);
      const TOkLab lab = ColorToOkLab(painted);
      sa += lab.a;
      sb += lab.b;
      sl += ColorLightnessLStar(painted);
    }
  }
  f.Pixels = count;
  if (count == 0) return f;
  const double m0 = s0 / count, m1 = s1 / count;
  // Mean of squares less the square of the mean. A flat picture gives 0, or slightly less through
  // rounding, so the ratios below test for it before dividing.
  const double v0 = s00 / count - m0 * m0, v1 = s11 / count - m1 * m1;
  const double cov = s01 / count - m0 * m1;
  f.Correlation = v0 > 0 && v1 > 0 ? cov / std::sqrt(v0 * v1) : 0;
  f.SpreadRatio = v0 > 0 ? std::sqrt(std::max(0.0, v1) / v0) : 0;
  f.DetailRatio = d0 > 0 ? d1 / d0 : 0;
  f.NewlyClipped = static_cast<double>(clipped) / count;
  // The angle of the summed a and b, since angles cannot be averaged directly: hues 350 and 10 of
  // equal strength give 0, not 180. Stronger colours weigh more.
  const double h = std::atan2(sb, sa) * 180.0 / kPi;
  f.MeanHueDegrees = h < 0 ? h + 360.0 : h;
  f.MeanLightness = sl / count;
  return f;
}
