/*
 * Lets the journal's writer thread read layer tiles while the interface thread goes on changing
 * them, without locks. Each tile has an atomic state: the writer marks it as begun, reads it, then
 * tries to mark it done, and an interface claim made in between defeats that last exchange, so the
 * writer uses the claimed copy instead. TPendingSnapshot does this for whole layers, clipped to
 * the picture, and TPendingStep for one step's changed tiles. Claims must come before the tile's
 * pixels change.
 */
#include "PendingSnapshot.h"

#include <algorithm>
#include <cstring>
#include <thread>

// Clips the tile to the picture: with X0 256 and W 256 in a picture 300 wide, W becomes 300 - 256
// = 44. A tile starting at 512 would get -212, which the outer max turns into 0.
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
    // The sum also counts freed buffers, so once past the bound every later one goes too. Swapping
    // with an empty vector frees the memory, which clear() would not.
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
  // Copied pixels are already in the image, and a second claim would replace the tile's old pixels
  // with changed ones. Copying is let through, as that read may still overlap the coming change.
  if (was == Copied || was == Claimed) return;
  const TJournalTileRect g = Part(index);
  if (g.W == 0 || g.H == 0) return;
  std::vector<uint32_t>& pixels = ClaimedPixels[size_t(layer * kTiles + index)];
  pixels.resize(size_t(g.W) * g.H);
  for (int y = 0; y < g.H; ++y)
    std::memcpy(&pixels[size_t(y) * g.W], Layers[size_t(layer)]->Pixel(g.X0, g.Y0 + y), size_t(g.W) * 4);
  // Stored last, so a writer that sees Claimed finds the pixels complete.
  state.store(Claimed);
}

void TPendingSnapshot::Cancel() {
  // The flag is set before InCopy is read, while the writer sets InCopy before reading the flag:
  // one of them must see the other, so no layer read outlasts this call.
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
        // Fails if a claim replaced Copying meanwhile; the image rows may then mix old and new
        // pixels and are overwritten below.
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

void TPendingSnapshot::ReleaseClaimedPixels() {
  for (auto& pixels : ClaimedPixels) std::vector<uint32_t>().swap(pixels);
}

void TPendingStep::Begin() {
  states_ = std::make_unique<std::atomic<uint8_t>[]>(Tiles.size());
  known_.resize(Tiles.size());
  for (size_t i = 0; i < Tiles.size(); ++i) {
    // Kept apart from Uniform, which ReadTiles also sets on tiles it finds to be of one colour
    // itself.
    known_[i] = Tiles[i].Uniform;
    states_[i].store(known_[i] ? Read : Waiting);
  }
  claimed_.resize(Tiles.size());
  keys_.clear();
  for (const TJournalTile& t : Tiles) keys_.emplace_back(t.Layer, t.Index);
}

void TPendingStep::CopyTile(const TTiledLayer& layer, int index, std::vector<uint32_t>& pixels) {
  const TJournalTileRect g = JournalTileRect(index);
  pixels.resize(size_t(g.W) * g.H);
  for (int y = 0; y < g.H; ++y)
    std::memcpy(&pixels[size_t(y) * g.W], layer.Pixel(g.X0, g.Y0 + y), size_t(g.W) * 4);
}

void TPendingStep::Cancel() {
  Cancelled.store(true);
  while (InRead.load()) std::this_thread::yield();
}

namespace {

// The tile as one colour when it is one: rows of pixels given by rowAt.
template <class RowAt>
bool OneColor(const TJournalTileRect& g, RowAt&& rowAt, uint32_t& color) {
  color = rowAt(0)[0];
  for (int y = 0; y < g.H; ++y) {
    // No early exit inside a row, so the compiler compares many pixels at once.
    const uint32_t* row = rowAt(y);
    uint32_t differs = 0;
    // Any differing bit stays set to the row's end: 5 ^ 4 leaves 1, whatever follows.
    for (int x = 0; x < g.W; ++x) differs |= row[x] ^ color;
    if (differs != 0) return false;
  }
  return true;
}

}  // namespace

bool TPendingStep::ReadTiles(const std::function<std::vector<uint32_t>()>& takeBuffer,
                             const std::function<void(std::vector<uint32_t>)>& giveBack) {
  for (size_t i = 0; i < Tiles.size(); ++i) {
    if (known_[i]) continue;
    TJournalTile& t = Tiles[i];
    const TJournalTileRect g = JournalTileRect(t.Index);
    uint8_t expected = Waiting;
    bool own = false;
    InRead.store(true);
    if (Cancelled.load()) {
      InRead.store(false);
      return false;
    }
    if (states_[i].compare_exchange_strong(expected, Reading)) {
      const TTiledLayer& layer = *Layers[size_t(t.Layer)];
      t.Uniform = OneColor(
          g, [&](int y) { return reinterpret_cast<const uint32_t*>(layer.Pixel(g.X0, g.Y0 + y)); },
          t.Value);
      if (!t.Uniform) {
        t.Pixels = takeBuffer();
        CopyTile(layer, t.Index, t.Pixels);
      }
      expected = Reading;
      own = states_[i].compare_exchange_strong(expected, Read);
    }
    InRead.store(false);
    if (own) continue;
    // Claimed before or while the writer read it: the interface's copy is the tile as the step
    // left it.
    if (!t.Pixels.empty()) giveBack(std::move(t.Pixels));
    t.Pixels = std::move(claimed_[i]);
    // Judged again from the claimed copy, since the first verdict may rest on pixels caught
    // mid-change.
    t.Uniform = OneColor(g, [&](int y) { return &t.Pixels[size_t(y) * g.W]; }, t.Value);
    if (t.Uniform) {
      giveBack(std::move(t.Pixels));
      // A moved-from vector has no guaranteed content, and the journal tests Pixels for emptiness
      // later.
      t.Pixels = {};
    }
  }
  Finished.store(true);
  return true;
}
