#pragma once

// The finished picture at the photo's own size. The layers are edited at the prepared size (the
// photo halved until it fits 2048 pixels); here the same edit is laid over the photo decoded at
// full size, band by band:
// - paint is a function of the photo's grey level under a smooth coverage. Its colour is taken
//   up from the layer as a local line over grey (fitted where the paint lies), which is then
//   evaluated on the full-size photo's own grey, so the painted body keeps the camera's detail;
//   at every prepared pixel the result is the layer's own colour, whatever strokes made it;
// - coverage (paint, the body's outline, tint) is brought up bilinearly;
// - placed elements are drawn by the caller into each band (the frame code at a larger scale).
// Outside every edit and element the picture stays the decoded photo, pixel for pixel.

#include <QImage>
#include <QSize>
#include <functional>

#include "Photo.h"

class TTiledLayer;

// Where a layer pixel's centre lands in the source: x' = Step * x + OffsetX (likewise y), in
// pixel-centre coordinates. Prepared pixels are the source pixels each Step lands on, counted from
// the left edge, or from the right one when the photo is mirrored.
struct TLayerToSource {
  int Step = 1;
  float OffsetX = 0;
  float OffsetY = 0;
};
TLayerToSource LayerToSource(const TPhotoSource& source);

// What the edit is made of, at the layers' size.
struct TFinishLayers {
  const TTiledLayer* Photo = nullptr;  // alpha: 255 outside the marked body
  const TTiledLayer* Paint = nullptr;
  const TTiledLayer* Tint = nullptr;
  int Width = 0;
  int Height = 0;
  float PaintOpacity = 0;
  float TintOpacity = 0;
  // Stickers and inscriptions lie on a marked body: they come before the photo's second pass,
  // which hides them outside it. Without a marked body they come after it.
  bool StickersOnBody = true;
};

enum class TElementGroup { StickersAndInscriptions, RimsAndCovers };
// Draws the group's elements over rows [top, top + rows) of the picture, in source pixels, into
// band, which holds those rows (its row 0 is picture row top); false stops the picture (drawing
// failed).
using TDrawElementsOverRows =
    std::function<bool(QImage& band, int top, int rows, TElementGroup group)>;
// Whether any element of the group lies over rows [top, top + rows); bands without get the
// whole edit in one pass.
using TElementsCoverRows = std::function<bool(int top, int rows, TElementGroup group)>;
// Told the fraction done after each band; false cancels.
using TFinishProgress = std::function<bool(double done)>;

// Lays the edit over picture (the source decoded, Format_RGB888, of the layers' size times Step)
// in place. False when cancelled, when drawing failed or when the sizes do not fit; the picture is
// then partly done and is to be dropped.
bool FinishAtSourceSize(QImage& picture, const TFinishLayers& layers, const TLayerToSource& map,
                        const TDrawElementsOverRows& drawElements,
                        const TElementsCoverRows& elementsCover = {},
                        const TFinishProgress& progress = {});

// Where the bands of the finished picture are made and where they go, in order from the top.
struct TBandFlow {
  // The image to finish the next band in: Format_RGB888, the picture's width, at least
  // kFinishBandRows high (fewer for the last band will do). Null stops the picture.
  std::function<QImage*()> Next;
  // Rows [top, top + rows) are finished in band, from its row 0; false stops the picture.
  std::function<bool(QImage& band, int top, int rows)> Done;
};

// The same with the photo left as it is, band by band through flow. False when stopped, when
// drawing failed or when the sizes do not fit.
bool FinishBandsAtSourceSize(const QImage& photo, const TFinishLayers& layers,
                             const TLayerToSource& map, const TDrawElementsOverRows& drawElements,
                             const TElementsCoverRows& elementsCover, const TBandFlow& flow);

// The rows of a band: enough to keep the band's copy of the photo small, and few bands.
inline constexpr int kFinishBandRows = 256;
