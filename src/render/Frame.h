#pragma once

#include <QPoint>
#include <cstdint>
#include <functional>

#include "FrameRules.h"
#include "View.h"
#include "TiledLayer.h"

// Draws the layer over the photo's area in the current transform, white with the given alpha.
// When blended, tiles that hold only alpha 0 are skipped (they would change nothing), and so is
// a pass with alpha 0. Tiles whose flag in hidden (column-major) is set are skipped too.
void DrawLayer(const TTiledLayer& layer, uint8_t alpha, const TViewState& view, bool blended,
               const bool* hidden = nullptr);

// A copy of the frame's still part: everything drawn before the first layer or mark that changes
// with time alone (the pulsing selection or paint area, the element marks, the polygon line),
// kept in a framebuffer of the view's size. A frame whose still part is the one kept (the same
// key) copies it back and draws only the rest. Needs the view's context current.
class TFrameCache {
 public:
  // Whether it holds the still part of this key for a view of this size (device pixels).
  bool Holds(uint64_t key, int width, int height) const;
  // Copies the bound framebuffer's lower-left width x height into the cache, kept under key.
  void Store(uint64_t key, int width, int height);
  // Copies the kept picture into the bound framebuffer.
  void Restore();
  // Copies a part of the bound framebuffer (GL's lower-left origin) over the kept picture, which
  // is then kept under key.
  void StoreArea(uint64_t key, int x, int y, int width, int height);
  void Invalidate() { valid_ = false; }
  // Frees the framebuffer; the view's context must be current.
  void Release();
  int64_t Hits = 0;    // frames drawn from the cache
  int64_t Misses = 0;  // frames that drew their still part
  int64_t Partial = 0;  // frames that drew it only where it changed

 private:
  uint32_t framebuffer_ = 0, texture_ = 0;
  int width_ = 0, height_ = 0;
  uint64_t key_ = 0;
  bool valid_ = false;
};

// What the frame draws from. Layers and view must be set; the hooks may be empty.
struct TFrameInputs {
  TTiledLayer* PhotoLayer = nullptr;
  TTiledLayer* SelectionLayer = nullptr;
  TTiledLayer* TintLayer = nullptr;
  TTiledLayer* PaintAreaLayer = nullptr;
  TTiledLayer* PaintLayer = nullptr;  // its dirty tiles are uploaded by the frame
  uint32_t BackgroundTextures[4] = {};
  TViewState* View = nullptr;  // the frame recomputes CentreX and CentreY
  // Marking: the selection pulses over the photo, without paint or the photo's second pass.
  bool ShowSelection = false;
  bool ShowPaintArea = false;  // painting: the paint area pulses
  float TintOpacity = kDefaultTintOpacity;
  float PaintOpacity = kDefaultPaintOpacity;
  int64_t TimeMs = 0;  // drives the pulses
  bool CaptureRunning = false;
  // Polygon line: entries 1 ... PolygonCount + 1 of PolygonPoints, in photo pixels.
  const QPoint* PolygonPoints = nullptr;
  int PolygonCount = 0;
  bool PolygonIdle = true;
  // False when no sticker or inscription is placed: photo tiles that nothing was drawn over then
  // need no second pass.
  bool ElementsBetweenPasses = true;
  // False while no body is marked: stickers and inscriptions then show over the photo instead of
  // only inside the body.
  bool BodyMarked = true;
  std::function<void(int category)> DrawElements;  // called with 1, 3, then 0, 2
  std::function<void()> DrawMarks;                 // after blending is switched off
  // With a cache, the still part is drawn from it while StillKey stays the same; the caller's key
  // must change with everything the still part is drawn from (layers' uploads, elements, view,
  // mode, opacities). Never used while a capture runs.
  TFrameCache* Cache = nullptr;
  uint64_t StillKey = 0;
  // When the cache holds the still part of DamagedFromKey and the still part of StillKey differs
  // from it only within Damage, the frame redraws the still part there alone.
  bool DamageKnown = false;
  uint64_t DamagedFromKey = 0;
  TPanelRect Damage;
};

// Whether the pulsing selection (marking) or paint area (painting) has anything to show: the
// frame then changes with time alone.
bool PulseVisible(const TFrameInputs& in);

// The polygon's line (see TFrameInputs), in the current transform (the photo's origin), if one is
// being marked and no capture runs.
void DrawPolygonLine(const TFrameInputs& in);

// Draws one frame into the view, whose context must be current (MakeCurrentGL). Ends with
// PresentFrame, or with a flush only while a capture runs.
void ComposeFrame(const TFrameInputs& in);
