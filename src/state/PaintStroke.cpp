#include "PaintStroke.h"

#include "TiledLayer.h"

void BeginPaintStroke(TPaintStroke& stroke, TShadingModel model, uint32_t color,
                      TPaintFinish finish, const TStampLayers& layers, const TTiledLayer& selection,
                      int photoWidth, int photoHeight) {
  stroke.Model = model;
  stroke.Finish = finish;
  if (model != TShadingModel::Natural) return;
  const TTiledLayer& body = layers.LimitedToArea ? layers.PaintArea : selection;
  const uint64_t from = MaterialFingerprint(layers.Photo, body, photoWidth, photoHeight, color, finish);
  if (stroke.Shaded && stroke.ShadedFrom == from) return;
  stroke.Table = NaturalShadeTable(color, MeasureBody(layers.Photo, body, photoWidth, photoHeight));
  if (!stroke.Shaded) stroke.Shaded = std::make_unique<TTiledLayer>();
  ShadeMaterial(layers.Photo, body, photoWidth, photoHeight, color, finish, *stroke.Shaded);
  stroke.ShadedFrom = from;
}
