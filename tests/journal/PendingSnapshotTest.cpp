// A snapshot's layers copied by one thread while another goes on editing: whatever the order in
// which the writer copies and the editor claims and changes tiles, the copy is the layers as
// they were when the snapshot began, pixel for pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "PendingSnapshot.h"
#include "TiledLayer.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1536;  // the last row of tiles lies beyond the picture
constexpr int kTiles = TTiledLayer::TilesPerSide;

struct TLayers {
  std::array<std::unique_ptr<TTiledLayer>, kLayerCount> Layers;
  TLayers() {
    std::mt19937 noise(7);
    for (auto& layer : Layers) {
      layer = std::make_unique<TTiledLayer>();
      for (int y = 0; y < TTiledLayer::Side; ++y)
        for (int x = 0; x < TTiledLayer::Side; ++x) {
          const uint32_t v = noise();
          std::memcpy(layer->Pixel(x, y), &v, 4);
        }
    }
  }
  std::unique_ptr<TPendingSnapshot> Begin() const {
    auto s = std::make_unique<TPendingSnapshot>();
    for (int i = 0; i < kLayerCount; ++i) s->Layers[size_t(i)] = Layers[size_t(i)].get();
    s->Width = kWidth;
    s->Height = kHeight;
    return s;
  }
  // What the snapshot must hold: the picture's part of each layer now.
  std::array<QImage, kLayerCount> Copy() const {
    std::array<QImage, kLayerCount> images;
    for (int i = 0; i < kLayerCount; ++i) {
      images[size_t(i)] = QImage(kWidth, kHeight, QImage::Format_RGBA8888);
      for (int y = 0; y < kHeight; ++y)
        std::memcpy(images[size_t(i)].scanLine(y), Layers[size_t(i)]->Pixel(0, y), kWidth * 4);
    }
    return images;
  }
  // An edit of the whole tile, its edge column and row included.
  void Change(int layer, int index, uint32_t v) {
    const int x0 = index % kTiles * 256, y0 = index / kTiles * 256;
    const int x1 = index % kTiles == kTiles - 1 ? TTiledLayer::Side : x0 + 256;
    const int y1 = index / kTiles == kTiles - 1 ? TTiledLayer::Side : y0 + 256;
    for (int y = y0; y < y1; ++y)
      std::fill_n(reinterpret_cast<uint32_t*>(Layers[size_t(layer)]->Pixel(x0, y)), x1 - x0, v);
  }
};

TEST(PendingSnapshot, ClaimedTilesKeepWhatTheyHeldWhenTheSnapshotBegan) {
  TLayers work;
  const auto want = work.Copy();
  auto snapshot = work.Begin();
  // A corner tile, an edge tile of the picture, a tile beyond it, a tile claimed twice, and
  // numbers out of range.
  const std::vector<std::pair<int, int>> claims = {{1, 0}, {4, 47}, {0, 63}, {2, 9}, {2, 9}, {5, 0}, {0, 64}};
  uint32_t v = 1;
  for (auto [layer, index] : claims) {
    snapshot->Claim(layer, index);
    if (layer < kLayerCount && index < 64) work.Change(layer, index, v++);
  }
  std::array<QImage, kLayerCount> got;
  ASSERT_TRUE(snapshot->CopyInto(got));
  for (int i = 0; i < kLayerCount; ++i) EXPECT_EQ(got[size_t(i)], want[size_t(i)]) << "layer " << i;
}

TEST(PendingSnapshot, ACancelledSnapshotIsNotFinished) {
  TLayers work;
  auto snapshot = work.Begin();
  snapshot->Cancel();
  std::array<QImage, kLayerCount> got;
  EXPECT_FALSE(snapshot->CopyInto(got));
  EXPECT_FALSE(snapshot->Finished.load());
}

// The writer copies on its own thread while the editor claims and changes every tile in a
// shuffled order: each tile is taken by one of them, and neither sees the other's changes.
TEST(PendingSnapshot, AWriterRacingTheEditorCopiesTheLayersAsTheyWere) {
  TLayers work;
  for (int round = 0; round < 3; ++round) {
    const auto want = work.Copy();
    auto snapshot = work.Begin();
    std::vector<std::pair<int, int>> tiles;
    for (int layer = 0; layer < kLayerCount; ++layer)
      for (int index = 0; index < 64; ++index) tiles.emplace_back(layer, index);
    std::shuffle(tiles.begin(), tiles.end(), std::mt19937(round));
    std::array<QImage, kLayerCount> got;
    bool copied = false;
    std::thread writer([&] { copied = snapshot->CopyInto(got); });
    uint32_t v = 0xA0000000u + uint32_t(round);
    for (auto [layer, index] : tiles) {
      snapshot->Claim(layer, index);
      work.Change(layer, index, v += 0x100);
    }
    writer.join();
    ASSERT_TRUE(copied);
    for (int i = 0; i < kLayerCount; ++i)
      ASSERT_EQ(got[size_t(i)], want[size_t(i)]) << "round " << round << ", layer " << i;
  }
}

}  // namespace
