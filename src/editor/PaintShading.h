#pragma once

// Which shading model the paint brush uses, and the stroke being painted. The choice holds for
// the run; each stroke keeps the model it started with. The natural model's table is made from
// the marked body and applied to the photo once per stroke, so its dabs cost what the shift's do.

#include <cstdint>
#include <memory>

#include "NaturalPaint.h"

class TButtonImage;
class QWidget;

#include "EditingState.h"

struct TPaintStroke {
  TShadingModel Model = TShadingModel::Shift;
  TShadeTable Table{};  // the natural model's colours for this stroke
  std::unique_ptr<TTiledLayer> Shaded;  // the photo in those colours, made once
};
extern TPaintStroke PaintStroke;

// Starts a stroke in model with color. The natural model measures the body under the paint area
// when strokes are limited to it, otherwise under the selection, over the photo's area.
void BeginPaintStroke(TPaintStroke& stroke, TShadingModel model, uint32_t color,
                      const TStampLayers& layers, const TTiledLayer& selection,
                      int photoWidth, int photoHeight);

// The switch: a latching button (on = natural) outside the tool panel's buttons, so releasing
// the tools leaves it alone. Created hidden at its place under the brush sliders; skinned and
// given its hint by SkinShadingSwitch once resources and texts are loaded.
TButtonImage* MakeShadingSwitch(QWidget* parent);
void SkinShadingSwitch(TButtonImage* button);
// Shows the model in use on the switch: its latch and its hint.
void ShowShadingModel(TButtonImage* button);
// The switch's click: flips the model and shows it on the button.
void ShadingSwitchClick(TButtonImage* button);
