/*
 * Starts a stroke and, for the natural model, refreshes its shaded photo only as far as needed.
 * One fingerprint, of photo, body and source choice, guards the analysis; a second adds colour and
 * finish and guards the shaded layer. A new colour thus reuses the analysis.
 */
#include "PaintStroke.h"

#include "TiledLayer.h"

void BeginPaintStroke(TPaintStroke& stroke, TShadingModel model, uint32_t color,
                      TPaintFinish finish, const TStampLayers& layers, const TTiledLayer& selection,
                      int photoWidth, int photoHeight, TSourcePaintChoice source) {
  stroke.Model = model;
  stroke.Finish = finish;
  // The shift leaves the kept analysis and shading alone, so a later natural stroke can still
  // match them.
  if (model != TShadingModel::Natural) return;
  const TTiledLayer& body = layers.LimitedToArea ? layers.PaintArea : selection;
  // The source choice changes the taking apart, so it is part of what it was made from.
  const uint64_t bodyFrom =
      MaterialBodyFingerprint(layers.Photo, body, photoWidth, photoHeight) ^
      (static_cast<uint64_t>(source) * 0x9E3779B97F4A7C15ull);
  const uint64_t from = MaterialFingerprint(bodyFrom, color, finish);
  // Table needs no refresh here either, as the same colour and body made it.
  if (stroke.Shaded && stroke.ShadedFrom == from) return;
  if (!stroke.Analysis || stroke.AnalysedFrom != bodyFrom) {
    stroke.Analysis = AnalyseMaterial(layers.Photo, body, photoWidth, photoHeight, source);
    stroke.BodyLightness = MeasureBody(layers.Photo, body, photoWidth, photoHeight);
    stroke.AnalysedFrom = bodyFrom;
  }
  stroke.Table = NaturalShadeTable(color, stroke.BodyLightness);
  if (!stroke.Shaded) stroke.Shaded = std::make_unique<TTiledLayer>();
  ShadeMaterial(*stroke.Analysis, color, finish, *stroke.Shaded);
  stroke.ShadedFrom = from;
}
