/*
 * Gathers the session's scattered editing fields into forms the rest of the program can pass
 * around: the five layers as tables in TLayerIndex order, and the colours, opacities and tool
 * choices as one TEditSettings value. CaptureSettings and ApplySettings mirror each other, so a
 * setting added to one belongs in the other, and in SameEdits if undo is to notice it. The brush
 * bitmap is not part of that value; it is derived again from size and softness.
 */
#include "EditSession.h"

#include <QFileInfo>

#include "ElementTextures.h"
#include "History.h"

// The polygon's mask was zeroed page by page as it was made: it takes no memory until a polygon
// is drawn.
TEditSession::TEditSession() : PaintRecordLayer(std::make_unique<TTiledLayer>()) { ClearMask(Polygon); }

// The history goes first: its steps hold tiles of the layers.
TEditSession::~TEditSession() { History.reset(); }

std::array<std::unique_ptr<TTiledLayer>*, kLayerCount> TEditSession::LayerHolders() {
  return {&PhotoLayer, &SelectionLayer, &TintLayer, &PaintAreaLayer, &PaintLayer};
}

std::array<TTiledLayer*, kLayerCount> TEditSession::Layers() const {
  return {PhotoLayer.get(), SelectionLayer.get(), TintLayer.get(), PaintAreaLayer.get(),
          PaintLayer.get()};
}

// The null test matters because layers not yet made are null in the table: a null argument would
// otherwise match the first of them instead of giving -1.
int TEditSession::LayerIndexOf(const TTiledLayer* layer) const {
  const auto layers = Layers();
  for (int i = 0; i < kLayerCount; ++i)
    if (layer && layers[size_t(i)] == layer) return i;
  return -1;
}

void TEditSession::ResetTools() {
  PointerAction = ActionNone;
  AbandonPolygon(Polygon);
  Polygon.PolygonSubtract = false;
  Polygon.PaintLimitedToArea = false;
  View.MouseHeld = false;
  TintOpacity = kDefaultTintOpacity;
  PaintOpacity = kDefaultPaintOpacity;
}

bool SameEdits(const TEditSettings& a, const TEditSettings& b) {
  return SameColor(a.PaintColor, b.PaintColor) && SameColor(a.TintColor, b.TintColor) &&
         a.PaintOpacity == b.PaintOpacity && a.TintOpacity == b.TintOpacity &&
         a.PaintLimitedToArea == b.PaintLimitedToArea;
}

TEditSettings TEditSession::CaptureSettings() const {
  TEditSettings s;
  s.PaintColor = PaintColor;
  s.TintColor = TintColor;
  s.TintOpacity = TintOpacity;
  s.PaintOpacity = PaintOpacity;
  s.PaintLimitedToArea = Polygon.PaintLimitedToArea;
  s.ShadingModel = ShadingModel;
  s.PaintFinish = PaintFinish;
  s.SourcePaint = SourcePaint;
  s.BrushSize = BrushSize;
  s.BrushSoftness = BrushSoftness;
  return s;
}

void TEditSession::ApplySettings(const TEditSettings& s, bool withTools) {
  PaintColor = s.PaintColor;
  TintColor = s.TintColor;
  TintOpacity = s.TintOpacity;
  PaintOpacity = s.PaintOpacity;
  Polygon.PaintLimitedToArea = s.PaintLimitedToArea;
  if (!withTools) return;
  ShadingModel = s.ShadingModel;
  PaintFinish = s.PaintFinish;
  SourcePaint = s.SourcePaint;
  BrushSize = s.BrushSize;
  BrushSoftness = s.BrushSoftness;
  // Runs last, since it reads the size and softness just assigned.
  GenerateBrush(CurrentBrush, BrushSize, BrushSoftWidth(BrushSize, BrushSoftness));
}

void TEditSession::LoadCatalog(const QString& path) {
  Catalog = ReadCatalog(path);
  // path() drops the file name and the trailing slash: "data/list.txt" gives "data/", a bare
  // "list.txt" gives "./".
  CatalogFolder = QFileInfo(path).path() + '/';
}
