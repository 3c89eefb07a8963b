// A snapshot's layers, and a step's changed tiles, read by one thread while another goes on
// editing: whatever the order in which the writer reads and the editor claims and changes tiles,
// the writer gets the layers as they were when the snapshot or step began, pixel for pixel, and
// one-colour tiles as that colour.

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

// A tile as the step must record it: one colour when it is one, else its pixels.
TJournalTile Expected(const TTiledLayer& layer, int layerIndex, int index) {
  TJournalTile t;
  t.Layer = layerIndex;
  t.Index = index;
  TPendingStep::CopyTile(layer, index, t.Pixels);
  if (std::all_of(t.Pixels.begin(), t.Pixels.end(), [&](uint32_t p) { return p == t.Pixels[0]; })) {
    t.Uniform = true;
    t.Value = t.Pixels[0];
    t.Pixels.clear();
  }
  return t;
}

// Every tile of every layer is in the step, a third of them one colour (the edge ones too). Round
// 0 claims and changes half the tiles before the writer starts; later rounds race the writer on
// its own thread against the editor claiming and changing every tile in a shuffled order.
TEST(PendingStep, TheWriterGetsTheTilesAsTheStepLeftThemWhateverTheEditorChangesMeanwhile) {
  TLayers work;
  for (int round = 0; round < 4; ++round) {
    std::vector<std::pair<int, int>> tiles;
    for (int layer = 0; layer < kLayerCount; ++layer)
      for (int index = 0; index < 64; ++index) {
        tiles.emplace_back(layer, index);
        if ((layer + index + round) % 3 == 0) work.Change(layer, index, 0x11223300u + uint32_t(index));
      }
    std::shuffle(tiles.begin(), tiles.end(), std::mt19937(100 + round));
    TPendingStep step;
    std::vector<TJournalTile> want;
    for (int i = 0; i < kLayerCount; ++i) step.Layers[size_t(i)] = work.Layers[size_t(i)].get();
    for (auto [layer, index] : tiles) {
      want.push_back(Expected(*work.Layers[size_t(layer)], layer, index));
      TJournalTile& t = step.Tiles.emplace_back();
      t.Layer = layer;
      t.Index = index;
    }
    step.Begin();
    std::shuffle(tiles.begin(), tiles.end(), std::mt19937(200 + round));
    auto take = [] { return std::vector<uint32_t>(); };
    auto giveBack = [](std::vector<uint32_t>) {};
    const size_t before = round == 0 ? tiles.size() / 2 : 0;
    uint32_t v = 0xB0000000u + uint32_t(round);
    for (size_t i = 0; i < before; ++i) {
      step.Claim(tiles[i].first, tiles[i].second, take);
      // Claimed as one colour: the claimed copy still tells it apart from the noise.
      work.Change(tiles[i].first, tiles[i].second, v += 0x100);
    }
    bool read = false;
    std::thread writer([&] { read = step.ReadTiles(take, giveBack); });
    for (size_t i = before; i < tiles.size() && round > 0; ++i) {
      step.Claim(tiles[i].first, tiles[i].second, take);
      work.Change(tiles[i].first, tiles[i].second, v += 0x100);
    }
    writer.join();
    ASSERT_TRUE(read);
    ASSERT_TRUE(step.Finished.load());
    ASSERT_EQ(step.Tiles.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const TJournalTile& got = step.Tiles[i];
      ASSERT_EQ(got.Uniform, want[i].Uniform) << "round " << round << ", tile " << i;
      if (got.Uniform) ASSERT_EQ(got.Value, want[i].Value) << "round " << round << ", tile " << i;
      else ASSERT_TRUE(got.Pixels == want[i].Pixels) << "round " << round << ", tile " << i;
    }
  }
}

TEST(PendingStep, ACancelledStepIsNotRead) {
  TLayers work;
  TPendingStep step;
  for (int i = 0; i < kLayerCount; ++i) step.Layers[size_t(i)] = work.Layers[size_t(i)].get();
  step.Tiles.emplace_back().Index = 5;
  step.Begin();
  step.Cancel();
  EXPECT_FALSE(step.ReadTiles([] { return std::vector<uint32_t>(); }, [](std::vector<uint32_t>) {}));
  EXPECT_FALSE(step.Finished.load());
}

}  // namespace
