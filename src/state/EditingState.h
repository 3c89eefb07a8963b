#pragma once

// The global editing state shared by the main editor, its tools and the pickers. Everything runs
// on the user-interface thread, so plain variables suffice.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Brush.h"
#include "FrameRules.h"
#include "Modes.h"
#include "Polygon.h"
#include "View.h"
#include "TiledLayer.h"
#include "EditRecords.h"

extern QString CurrentTool;  // one of the nine mode keys; empty until the editor is created
inline bool InMode(TMode mode) { return CurrentTool == QLatin1String(ModeKey(mode)); }
extern uint8_t PointerAction;
extern int ElementCategory;  // a TElementCategory; CategoryNone outside the element modes
extern std::function<void()> PickerCloseCallback;

// The five layers, in creation order. Every per-layer table (the history's layers, the project's
// files and names) is indexed by TLayerIndex.
extern std::unique_ptr<TTiledLayer> PhotoLayer, SelectionLayer, TintLayer, PaintAreaLayer,
    PaintLayer;
enum TLayerIndex : int { LayerPhoto, LayerSelection, LayerTint, LayerPaintArea, LayerPaint };
inline constexpr int kLayerCount = 5;
// The layers' holders and the layers (null until made), by index.
std::array<std::unique_ptr<TTiledLayer>*, kLayerCount> LayerHolders();
std::array<TTiledLayer*, kLayerCount> StateLayers();
// The index of one of the five layers; -1 for any other.
int LayerIndexOf(const TTiledLayer* layer);

extern TTiledLayer* PolygonTarget;
extern ColorSettings* ColorTarget;
extern ColorSettings PaintColor, TintColor, DefaultLayerColor, DefaultElementColor;

extern float TintOpacity;
extern float PaintOpacity;

extern std::vector<TPlacedElement> Elements;
extern int LastElementIndex;
extern int ActiveElement;

extern bool CaptureRunning;

// The view of the photo on the drawing panel (scale, scroll positions, pointer).
extern TViewState View;
// A photo is loaded once it has a size; without one, modes and tools other than the photo's wait.
inline bool PhotoLoaded() { return View.PhotoWidth > 0 && View.PhotoHeight > 0; }
// The polygon tool's corners, mask and flags; its target layer is PolygonTarget.
extern TPolygonState Polygon;

extern TBrush CurrentBrush;
extern int BrushSize;
extern float BrushSoftness;

enum class TShadingModel : uint8_t { Shift, Natural };
// The model the switch in the painting mode has chosen; the grey shift at start.
extern TShadingModel ShadingModel;

// The small editing state besides layers and elements. Undo brings back the first part (what an
// edit changes); a project keeps all of it.
struct TEditSettings {
  ColorSettings PaintColor, TintColor;
  float TintOpacity = kDefaultTintOpacity;
  float PaintOpacity = kDefaultPaintOpacity;
  bool PaintLimitedToArea = false;
  // The tools' choices, which undo leaves as they are.
  TShadingModel ShadingModel = TShadingModel::Shift;
  int BrushSize = kDefaultBrushSize;
  float BrushSoftness = kDefaultBrushSoftness;
};
// True when the parts undo brings back are equal.
bool SameEdits(const TEditSettings& a, const TEditSettings& b);
TEditSettings CaptureEditSettings();
// Makes the editing state's settings s's: the undoable part, and with tools also the paint model
// and the brush (made again).
void ApplyEditSettings(const TEditSettings& s, bool withTools);

// The tools' starting values: nothing armed, no polygon, the mouse up, the default opacities,
// paint not limited to its area, no picker waiting. Layers, photo, colours and view stay.
void ResetEditingState();
