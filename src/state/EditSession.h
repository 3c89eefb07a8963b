#pragma once

// One edit of one photo: the layers, the view, the marking, the brush, the placed elements, the
// colours, the mode and the history. The composition root makes one and hands it to the window,
// the frame, the tools, the pickers and the project file; nothing keeps editing state anywhere
// else, so two sessions can live side by side. Everything runs on the user-interface thread.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Brush.h"
#include "Catalog.h"
#include "EditRecords.h"
#include "FrameRules.h"
#include "Modes.h"
#include "PaintStroke.h"
#include "Photo.h"
#include "PhotoFolder.h"
#include "Polygon.h"
#include "QuadCorners.h"
#include "TiledLayer.h"
#include "View.h"

class THistory;
class TElementTextures;

// The five layers, in creation order. Every per-layer table (the history's layers, the project's
// files and names) is indexed by TLayerIndex.
enum TLayerIndex : int { LayerPhoto, LayerSelection, LayerTint, LayerPaintArea, LayerPaint };
inline constexpr int kLayerCount = 5;
// The history's index of the paint record, kept beside the five layers (it is never drawn).
inline constexpr int kLayerPaintRecord = kLayerCount;

// The small editing state besides layers and elements. Undo brings back the first part (what an
// edit changes); a project keeps all of it.
struct TEditSettings {
  ColorSettings PaintColor, TintColor;
  float TintOpacity = kDefaultTintOpacity;
  float PaintOpacity = kDefaultPaintOpacity;
  bool PaintLimitedToArea = false;
  // The tools' choices, which undo leaves as they are.
  TShadingModel ShadingModel = TShadingModel::Shift;
  TPaintFinish PaintFinish = TPaintFinish::Gloss;
  TSourcePaintChoice SourcePaint = TSourcePaintChoice::Automatic;  // the natural model's alone
  int BrushSize = kDefaultBrushSize;
  float BrushSoftness = kDefaultBrushSoftness;
};
// True when the parts undo brings back are equal.
bool SameEdits(const TEditSettings& a, const TEditSettings& b);

class TEditSession {
 public:
  TEditSession();
  ~TEditSession();
  TEditSession(const TEditSession&) = delete;
  TEditSession& operator=(const TEditSession&) = delete;

  // The mode whose tool panel is shown; none until the editor has entered one.
  std::optional<TMode> Mode;
  bool InMode(TMode mode) const { return Mode == mode; }
  uint8_t PointerAction = ActionNone;
  int ElementCategory = CategoryNone;  // a TElementCategory; CategoryNone outside element modes

  std::unique_ptr<TTiledLayer> PhotoLayer, SelectionLayer, TintLayer, PaintAreaLayer, PaintLayer;
  // For each painted pixel, the colour and finish it was painted with (PaintCommands.h); made
  // with the session, undone with the paint.
  std::unique_ptr<TTiledLayer> PaintRecordLayer;
  // The layers' holders and the layers (null until made), by index.
  std::array<std::unique_ptr<TTiledLayer>*, kLayerCount> LayerHolders();
  std::array<TTiledLayer*, kLayerCount> Layers() const;
  // The index of one of the five layers; -1 for any other.
  int LayerIndexOf(const TTiledLayer* layer) const;

  // The view of the photo on the drawing panel (scale, scroll positions, pointer).
  TViewState View;
  // A photo is loaded once it has a size; without one, modes and tools other than the photo's wait.
  bool PhotoLoaded() const { return View.PhotoWidth > 0 && View.PhotoHeight > 0; }

  // The polygon tool's corners, mask and flags, and the layer it closes into.
  TPolygonState Polygon;
  TTiledLayer* PolygonTarget = nullptr;

  // The colour the colour chooser edits (the mode's or an element's).
  ColorSettings* ColorTarget = nullptr;
  ColorSettings PaintColor, TintColor, DefaultLayerColor, DefaultElementColor;
  float TintOpacity = kDefaultTintOpacity;
  float PaintOpacity = kDefaultPaintOpacity;

  TBrush CurrentBrush;
  int BrushSize = kDefaultBrushSize;
  float BrushSoftness = kDefaultBrushSoftness;
  // The model the switch in the painting mode has chosen; the grey shift at start.
  TShadingModel ShadingModel = TShadingModel::Shift;
  TPaintFinish PaintFinish = TPaintFinish::Gloss;
  TSourcePaintChoice SourcePaint = TSourcePaintChoice::Automatic;  // the natural model's alone
  TPaintStroke PaintStroke;

  // The placed elements: 0 ... LastElementIndex are live.
  std::vector<TPlacedElement> Elements;
  int LastElementIndex = -1;
  int ActiveElement = -1;
  // What the element tools took at the last press.
  int ActiveCorner = 0;  // 1 ... 4 for C0 ... C3 under the pointer in corner mode, 0 for none
  QuadCorners GrabCorners{};
  float GrabAngle = 0;  // radians

  // The element catalog and the folder of its main file (ending in '/').
  std::vector<CatalogGroup> Catalog;
  QString CatalogFolder;
  // Reads the catalog whose main file is at path into Catalog and CatalogFolder.
  void LoadCatalog(const QString& path);
  // The elements' textures live on the GPU: the window hands in its implementation; null while
  // there is none (tests, benchmarks), and then nothing is freed or made.
  TElementTextures* ElementTextures = nullptr;

  // Where file dialogs start and what the work's file is.
  TWorkFiles Files;
  // The photo file behind the layers, for the finished picture at its own size; absent for a
  // project saved without it.
  TPhotoSource Source;

  bool CaptureRunning = false;

  // The history over the five layers and the editing state; made by StartHistory once the layers
  // exist.
  std::unique_ptr<THistory> History;
  void StartHistory();

  // The tools' starting values: nothing armed, no polygon, the mouse up, the default opacities,
  // paint not limited to its area. Layers, photo, colours and view stay.
  void ResetTools();

  TEditSettings CaptureSettings() const;
  // Makes the session's settings s's: the undoable part, and with tools also the paint model and
  // the brush (made again).
  void ApplySettings(const TEditSettings& s, bool withTools);
};
