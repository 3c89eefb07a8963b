/*
 * Holds the editing state as globals and offers ways to reset it, snapshot it and put it back.
 * CaptureEditSettings copies the small settings into a record, SameEdits compares two records, and
 * ApplyEditSettings writes one back. The paint limit lives in Polygon but travels in that record.
 * Layer lookups all go through the table in LayerHolders.
 */
#include "EditingState.h"

QString CurrentTool;
uint8_t PointerAction = ActionNone;
int ElementCategory = CategoryNone;
std::function<void()> PickerCloseCallback;

std::unique_ptr<TTiledLayer> PhotoLayer, SelectionLayer, TintLayer, PaintAreaLayer,
    PaintLayer;

std::array<std::unique_ptr<TTiledLayer>*, kLayerCount> LayerHolders() {
  // The order must match TLayerIndex, since callers index by it.
  return {&PhotoLayer, &SelectionLayer, &TintLayer, &PaintAreaLayer, &PaintLayer};
}

// The raw pointers are a snapshot without ownership; one goes stale when its holder is reset or
// refilled.
std::array<TTiledLayer*, kLayerCount> StateLayers() {
  std::array<TTiledLayer*, kLayerCount> layers;
  const auto holders = LayerHolders();
  for (int i = 0; i < kLayerCount; ++i) layers[size_t(i)] = holders[size_t(i)]->get();
  return layers;
}

int LayerIndexOf(const TTiledLayer* layer) {
  const auto layers = StateLayers();
  // Unmade layers are null here, so without the null check a null argument would match the first
  // of them.
  for (int i = 0; i < kLayerCount; ++i)
    if (layer && layers[size_t(i)] == layer) return i;
  return -1;
}

TTiledLayer* PolygonTarget = nullptr;
ColorSettings* ColorTarget = nullptr;
ColorSettings PaintColor, TintColor, DefaultLayerColor, DefaultElementColor;

float TintOpacity = kDefaultTintOpacity;
float PaintOpacity = kDefaultPaintOpacity;

std::vector<TPlacedElement> Elements;
int LastElementIndex = -1;
int ActiveElement = -1;

bool CaptureRunning = false;

TViewState View;
TPolygonState Polygon;

TBrush CurrentBrush;
int BrushSize = kDefaultBrushSize;
float BrushSoftness = kDefaultBrushSoftness;
TShadingModel ShadingModel = TShadingModel::Shift;

void ResetEditingState() {
  PointerAction = ActionNone;
  AbandonPolygon(Polygon);
  Polygon.PolygonSubtract = false;
  Polygon.PaintLimitedToArea = false;
  View.MouseHeld = false;
  TintOpacity = kDefaultTintOpacity;
  PaintOpacity = kDefaultPaintOpacity;
  // Dropped without being called.
  PickerCloseCallback = nullptr;
}

bool SameEdits(const TEditSettings& a, const TEditSettings& b) {
  // Exact float comparison works for copied values; records differing only in brush or shading
  // model count as equal.
  return SameColor(a.PaintColor, b.PaintColor) && SameColor(a.TintColor, b.TintColor) &&
         a.PaintOpacity == b.PaintOpacity && a.TintOpacity == b.TintOpacity &&
         a.PaintLimitedToArea == b.PaintLimitedToArea;
}

TEditSettings CaptureEditSettings() {
  TEditSettings s;
  s.PaintColor = PaintColor;
  s.TintColor = TintColor;
  s.TintOpacity = TintOpacity;
  s.PaintOpacity = PaintOpacity;
  s.PaintLimitedToArea = Polygon.PaintLimitedToArea;
  s.ShadingModel = ShadingModel;
  s.BrushSize = BrushSize;
  s.BrushSoftness = BrushSoftness;
  return s;
}

void ApplyEditSettings(const TEditSettings& s, bool withTools) {
  PaintColor = s.PaintColor;
  TintColor = s.TintColor;
  TintOpacity = s.TintOpacity;
  PaintOpacity = s.PaintOpacity;
  Polygon.PaintLimitedToArea = s.PaintLimitedToArea;
  if (!withTools) return;
  ShadingModel = s.ShadingModel;
  BrushSize = s.BrushSize;
  BrushSoftness = s.BrushSoftness;
  // Must follow both assignments, because the brush is generated from the new size and softness.
  GenerateBrush(CurrentBrush, BrushSize, BrushSoftWidth(BrushSize, BrushSoftness));
}
