#pragma once

// Paint as a material over the photo's light. Inside the marked body the photo is taken apart,
// in linear light, into the light falling on the paint (a smooth shading, the body's low-pass
// lightness remapped by what the old paint is) and what the lacquer mirrors (the part of each
// pixel above the old paint's colour in that light: sky, surroundings, highlights). The painted
// pixel is the new colour in that light plus the mirrored part as the finish shows it. Evaluated
// once per stroke for the whole photo, so dabs copy the result and cost what they always did.

#include <cstdint>

class TTiledLayer;

// The look of the paint's surface over the photo's light. Gloss keeps the photo's reflections
// as they are; the grey shift knows no other.
enum class TPaintFinish : uint8_t { Gloss, Satin, Matte, Metallic, Pearl, Chrome };

// What the body's paint is, from its median lightness and chroma: it decides how far the
// photo's shading is trusted (a black car shows little but its reflections).
enum class TSourcePaint : uint8_t { Black, Dark, Mid, Silver, Light };

struct TMaterialSource {
  TSourcePaint Class = TSourcePaint::Mid;
  double Albedo[3] = {0.2, 0.2, 0.2};  // the old paint's colour in linear light, per channel
  double Light = 1;                    // the body's median light on a white surface
  double LightColour[3] = {1, 1, 1};   // per channel, over its luminance
  double MedianLowPass = 0.2;          // the body's median low-pass luminance, linear
  double ShadingPower = 1;             // how much of the low-pass variation is the light's
  int Radius = 4;                      // of the low-pass, pixels
};

// Measures the body under mask's alpha over width x height of the photo (the whole photo when
// the mask covers nothing).
TMaterialSource MeasureMaterialSource(const TTiledLayer& photo, const TTiledLayer& mask,
                                      int width, int height);

// The photo in the paint's material: every pixel of width x height of the photo in colour (red in
// the low byte) with finish, colour bytes into shaded (alpha 0). The body is the mask's alpha;
// pixels away from it are evaluated with their own light. Outside width x height shaded is
// left as it was.
void ShadeMaterial(const TTiledLayer& photo, const TTiledLayer& mask, int width, int height,
                   uint32_t color, TPaintFinish finish, TTiledLayer& shaded);
// A fingerprint of everything ShadeMaterial reads: equal fingerprints, equal results (a
// 64-bit hash of the photo's colour bytes, the mask's alpha, the size, colour and finish).
uint64_t MaterialFingerprint(const TTiledLayer& photo, const TTiledLayer& mask, int width,
                             int height, uint32_t color, TPaintFinish finish);
// The same with the source given (measured or overridden).
void ShadeMaterial(const TTiledLayer& photo, const TTiledLayer& mask, int width, int height,
                   const TMaterialSource& source, uint32_t color, TPaintFinish finish,
                   TTiledLayer& shaded);
