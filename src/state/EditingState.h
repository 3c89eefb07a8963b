#pragma once

// The global editing state shared by the main editor, its tools and the pickers. Everything runs
// on the user-interface thread, so plain variables suffice.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

// The five layers, in creation order.
extern std::unique_ptr<TTiledLayer> PhotoLayer, SelectionLayer, TintLayer, PaintAreaLayer,
    PaintLayer;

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

// The tools' starting values: nothing armed, no polygon, the mouse up, the default opacities,
// paint not limited to its area, no picker waiting. Layers, photo, colours and view stay.
void ResetEditingState();
