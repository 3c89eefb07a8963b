#pragma once

// The paint stroke being painted. Each stroke keeps the shading model it started with. The
// natural model's material is evaluated over the photo from the marked body once per stroke,
// so its dabs cost what the shift's do; the photo's analysis is kept across strokes.

#include <cstdint>
#include <memory>

#include "Brush.h"
#include "NaturalPaint.h"
#include "PaintMaterial.h"
#include "TiledLayer.h"

// How paint takes the photo's light: the grey shift, or the natural model in OKLab lightness.
enum class TShadingModel : uint8_t { Shift, Natural };

struct TPaintStroke {
  TShadingModel Model = TShadingModel::Shift;
  TPaintFinish Finish = TPaintFinish::Gloss;
  TShadeTable Table{};  // the natural model's colour for each grey level, as a summary
  std::unique_ptr<TTiledLayer> Shaded;  // the photo in the paint's material, made once
  // What Shaded was made from, so that the next stroke in the same paint over the same photo
  // and body reuses it instead of evaluating the material again.
  uint64_t ShadedFrom = 0;
  // The photo and body taken apart, kept while they stay the same so that a stroke, fill or
  // preview in a new colour or finish only rebuilds Shaded from it.
  std::unique_ptr<TMaterialAnalysis> Analysis;
  uint64_t AnalysedFrom = 0;
  TBodyLightness BodyLightness{};  // the table's measure of the same body
};

// Starts a stroke in model with color and finish, the old paint measured or as source names. The natural model measures the body under the paint area
// when strokes are limited to it, otherwise under the selection, over the photo's area.
void BeginPaintStroke(TPaintStroke& stroke, TShadingModel model, uint32_t color,
                      TPaintFinish finish, const TStampLayers& layers, const TTiledLayer& selection,
                      int photoWidth, int photoHeight,
                      TSourcePaintChoice source = TSourcePaintChoice::Automatic);
