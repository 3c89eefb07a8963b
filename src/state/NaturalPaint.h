#pragma once

// The natural shading model of the paint brush. The photo's grey level under the brush is taken
// to a perceptual lightness, remapped so that the marked body's typical lightness lands on the
// chosen colour's while shadows and highlights keep their order and most of their spread, and
// coloured with the chosen hue; chroma eases off towards white highlights and deep shadows, as on
// real lacquer. The mapping depends only on the grey level, so it is a 256-entry table made once
// per stroke, applied to the photo once when the stroke starts.

#include <array>
#include <cstdint>

#include "Brush.h"

class TTiledLayer;

// A colour in OKLab: L lightness 0 (black) ... 1 (white), a and b the opponent axes.
struct TOkLab {
  double L = 0, a = 0, b = 0;
};
// From and to a colour word (red in the low byte). The way back clamps each channel; callers that
// need to stay inside the gamut bring the chroma in first (ShadeTable does).
TOkLab ColorToOkLab(uint32_t color);
uint32_t OkLabToColor(const TOkLab& lab);
// The OKLab lightness of the neutral grey whose three channels are grey.
double GreyLightness(int grey);

// The lightness of the marked body: its median and its spread (half the distance between the
// 16th and 84th percentiles, the standard deviation for a normal spread, but robust to the few
// very dark or very bright pixels).
struct TBodyLightness {
  double Median = 0.6;
  double Spread = 0.12;
};
// From a histogram of weights by grey level (the brush's grey, (R + G + B) div 3). An empty
// histogram gives the defaults.
TBodyLightness BodyLightnessFromHistogram(const std::array<uint64_t, 256>& weightByGrey);
// Over the photo's width x height, each pixel weighted by the alpha of mask (the selection or the
// paint area). Without any coverage the whole photo counts.
TBodyLightness MeasureBody(const TTiledLayer& photo, const TTiledLayer& mask,
                           int width, int height);

// The painted colour for every grey level, red in the low byte, top byte 0.
using TShadeTable = std::array<uint32_t, 256>;
// The shape of the lightness mapping for a chosen colour on a body: the lightness the body's
// median goes to, the slope there (1 keeps the body's spread of lightness) and the lightness the
// brightest photo pixel goes to.
struct TPaintCurve {
  double Mid = 0.5;
  double Slope = 1;
  double Top = 1;
};
// The mid-tone is the colour's own lightness, eased in from the very ends so that black and white
// paint keep room for shadows and highlights, and held below white by the body's spread so that
// its highlights fit above it. Dark paints get a steeper slope, since the display's curve flattens
// their shading towards black, and a top below white: reflections on dark lacquer are dimmer.
TPaintCurve PaintCurve(double chosenLightness, const TBodyLightness& body);
// The output lightness for input lightness L: passes through (body median, curve.Mid) with
// curve.Slope, keeps 0 and (1, curve.Top) fixed, and compresses smoothly towards both ends.
double NaturalLightness(double L, const TBodyLightness& body, const TPaintCurve& curve);
TShadeTable NaturalShadeTable(uint32_t color, const TBodyLightness& body);

// The paint dab of PaintDab with the shaded colour taken from a table instead of the grey shift.
// All paths give identical pixels.
void PaintDabTable(TDabPath path, const TStampLayers& layers, const TBrush& brush, int left,
                   int top, const TShadeTable& table);
// The table applied to every pixel of the photo layer at once (colour bytes; alpha is left 0),
// when a stroke starts: the dabs then read the shaded colour instead of looking it up, and cost
// no more than the grey shift's. Gives the same pixels as PaintDabTable.
void ShadePhoto(const TTiledLayer& photo, const TShadeTable& table,
                TTiledLayer& shaded);
void PaintDabShaded(TDabPath path, const TStampLayers& layers, const TBrush& brush, int left,
                    int top, const TTiledLayer& shaded);
void PaintStampShaded(const TStampLayers& layers, const TBrush& brush, int x, int y,
                      float viewScale, const TTiledLayer& shaded);

// How faithful a repainted body is to the photo it was painted on, measured over the pixels where
// mask (one byte per pixel, may be null for all) is at least 128. RGB images, 3 bytes a pixel,
// rows packed. Luminance is the Rec. 709 luma of the stored values, 0 ... 255.
struct TPaintFidelity {
  double Correlation = 0;       // Pearson correlation of luminance
  double SpreadRatio = 0;       // standard deviation of luminance, after over before
  double DetailRatio = 0;       // mean |luminance - its 5 x 5 box blur|, after over before
  double NewlyClipped = 0;      // share of pixels with a channel at 0 or 255 that had none
  double MeanHueDegrees = 0;    // OKLab hue of the chroma-weighted mean a, b of the painted pixels
  double MeanLightness = 0;     // mean CIELab L* of the painted pixels, 0 ... 100
  int Pixels = 0;
};
TPaintFidelity MeasurePaintFidelity(const uint8_t* before, const uint8_t* after,
                                    const uint8_t* mask, int width, int height);
// CIELab L* of a colour word, and the OKLab hue in degrees.
double ColorLightnessLStar(uint32_t color);
double ColorHueDegrees(uint32_t color);
