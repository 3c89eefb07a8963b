#include "PendingSnapshot.h"

#include <algorithm>
#include <cstring>
#include <thread>

TJournalTileRect TPendingSnapshot::Part(int index) const {
  TJournalTileRect g = JournalTileRect(index);
  g.W = std::max(0, std::min(g.X0 + g.W, Width) - g.X0);
  g.H = std::max(0, std::min(g.Y0 + g.H, Height) - g.Y0);
  return g;
}

void TPendingSnapshot::Reset() {
  // A few steps' worth is kept; a whole picture claimed (the mirror) is let go.
  constexpr size_t kKeptBytes = size_t(16) << 20;
  size_t kept = 0;
  for (auto& pixels : ClaimedPixels) {
    kept += pixels.capacity() * 4;
    if (kept > kKeptBytes) std::vector<uint32_t>().swap(pixels);
  }
  for (auto& state : States) state.store(Waiting);
  Finished.store(false);
  Cancelled.store(false);
  InCopy.store(false);
}

void TPendingSnapshot::Claim(int layer, int index) {
  if (layer < 0 || layer >= kLayerCount || index < 0 || index >= kTiles) return;
  std::atomic<uint8_t>& state = States[size_t(layer * kTiles + index)];
  const uint8_t was = state.load();
  if (was == Copied || was == Claimed) return;
  const TJournalTileRect g = Part(index);
  if (g.W == 0 || g.H == 0) return;
  std::vector<uint32_t>& pixels = ClaimedPixels[size_t(layer * kTiles + index)];
  pixels.resize(size_t(g.W) * g.H);
  for (int y = 0; y < g.H; ++y)
    std::memcpy(&pixels[size_t(y) * g.W], Layers[size_t(layer)]->Pixel(g.X0, g.Y0 + y), size_t(g.W) * 4);
  state.store(Claimed);
}

void TPendingSnapshot::Cancel() {
  Cancelled.store(true);
  while (InCopy.load()) std::this_thread::yield();
}

bool TPendingSnapshot::CopyInto(std::array<QImage, kLayerCount>& images) {
  for (int layer = 0; layer < kLayerCount; ++layer) {
    QImage& image = images[size_t(layer)];
    if (image.size() != QSize(Width, Height) || image.format() != QImage::Format_RGBA8888)
      image = QImage(Width, Height, QImage::Format_RGBA8888);
    for (int index = 0; index < kTiles; ++index) {
      const TJournalTileRect g = Part(index);
      if (g.W == 0 || g.H == 0) continue;
      std::atomic<uint8_t>& state = States[size_t(layer * kTiles + index)];
      uint8_t expected = Waiting;
      bool own = false;
      InCopy.store(true);
      if (Cancelled.load()) {
        InCopy.store(false);
        return false;
      }
      if (state.compare_exchange_strong(expected, Copying)) {
        for (int y = 0; y < g.H; ++y)
          std::memcpy(image.scanLine(g.Y0 + y) + size_t(g.X0) * 4,
                      Layers[size_t(layer)]->Pixel(g.X0, g.Y0 + y), size_t(g.W) * 4);
        expected = Copying;
        own = state.compare_exchange_strong(expected, Copied);
      }
      InCopy.store(false);
      if (own) continue;
      // Claimed before or while the writer copied: the interface's copy is the tile as it was.
      const std::vector<uint32_t>& pixels = ClaimedPixels[size_t(layer * kTiles + index)];
      for (int y = 0; y < g.H; ++y)
        std::memcpy(image.scanLine(g.Y0 + y) + size_t(g.X0) * 4, &pixels[size_t(y) * g.W],
                    size_t(g.W) * 4);
    }
  }
  Finished.store(true);
  return true;
}
