#include "EditingState.h"

QString CurrentTool;
uint8_t PointerAction = ActionNone;
int ElementCategory = CategoryNone;
std::function<void()> PickerCloseCallback;

std::unique_ptr<TTiledLayer> PhotoLayer, SelectionLayer, TintLayer, PaintAreaLayer,
    PaintLayer;

TTiledLayer* PolygonTarget = nullptr;
ColorSettings* ColorTarget = nullptr;
ColorSettings PaintColor, TintColor, DefaultLayerColor, DefaultElementColor;

float TintOpacity = 0.7f;
float PaintOpacity = 1.0f;

std::vector<TPlacedElement> Elements;
int LastElementIndex = -1;
int ActiveElement = -1;

bool CaptureRunning = false;

TViewState View;
TPolygonState Polygon;

TBrush CurrentBrush;
int BrushSize = 64;
float BrushSoftness = 1.0f;
TShadingModel ShadingModel = TShadingModel::Shift;

void ResetEditingState() {
  PointerAction = ActionNone;
  AbandonPolygon(Polygon);
  Polygon.PolygonSubtract = false;
  Polygon.PaintLimitedToArea = false;
  View.MouseHeld = false;
  TintOpacity = 0.7f;
  PaintOpacity = 1.0f;
  PickerCloseCallback = nullptr;
}
