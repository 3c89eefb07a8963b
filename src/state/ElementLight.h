#pragma once

// Placed elements take the photo's light. When an element is placed, moved, reshaped or changed,
// the photo under its quad is read once into a small light map over the element's own quad
// (independent of zoom), and the drawing applies it per pixel at whatever scale:
// - stickers, inscriptions and headlight covers are lit like a foil on the body (a cover sits on
//   the lamp and the panel around it, whose lightness says nothing of the cover's own colour):
//   their linear colour is multiplied
//   by the photo's lightness relative to its typical level under the quad (shading and creases
//   darken them), and what the photo has above a bright level shows on top (reflections);
// - rims replace the wheel they cover: their OKLab lightness is moved to the mean of the
//   photo's under the quad and lit by a smooth surface fitted to it (an arch's shadow), too
//   smooth to hold the old wheel's spokes; the rim's own detail keeps its contrast. Inside the
//   rim's circle (the picture's inscribed one) openings show a dark wheel interior in that light,
//   and the rim darkens where it meets the tyre and around its openings.
// Everything here is pure: the light is baked into a copy of the element's picture
// (LitElementTexels), which the GL side only uploads and draws.

#include <cstdint>
#include <memory>
#include <vector>

#include "QuadCorners.h"
#include "View.h"

class QImage;
class TTiledLayer;
class TEditSession;
struct TPlacedElement;

// The lightness of a catalog picture over its opaque texels, and where it is opaque. Lightness is
// OKLab L of the neutral grey of the same luminance (the cube root of linear luminance).
struct TToneCell {
  float Cover = 1;     // the mean alpha, 0 ... 1
  float Mean = 0.5f;   // lightness, weighted by alpha
  float Variance = 0;  // of lightness within the cell
};
struct TPictureTone {
  double Mean = 0.5;
  double Spread = 0.15;
  // Over texture coordinates (s, t) in [0, 1]: Side x Side cells, row index = t.
  int Side = 0;
  std::vector<TToneCell> Cells;
  // The cell at texture coordinates (s, t), clamped to the picture; a plain cell of the whole
  // picture's lightness without a grid.
  TToneCell At(double s, double t) const;
};
// From a picture as it is turned into a texture: with an alpha channel its rows run bottom-up in
// texture space (t = 0 is the last line); opaque pictures are covered everywhere.
TPictureTone MeasurePictureTone(const QImage& picture);

// How the light map is read: the whole map spans the quad, u from C0 towards C1, v from C0
// towards C3, in the same piecewise-linear way the quad is drawn (corner, edge-midpoint and centre
// vertices), so a map texel lands on the same photo pixels it was measured from.
inline constexpr int kLightMapSide = 64;
// Gains are stored as byte / kGainUnit: 128 is exactly 1 (the sticker as chosen).
inline constexpr double kGainUnit = 128.0;
// Above this multiple of the typical lightness under a sticker the photo shows through as a
// reflection instead of brightening the sticker's own colour further.
inline constexpr double kStickerGainLimit = 1.5;

enum class TLightModel : uint8_t { Foil, Exposure };
// Rims take the exposure, everything else is a foil.
TLightModel LightModelOf(int category);

struct TElementLight {
  TLightModel Model = TLightModel::Foil;
  // kLightMapSide x kLightMapSide RGBA texels, row index = v. Foil: R = gain * kGainUnit (linear
  // colour multiplier), G = reflection added in linear light * 255. Exposure: B = the photo's
  // large-scale OKLab lightness * 255. Unused channels hold a neutral value.
  std::vector<uint8_t> Map;
  // Exposure: the element's lightness L becomes
  // shade + (L - ElementMean) * ContrastGain * shade / ShadeMean, shade from the map.
  float ElementMean = 0.5f;
  float ContrastGain = 1.0f;
  float ShadeMean = 0.5f;
  // What it was measured for: a change of any makes it stale.
  QuadCorners Corners;
  int Category = 0;
  uint32_t Color = 0;
  const TTiledLayer* Photo = nullptr;
  int PhotoWidth = 0, PhotoHeight = 0;
  const TPictureTone* Tone = nullptr;
  // What the photo shows under the quad (over the element's covered part), for reports.
  double PhotoMean = 0, PhotoSpread = 0;
};

