#pragma once

// The polygon tool: corners clicked in photo pixels, an edge-flag mask, its softening and its
// application to a layer. Plain state and functions; the main editor owns the state, asks the
// close question and uploads the layer.

#include <cstddef>
#include <cstdint>
#include <vector>

class TTiledLayer;

struct TPolygonPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TPolygonPoint&) const = default;
};

// The mask covers every row and column a corner can reach; only rows 0 ... 2047 are applied.
inline constexpr int kPolygonMaskStride = 2048;
inline constexpr int kPolygonMaskRows = 2049;

struct TPolygonState {
  // Corners 1 ... PolygonCount, the moving point at PolygonCount + 1; index 0 is never used.
  // Starts with room for 1000 corners and grows when more are placed.
  std::vector<TPolygonPoint> PolygonPoints = std::vector<TPolygonPoint>(1002);
  int32_t PolygonCount = 0;  // -1 between a close and the end of that mouse release
  bool PolygonIdle = true;
  bool PolygonSubtract = false;
  bool PolygonAlphaOnly = false;
  // Coverage 0 ... 255, row stride kPolygonMaskStride; zero whenever no polygon is being built.
  std::vector<uint8_t> PolygonMask =
      std::vector<uint8_t>(static_cast<size_t>(kPolygonMaskRows) * kPolygonMaskStride);
  bool PaintLimitedToArea = false;
};

// Switches the tool on (a polygon in progress keeps its corners and toggled edges) and sets
// pointerAction to ActionPolygon.
void StartPolygon(TPolygonState& state, bool subtract, uint8_t& pointerAction);
// Drops the corners; the mask is cleared by the next StartPolygon.
void AbandonPolygon(TPolygonState& state);
void ClearMask(TPolygonState& state);

// Stores the rubber band's end at PolygonPoints[PolygonCount + 1].
void SetMovingPoint(TPolygonState& state, TPolygonPoint point);

// Mouse release while the tool is on. First ask ReleaseAsksToClose: if true, the caller asks the
// Yes/No question; on Yes it calls ClosePolygon, sets PolygonCount to 0 and stops. Otherwise (or
// on No) AddPolygonCorner turns the moving point into a corner and toggles the edge to it.
bool ReleaseAsksToClose(const TPolygonState& state, float viewScale);
void AddPolygonCorner(TPolygonState& state);
// Takes back the last count corners (fewer if fewer are placed) with their edges; the rubber band
// then starts at the corner left last. Returns how many went.
int RemoveLastCorners(TPolygonState& state, int count);
// A double click closes when more than one corner is placed (and the tool is on).
inline bool DoubleClickCloses(const TPolygonState& state) {
  return state.PolygonCount > 1;
}

// Edge-flag rasteriser: inverts each covered row of the mask from the edge to column 2047, so a
// closed polygon ends 255 inside and 0 outside under the even-odd rule.
void ToggleEdge(uint8_t* mask, int x0, int y0, int x1, int y1);

// Four repeated 3x3 box averages per pixel, in place, top to bottom and left to right, over the
// photo's area without its outermost rows and columns.
void SoftenMask(uint8_t* mask, int photoWidth, int photoHeight);

// Adds (or subtracts) the mask's coverage to all four channels of the layer, or to alpha only,
// saturating, over 2048 x 2048 pixels. alikeTiles, when given, receives the layer tiles (row *
// TilesPerSide + column) over which the coverage was one value: every pixel of such a tile went
// through the same change, so a tile of one colour stays of one colour.
void ApplyMask(const uint8_t* mask, TTiledLayer& target, bool subtract, bool alphaOnly,
               std::vector<int>* alikeTiles = nullptr);

// Adds the closing edge, softens, applies to target and clears the mask; PolygonCount ends -1.
// In the painting mode (paintingMode true) it also sets PaintLimitedToArea. Returns true when the
// layer changed as a whole, so the caller uploads all its tiles (UploadTiles(false)); returns
// false, doing nothing, while the tool is idle. alikeTiles as for ApplyMask.
bool ClosePolygon(TPolygonState& state, TTiledLayer& target, int photoWidth, int photoHeight,
                  bool paintingMode, std::vector<int>* alikeTiles = nullptr);
