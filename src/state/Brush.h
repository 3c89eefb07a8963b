#pragma once

// The soft round brush: its generation, the paint and erase dabs on the paint layer, and the
// arithmetic of the size and softness sliders. Plain functions over explicit state.

#include <cstdint>
#include <vector>

#include "EditRecords.h"

class TTiledLayer;

// Redraws the brush as a disc of radius size (photo pixels) with a soft rim of width soft,
// centred on brush pixel (64, 64); circles are drawn at double resolution and halved.
void GenerateBrush(TBrush& brush, int size, int soft);

// The layers a dab reads and writes.
struct TStampLayers {
  TTiledLayer& Paint;            // colour and coverage, read and written
  const TTiledLayer& Photo;      // its grey level shades the paint
  const TTiledLayer& PaintArea;  // its alpha weights the dab when LimitedToArea
  bool LimitedToArea = false;
};

// Top-left photo pixel of the footprint for a dab at view position (x, y), in view pixels
// relative to the photo's top-left corner at the current zoom.
struct TStampOrigin {
  int Left = 0;
  int Top = 0;
};
TStampOrigin StampOrigin(const TBrush& brush, int x, int y, float viewScale);

// A dab's centre: the photo pixel under the brush's middle pixel (Width / 2, Height / 2).
struct TDabCentre {
  int X = 0;
  int Y = 0;
  friend bool operator==(TDabCentre, TDabCentre) = default;
};
// The centre of a dab at view position (x, y), as StampOrigin places it (ScaledToDabCentre).
TDabCentre StampCentre(int x, int y, float viewScale);
TStampOrigin DabOrigin(const TBrush& brush, TDabCentre centre);

// Held strokes. Mouse moves arrive merged, so a quick stroke brings pointer positions far apart;
// dabs are laid along the segment between them, in photo pixels, so the stroke has no gaps.

// The largest gap between a stroke's dabs for a brush diameter photo pixels across: a quarter of
// the diameter, at least one pixel.
int DabSpacing(int diameter);
// Appends the centres along the segment from `from` (left out) to `to` (included): the fewest
// evenly spaced points no more than spacing apart, each rounded to the nearest pixel, a point
// that rounds onto the one before left out. Only `to` when it lies within the spacing; nothing
// when it is `from`.
void AppendDabsAlong(TDabCentre from, TDabCentre to, int spacing, std::vector<TDabCentre>& out);

// Where a held stroke's dabs go. A move stamps at the pointer the previous event left (the
// press stamps there too). When the pointer has moved on farther than the spacing from that dab,
// dabs follow it along the segment up to where it is now, and the next move does not stamp that
// point again. Moves closer than the spacing place exactly the dabs they always placed.
class TStrokeTrail {
 public:
  // The press's dab went at pressed.
  void Start(TDabCentre pressed, int spacing);
  void Stop() { started_ = false; }
  bool Started() const { return started_; }
  // A move: before it the pointer was over `acted`, now it is over `now`. Appends the dabs it
  // stamps, in order.
  void Move(TDabCentre acted, TDabCentre now, std::vector<TDabCentre>& dabs);

 private:
  TDabCentre last_;  // the last dab stamped
  int spacing_ = 1;
  bool started_ = false;
  bool lastIsNow_ = false;  // the last move's dabs reached its pointer
};

// One paint dab at view position (x, y): the photo's grey shifted towards color (red in the low
// byte) is blended into the paint layer by the brush coverage, coverage is added, and the tiles
// of the footprint's corners are marked dirty (the next frame uploads them).
void PaintStamp(const TStampLayers& layers, const TBrush& brush, int x, int y, float viewScale,
                uint32_t color);
// One erase dab: coverage is removed, colour kept; the same tiles are marked dirty.
void EraseStamp(const TStampLayers& layers, const TBrush& brush, int x, int y, float viewScale);

// The same dabs placed by the footprint's top-left photo pixel.
void PaintDab(const TStampLayers& layers, const TBrush& brush, int left, int top, uint32_t color);
void EraseDab(const TStampLayers& layers, const TBrush& brush, int left, int top);

// PaintDab picks the widest vector path the processor has; tests and benchmarks name the path to
// check each one against the same reference. All paths give identical pixels.
enum class TDabPath { Fastest, Sse2, Scalar };
void PaintDabWith(TDabPath path, const TStampLayers& layers, const TBrush& brush, int left, int top,
                  uint32_t color);

// Slider arithmetic. A track's mouse x (relative to the track) places the knob at the returned
// left edge, in the same coordinates as trackLeft.
int SliderKnobLeft(int trackX, int trackLeft, int trackWidth);
// A move over the knob itself, as a position on the track.
inline int KnobToTrackX(int knobX, int knobLeft, int trackLeft) {
  return knobX + knobLeft - trackLeft;
}
// The size track: -3 at the far left to 61 at the far right with the design sizes.
int BrushSizeFromKnob(int knobLeft, int trackWidth);
// The softness track: about -0.04 to 0.96 with the design sizes, not rounded.
float BrushSoftnessFromKnob(int knobLeft, int trackWidth);
// The soft width that GenerateBrush receives for the slider values.
int BrushSoftWidth(int brushSize, float brushSoftness);

// What the brush's size and softness can be: the sliders' ends (a knob at the track's left edge
// gives slightly less than zero) and the starting values, the largest.
inline constexpr int kMinBrushSize = -3;
inline constexpr int kMaxBrushSize = 64;
inline constexpr float kMinBrushSoftness = -0.05f;
inline constexpr float kMaxBrushSoftness = 1.0f;
inline constexpr int kDefaultBrushSize = kMaxBrushSize;
inline constexpr float kDefaultBrushSoftness = kMaxBrushSoftness;