// The photo point (photo pixels) that map coordinates (u, v) in [0, 1]^2 land on.
TPointF QuadPoint(const QuadCorners& q, double u, double v);

// Reads the photo (bytes R, G, B of the layer, within width x height) under the element's quad.
std::shared_ptr<const TElementLight> AnalyseElementLight(const TTiledLayer& photo, int width,
                                                         int height, const TPlacedElement& element);
// True when the element's light map was measured for its present quad, colour and the photo.
bool ElementLightCurrent(const TPlacedElement& element, const TTiledLayer* photo, int width,
                         int height);
// Measures anew every present element whose photo light is on and whose map is stale; elements
// with the light off drop theirs. Cheap when nothing changed: call it before drawing.
// The element at heldElement (one the pointer is dragging) keeps the map it has until it is let
// go: measuring and lighting it again on every pointer move would cost as much as the frame.
// Returns how many were measured.
int RefreshElementLight(TEditSession& session, int heldElement = -1);

// The colour one element pixel is drawn in (sRGB bytes, red first) for its textured and tinted
// colour rgb, given the map's texel at that point (R, G, B bytes of the map).
void LitElementColor(const TElementLight& light, const uint8_t mapTexel[3], const uint8_t rgb[3],
                     uint8_t out[3]);
// The map texel at (u, v) in [0, 1]^2, bilinear between texel centres.
void SampleLightMap(const TElementLight& light, double u, double v, uint8_t texel[3]);

// The element's picture as it is drawn in the photo's light, made once when the element or its
// light changes so that every view only draws a plain textured quad: each texel of the picture
// tinted with the colour the light was measured for and lit by the map at the point of the quad
// the drawing puts it on (LitElementColor); alpha as it was. Texels beyond the part of the
// picture the quad shows take the light of its nearest edge, so filtering across the quad's rim
// blends lit texels only. A picture too coarse to hold the map's detail over the quad is made
// finer by a whole factor first (up to kLargestLitPicture a side), sampled as it is drawn:
// bilinear when smooth, else nearest. Clear texels with only clear neighbours are left as they
// are: no pixel shows them. A rim's picture is opaque within its circle afterwards: its
// openings show the wheel interior (WheelInteriorShare of the light) and its texels take the
// contact darkening (WheelContactShade).
struct TLitPicture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Texels;  // RGBA, row index = t
};
// How many texels the lit picture has at least across the quad, each way: a few per map cell.
inline constexpr int kLitTexelsAcrossQuad = 4 * kLightMapSide;
inline constexpr int kLargestLitPicture = 2048;
// From the picture's RGBA bytes, width x height, row index = t.
TLitPicture LitElementPicture(const TElementLight& light, const uint8_t* rgba, int width,
                              int height, bool smooth);

// The rim's circle in texture coordinates: centred, touching the picture's edges.
inline constexpr double kWheelRadius = 0.5;
// The wheel interior fills the openings within this radius: inside any rim's lip.
inline constexpr double kInteriorRadius = 0.47;
inline constexpr double kTyreContactDarkening = 0.12;
inline constexpr double kOpeningContactDarkening = 0.3;
// The wheel interior's lightness as a share of the wheel's light, at radius r of the circle.
double WheelInteriorShare(double r);
// What the rim's lightness is multiplied by at radius r, with how open the picture is around
// the texel (0 ... 1): darker toward the tyre and the openings.
double WheelContactShade(double r, double openNearness);

// sRGB transfer, 0 ... 1 both ways.
double SrgbToLinear(double c);
double LinearToSrgb(double c);
// The same within three thousandths, without powers (a cubic and its inverse by Newton's method,
// which gives every byte back exactly): what every lit texel goes through.
double FastSrgbToLinear(double c);
double FastLinearToSrgb(double c);
