#pragma once

// The paint stroke being painted. Each stroke keeps the shading model it started with. The
// natural model's table is made from the marked body and applied to the photo once per stroke,
// so its dabs cost what the shift's do.

#include <cstdint>
#include <memory>

#include "Brush.h"
#include "NaturalPaint.h"
#include "TiledLayer.h"

// How paint takes the photo's light: the grey shift, or the natural model in OKLab lightness.
enum class TShadingModel : uint8_t { Shift, Natural };
// The look of the paint's surface over the photo's light. Gloss is the paint as it has always
// looked; the grey shift knows no other.
enum class TPaintFinish : uint8_t { Gloss, Satin, Matte, Metallic, Pearl, Chrome };

struct TPaintStroke {
  TShadingModel Model = TShadingModel::Shift;
  TPaintFinish Finish = TPaintFinish::Gloss;
  TShadeTable Table{};  // the natural model's colours for this stroke
  std::unique_ptr<TTiledLayer> Shaded;  // the photo in those colours, made once
};

// Starts a stroke in model with color and finish. The natural model measures the body under the paint area
// when strokes are limited to it, otherwise under the selection, over the photo's area.
void BeginPaintStroke(TPaintStroke& stroke, TShadingModel model, uint32_t color,
                      TPaintFinish finish, const TStampLayers& layers, const TTiledLayer& selection,
                      int photoWidth, int photoHeight);
