#pragma once

// The polygon tool's magnetic edges as the main editor uses them: the switch beside the tool (the
// choice holds for the run), the live path from the last corner to the pointer, a click fixing
// that path as a run of corners, and taking back the last run. The searching is
// TMagneticWorker's, off the interface thread.

#include <memory>
#include <vector>

#include <QVarLengthArray>
#include <QPoint>

#include "MagneticWorker.h"
#include "Polygon.h"
#include "PointerTools.h"

class TButtonImage;
class QWidget;
class TTiledLayer;

class TMagneticPolygon : public TPolygonEdges {
 public:
  TMagneticPolygon();
  ~TMagneticPolygon() override;

  // The switch: a latching button (on = magnetic) outside the tool panel's buttons, created
  // hidden below the last tool slot and skinned once resources and texts are loaded.
  TButtonImage* MakeSwitch(QWidget* parent);
  void SkinSwitch();
  void ShowChoice();
  TButtonImage* Switch() const { return switch_; }
  bool On() const { return on_; }
  void SetOn(bool on);

  // The editing-size photo changed (opened, mirrored): its cost map is prepared in the background.
  void PhotoChanged(const TTiledLayer& photo, int width, int height);
  // The same on first use: hands the photo over only if it differs from the one last handed over
  // (its size and a sample of its pixels).
  void EnsurePhoto(const TTiledLayer& photo, int width, int height) override;

  // The pointer is over target while the polygon tool is armed.
  void PointerMoved(const TPolygonState& polygon, TPolygonPoint target) override;
  // A click at the moving point is about to add a corner (or close at the first corner): in the
  // magnetic mode, without straight, the corners of the path there are added first.
  void FixRunTo(TPolygonState& polygon, TPolygonPoint target, bool straight) override;
  // A corner was added by a click: a run ends there and the search from it starts.
  void CornerAdded(const TPolygonState& polygon) override;
  // Backspace: the last run (magnetic) or corner (straight) goes; false when nothing was placed.
  bool RemoveLast(TPolygonState& polygon);

  // The live path from the last corner to target is ready (the background search answered).
  bool LivePathReady(const TPolygonState& polygon, TPolygonPoint target) const;
  bool MapReady() const { return worker_.MapReady(); }

  // The frame's polygon line: the corners, then the live path from the last corner towards the
  // pointer, then the pointer. Entry 0 is unused, as in the polygon's table.
  void FrameLine(const TPolygonState& polygon, QVarLengthArray<QPoint, 64>& line) const;

 private:
  void Forget(const TPolygonState& polygon);
  std::vector<TPolygonPoint> Corners(const TPolygonState& polygon) const;
  bool on_ = false;
  TButtonImage* switch_ = nullptr;
  TMagneticWorker worker_;
  std::vector<int> runStarts_;
  uint64_t photoSignature_ = 0;  // the corner count before each run, oldest first
};
