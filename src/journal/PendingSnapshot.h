#pragma once

// A snapshot's layers, copied by the journal's writer while the interface goes on editing.
// Before a tile changes, the interface claims it: a tile the writer has not begun is copied aside
// by the interface (a few tiles, for the step that follows), and a tile the writer is copying at
// that moment is taken from that copy instead of the writer's. The interface never waits for the
// writer. No widgets and no OpenGL.

#include <QImage>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "JournalFormat.h"
#include "TiledLayer.h"

struct TPendingSnapshot {
  enum : uint8_t { Waiting, Copying, Copied, Claimed };
  static constexpr int kTiles = TTiledLayer::TilesPerSide * TTiledLayer::TilesPerSide;

  // The layers by TLayerIndex and the picture's size; set before the writer starts.
  std::array<const TTiledLayer*, kLayerCount> Layers{};
  int Width = 0, Height = 0;
  std::array<std::atomic<uint8_t>, size_t(kLayerCount) * kTiles> States{};
  // A claimed tile's pixels, row by row over its part of the picture; written before its state
  // turns Claimed, read by the writer only after.
  std::array<std::vector<uint32_t>, size_t(kLayerCount) * kTiles> ClaimedPixels;
  std::atomic<bool> Finished{false};
  std::atomic<bool> Cancelled{false};
  std::atomic<bool> InCopy{false};

  // Makes a finished or cancelled snapshot new again for the same layers and size, keeping the
  // claimed tiles' memory (no fresh memory to map for the next step's claims). Only while no
  // writer holds it.
  void Reset();
  // Interface thread, before the tile changes; tiles out of range or beyond the picture are
  // ignored.
  void Claim(int layer, int index);
  // Interface thread: the layers are about to change wholesale; returns once the writer reads
  // them no more.
  void Cancel();
  // Writer thread: fills images (made or resized to the picture's size) from the layers and the
  // claimed tiles. False when cancelled.
  bool CopyInto(std::array<QImage, kLayerCount>& images);

 private:
  // The part of the tile inside the picture; empty for a tile beyond it.
  TJournalTileRect Part(int index) const;
};
