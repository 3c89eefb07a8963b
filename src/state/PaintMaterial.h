#pragma once

// Paint as a material over the photo's light. Inside the marked body the photo is taken apart,
// in linear light, into the light falling on the paint (a smooth shading, the body's low-pass
// lightness remapped by what the old paint is) and what the lacquer mirrors (the part of each
// pixel above the old paint's colour in that light: sky, surroundings, highlights). The painted
// pixel is the new colour in that light plus the mirrored part as the finish shows it. The
// taking apart depends on the photo and the body alone and is kept (TMaterialAnalysis); a new
// colour or finish is one cheap pass over it. Evaluated once per stroke for the whole photo, so
// dabs copy the result and cost what they always did.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TTiledLayer;

// The look of the paint's surface over the photo's light. Gloss keeps the photo's reflections
// as they are; the grey shift knows no other.
enum class TPaintFinish : uint8_t { Gloss, Satin, Matte, Metallic, Pearl, Chrome };

// What the body's paint is, from its median lightness and chroma: it decides how far the
// photo's shading is trusted (a black car shows little but its reflections).
enum class TSourcePaint : uint8_t { Black, Dark, Mid, Silver, Light };
// The user's say on it: measured (Automatic), or taken as the class named.
enum class TSourcePaintChoice : uint8_t { Automatic, Black, Dark, Mid, Silver, Light };
inline constexpr int kSourcePaintChoiceCount = int(TSourcePaintChoice::Light) + 1;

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
// Its part from the photo and the body alone (what AnalyseMaterial reads), and the whole
// fingerprint from that part, the colour and the finish.
uint64_t MaterialBodyFingerprint(const TTiledLayer& photo, const TTiledLayer& mask, int width,
                                 int height);
uint64_t MaterialFingerprint(uint64_t bodyFingerprint, uint32_t color, TPaintFinish finish);
// The same with the source given (measured or overridden).
void ShadeMaterial(const TTiledLayer& photo, const TTiledLayer& mask, int width, int height,
                   const TMaterialSource& source, uint32_t color, TPaintFinish finish,
                   TTiledLayer& shaded);

// The photo taken apart over width x height (clamped to the layer): what any colour and finish
// are rebuilt from, per pixel in rows of W.
struct TMaterialAnalysis {
  int W = 0, H = 0;
  TMaterialSource Source;
  std::vector<float> Weight;                   // the body, 0 ... 1 (1 everywhere for an empty mask)
  std::vector<float> Luminance;                // the photo's, linear
  std::vector<float> Low;                      // its low-pass over the body
  std::vector<float> LightAt;                  // the light on the paint
  std::array<std::vector<float>, 3> Mirrored;  // what the lacquer mirrors, per channel
  std::vector<float> Spread;  // the mirrored luminance's low-pass, made when a finish needs it
};
// Measures the source and takes the photo apart, or takes it apart for the source given.
std::unique_ptr<TMaterialAnalysis> AnalyseMaterial(const TTiledLayer& photo,
                                                   const TTiledLayer& mask, int width, int height);
std::unique_ptr<TMaterialAnalysis> AnalyseMaterial(const TTiledLayer& photo,
                                                   const TTiledLayer& mask, int width, int height,
                                                   const TMaterialSource& source);
// Measures the source, takes it as the class choice names unless Automatic, and takes the
// photo apart (Automatic: the same as measuring alone).
std::unique_ptr<TMaterialAnalysis> AnalyseMaterial(const TTiledLayer& photo,
                                                   const TTiledLayer& mask, int width, int height,
                                                   TSourcePaintChoice choice);
// ShadeMaterial from an analysis: the same pixels as from its photo and body. The analysis
// keeps what a finish adds to it (the spread of satin and matte) for the next colour. The rows
// are shared out in bands over that many threads (the pixels the same for any number).
constexpr int kMaterialShadeBands = 4;
void ShadeMaterial(TMaterialAnalysis& analysis, uint32_t color, TPaintFinish finish,
                   TTiledLayer& shaded, int bands = kMaterialShadeBands);
