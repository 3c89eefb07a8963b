#pragma once

// A snapshot's layers, copied by the journal's writer while the interface goes on editing.
// Before a tile changes, the interface claims it: a tile the writer has not begun is copied aside
// by the interface (a few tiles, for the step that follows), and a tile the writer is copying at
// that moment is taken from that copy instead of the writer's. The interface never waits for the
// writer. No widgets and no OpenGL.

#include <QImage>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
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
  // Writer thread, once CopyInto has returned true: no tile can be claimed any more, and the
  // claimed copies are let go.
  void ReleaseClaimedPixels();

 private:
  // The part of the tile inside the picture; empty for a tile beyond it.
  TJournalTileRect Part(int index) const;
};

// One step's changed tiles, read by the journal's writer after the interface has gone on: the
// writer tells one-colour tiles from the others and copies the latter. Before a tile changes
// again, the interface claims it the same way as a snapshot's: a tile the writer has not begun
// is copied aside (into a buffer it is given), and a tile the writer is reading at that moment is
// taken from that copy instead. The interface never waits for the writer.
struct TPendingStep {
  enum : uint8_t { Waiting, Reading, Read, Claimed };

  // Set by the interface before the writer starts: the layers by TLayerIndex and, in Tiles, the
  // layer and index of each changed tile (each at most once); a tile already known to be of one
  // colour comes as that colour and is neither read nor claimed.
  std::array<const TTiledLayer*, kLayerCount> Layers{};
  std::vector<TJournalTile> Tiles;
  std::atomic<bool> Finished{false};
  std::atomic<bool> Cancelled{false};
  std::atomic<bool> InRead{false};

  // Interface thread, once Tiles is filled and before the step is handed to the writer.
  void Begin();
  // True for a tile that came as one colour.
  bool KnownAtHandOver(size_t i) const { return known_[i] != 0; }
  // Interface thread, before the tile changes; takeBuffer gives the memory for the copy.
  template <class TakeBuffer>
  void Claim(int layer, int index, TakeBuffer&& takeBuffer) {
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] != std::pair(layer, index)) continue;
      if (states_[i].load() == Read || states_[i].load() == Claimed) return;
      std::vector<uint32_t> pixels = takeBuffer();
      CopyTile(*Layers[size_t(layer)], index, pixels);
      claimed_[i] = std::move(pixels);
      states_[i].store(Claimed);
      return;
    }
  }
  // Interface thread: the layers are about to change wholesale; returns once the writer reads
  // them no more.
  void Cancel();
  // Writer thread: fills each tile of Tiles as one colour or its pixels (in buffers from
  // takeBuffer); buffers no longer needed go to giveBack. False when cancelled.
  bool ReadTiles(const std::function<std::vector<uint32_t>()>& takeBuffer,
                 const std::function<void(std::vector<uint32_t>)>& giveBack);

  // The whole tile, row by row.
  static void CopyTile(const TTiledLayer& layer, int index, std::vector<uint32_t>& pixels);

 private:
  // Each tile's layer and index, for the interface (the writer hands Tiles on when done).
  std::vector<std::pair<int, int>> keys_;
  std::unique_ptr<std::atomic<uint8_t>[]> states_;
  std::vector<uint8_t> known_;
  // A claimed tile's pixels; written before its state turns Claimed, read by the writer only
  // after.
  std::vector<std::vector<uint32_t>> claimed_;
};
