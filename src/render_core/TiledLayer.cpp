#include "TiledLayer.h"

#include <QImage>
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Pixels are handled as 32-bit words in the passes below: red is the low byte, alpha the high one.
static_assert(std::endian::native == std::endian::little, "pixel words assume little-endian");

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr size_t kPixelCount =
    static_cast<size_t>(TTiledLayer::Side) * TTiledLayer::Side;
constexpr int kTileBytes = TTiledLayer::TileSize * TTiledLayer::TileSize * 4;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMappedBytes = (kPixelCount * 4 + kHugePage - 1) / kHugePage * kHugePage;

// Small pages, not huge ones: a layer is mostly empty or of one colour, and a dab or a polygon's
// edge written into a huge page would make all of its 2 MB memory of the layer's own (and keep
// it after an undo empties the tile again).
uint32_t* MapZeroedPixels() {
  void* p = mmap(nullptr, kMappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  madvise(p, kMappedBytes, MADV_NOHUGEPAGE);
  return static_cast<uint32_t*>(p);
}

// Which pages of a span of the pixel mapping hold memory, from /proc/self/pagemap. A page that is
// neither present nor swapped out was never written since it was mapped or cleared, so it reads
// as zero: passes that only read skip it, because on a system without a shared zero page reading
// it would back it with memory of its own. Without the pagemap every page counts as backed.
class TBackedPages {
 public:
  TBackedPages(const void* begin, size_t bytes) {
    static const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (fd < 0 || bytes == 0) return;
    page_ = pageSize;
    first_ = reinterpret_cast<uintptr_t>(begin) / page_;
    const size_t count = (reinterpret_cast<uintptr_t>(begin) + bytes - 1) / page_ - first_ + 1;
    entries_.resize(count);
    const auto want = static_cast<ssize_t>(count * sizeof(uint64_t));
    if (pread(fd, entries_.data(), static_cast<size_t>(want),
              static_cast<off_t>(first_ * sizeof(uint64_t))) != want)
      entries_.clear();
  }

  // Splits the words [row, row + count), which lie in the span, at page boundaries into runs that
  // lie all on pages holding memory or all on pages holding none, and calls part(first, end,
  // backed) for each run in order. A row may end on a page of its own: reading that page would
  // back it, and so on page by page through the whole layer.
  template <class Part>
  void Runs(const uint32_t* row, int count, Part part) const {
    if (entries_.empty()) {
      part(0, count, true);
      return;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(row);
    int start = 0;
    bool backed = Present(base);
    for (int i = 0; i < count;) {
      // Words never straddle pages: both are 4-aligned.
      const uintptr_t at = base + uintptr_t(i) * 4;
      const int next = std::min(count, i + static_cast<int>((page_ - at % page_) / 4));
      if (Present(at) != backed) {
        part(start, i, backed);
        start = i;
        backed = !backed;
      }
      i = next;
    }
    part(start, count, backed);
  }

 private:
  bool Present(uintptr_t address) const {
    constexpr uint64_t kPresentOrSwapped = (uint64_t{1} << 63) | (uint64_t{1} << 62);
    return (entries_[address / page_ - first_] & kPresentOrSwapped) != 0;
  }

  std::vector<uint64_t> entries_;
  uintptr_t first_ = 0;
  size_t page_ = 1;
};

uint32_t* Row(uint8_t* pixels, int y) {
  return reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * TTiledLayer::Stride);
}
const uint32_t* Row(const uint8_t* pixels, int y) {
  return reinterpret_cast<const uint32_t*>(pixels +
                                           static_cast<size_t>(y) * TTiledLayer::Stride);
}

}  // namespace

TTiledLayer::TTiledLayer()
    : storage_(MapZeroedPixels()), tileScratch_(new uint8_t[kTileBytes]()) {
  Pixels = reinterpret_cast<uint8_t*>(storage_.get());
  std::fill(std::begin(Transparent), std::end(Transparent), true);
}

TTiledLayer::~TTiledLayer() = default;

void TTiledLayer::TUnmap::operator()(uint32_t* words) const {
  munmap(words, kMappedBytes);
}

void TTiledLayer::AttachSink(TTileSink* sink) {
  sink_ = sink;
  for (int r = 0; r < TilesPerSide; ++r) {
    for (int c = 0; c < TilesPerSide; ++c) {
      Dirty[r * TilesPerSide + c] = false;
      const int texture = c * TilesPerSide + r;
      CopyTileToScratch(c, r);
      Textures[texture] = sink_ ? sink_->CreateTileTexture(tileScratch_.get()) : 0;
    }
  }
}

void TTiledLayer::Create(TTileSink* sink) {
  sink_ = sink;
  std::memset(tileScratch_.get(), 0, kTileBytes);
  for (int i = 0; i < 64; ++i) {
    Textures[i] = sink_ ? sink_->CreateTileTexture(tileScratch_.get()) : 0;
    Transparent[i] = true;
    Opaque[i] = false;
  }
  Width = 2047;
  Height = 2047;
}

void TTiledLayer::Fill(uint32_t value) {
  // Clearing hands the pages back: they read as zero again and take no memory until written, so
  // the layers that start empty (and stay so outside what was drawn) cost almost nothing.
  if (value == 0 && madvise(storage_.get(), kMappedBytes, MADV_DONTNEED) == 0) return;
  std::fill_n(storage_.get(), kPixelCount, value);
}

void TTiledLayer::FillRect(int x0, int y0, int x1, int y1, uint32_t value) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, Side);
  y1 = std::min(y1, Side);
  if (x0 >= x1 || y0 >= y1) return;
  const int w = x1 - x0;
  if (value != 0) {
    for (int y = y0; y < y1; ++y) std::fill_n(Row(Pixels, y) + x0, w, value);
    return;
  }
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto base = reinterpret_cast<uintptr_t>(storage_.get());
  // Pages are met in rising order, each by one or two rows: each is looked at once, and runs of
  // pages left all zero are handed back in one call.
  uintptr_t looked = 0, runBegin = 0, runEnd = 0;
  const auto flush = [&] {
    if (runEnd > runBegin) madvise(reinterpret_cast<void*>(runBegin), runEnd - runBegin, MADV_DONTNEED);
    runBegin = runEnd = 0;
  };
  for (int y = y0; y < y1; ++y) {
    uint32_t* row = Row(Pixels, y) + x0;
    uint32_t any = 0;
    for (int x = 0; x < w; ++x) any |= row[x];
    if (any != 0) std::fill_n(row, w, 0u);
    const uintptr_t first = reinterpret_cast<uintptr_t>(row) / page * page;
    const uintptr_t last = (reinterpret_cast<uintptr_t>(row + w) - 1) / page * page;
    for (uintptr_t at = std::max(first, looked); at <= last; at += page) {
      looked = at + page;
      if (at < base || at + page > base + kMappedBytes) continue;
      // In blocks, so a page holding a neighbour's pixels is given up on early.
      const auto* words = reinterpret_cast<const uint32_t*>(at);
      uint32_t held = 0;
      for (size_t block = 0; block < page / 4 && held == 0; block += 64)
        for (size_t i = block; i < block + 64; ++i) held |= words[i];
      if (held != 0) {
        flush();
        continue;
      }
      if (runEnd != at) {
        flush();
        runBegin = at;
      }
      runEnd = at + page;
    }
  }
  flush();
}

void TTiledLayer::LoadFromBitmap(const QImage& bitmap) {
  const QImage rgb = bitmap.format() == QImage::Format_RGB888
                         ? bitmap
                         : bitmap.convertToFormat(QImage::Format_RGB888);
  Width = std::min(rgb.width(), Side);
  Height = std::min(rgb.height(), Side);
  if (Width <= 0 || Height <= 0) return;
  for (int y = 0; y < Height; ++y) {
    const uchar* src = rgb.constScanLine(y);
    uint32_t* dst = Row(Pixels, y);
    // A 4-byte load per pixel picks up R, G, B and one byte of the next pixel, which the mask
    // drops (alpha 0). The last pixel is read byte by byte so the load never passes the row.
    const int last = Width - 1;
    for (int x = 0; x < last; ++x) {
      uint32_t word;
      std::memcpy(&word, src + 3 * x, 4);
      dst[x] = word & 0x00FFFFFFu;
    }
    const uchar* p = src + 3 * last;
    dst[last] = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
  }
}

void TTiledLayer::InvertAlphaFrom(const TTiledLayer& other) {
  const int w = std::clamp(Width, 0, Side);
  const int h = std::clamp(Height, 0, Side);
  if (w <= 0 || h <= 0) return;
  const TBackedPages backed(other.Pixels, static_cast<size_t>(h - 1) * Stride + size_t(w) * 4);
  for (int y = 0; y < h; ++y) {
    uint32_t* dst = Row(Pixels, y);
    const uint32_t* src = Row(static_cast<const uint8_t*>(other.Pixels), y);
    backed.Runs(src, w, [&](int first, int end, bool held) {
      if (!held) {
        for (int x = first; x < end; ++x) dst[x] |= kAlphaMask;  // the complement of alpha 0
        return;
      }
      // 255 - a is the bitwise complement of the alpha byte.
      for (int x = first; x < end; ++x) dst[x] = (dst[x] & ~kAlphaMask) | (~src[x] & kAlphaMask);
    });
  }
}

void TTiledLayer::SetInnerRGB(uint8_t r, uint8_t g, uint8_t b) {
  const uint32_t rgb = r | (uint32_t{g} << 8) | (uint32_t{b} << 16);
  const int w = std::min(Width, Side);
  const int h = std::min(Height, Side);
  for (int y = 1; y <= h - 2; ++y) {
    uint32_t* dst = Row(Pixels, y);
    for (int x = 1; x <= w - 2; ++x) dst[x] = (dst[x] & kAlphaMask) | rgb;
  }
}

void TTiledLayer::MarkTileDirty(int column, int row) {
  if (column < 0 || column >= TilesPerSide || row < 0 || row >= TilesPerSide) return;
  Dirty[row * TilesPerSide + column] = true;
}

void TTiledLayer::CopyTileToScratch(int column, int row) {
  uint32_t any = 0, all = ~0u;
  uint32_t* out = reinterpret_cast<uint32_t*>(tileScratch_.get());
  const uint32_t* first =
      Row(static_cast<const uint8_t*>(Pixels), row * TileSize) + column * TileSize;
  const TBackedPages backed(first, size_t(TileSize - 1) * Stride + TileSize * 4);
  for (int k = 0; k < TileSize; ++k) {
    const uint32_t* src =
        Row(static_cast<const uint8_t*>(Pixels), row * TileSize + k) + column * TileSize;
    uint32_t* dst = out + k * TileSize;
    backed.Runs(src, TileSize, [&](int begin, int end, bool held) {
      if (!held) {
        std::fill(dst + begin, dst + end, 0u);
        all = 0;
        return;
      }
      for (int x = begin; x < end; ++x) {
        dst[x] = src[x];
        any |= src[x];
        all &= src[x];
      }
    });
  }
  const int texture = column * TilesPerSide + row;
  Transparent[texture] = (any & kAlphaMask) == 0;
  Opaque[texture] = (all & kAlphaMask) == kAlphaMask;
}

void TTiledLayer::UploadTiles(bool onlyDirty) {
  for (int r = 0; r < TilesPerSide; ++r) {
    for (int c = 0; c < TilesPerSide; ++c) {
      bool& dirty = Dirty[r * TilesPerSide + c];
      if (onlyDirty && !dirty) continue;
      dirty = false;
      const int texture = c * TilesPerSide + r;
      CopyTileToScratch(c, r);
      if (sink_) sink_->UploadTile(Textures[texture], tileScratch_.get());
    }
  }
}

void TTiledLayer::MirrorHorizontally(int width, int height) {
  // Reversing each row in place gives what a copy to a scratch array and back would give.
  const int w = std::clamp(width, 0, Side);
  const int h = std::clamp(height, 0, Side);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = Row(Pixels, y);
    std::reverse(row, row + w);
  }
}

namespace {

bool TileHasCoverage(const TTiledLayer& layer, int column, int row) {
  constexpr int tile = TTiledLayer::TileSize;
  for (int y = row * tile; y < (row + 1) * tile; ++y) {
    const uint8_t* p = layer.Pixel(column * tile, y);
    uint8_t any = 0;
    for (int x = 0; x < tile; ++x) any |= p[x * 4 + 3];
    if (any) return true;
  }
  return false;
}

}  // namespace

bool LayerHasCoverage(const TTiledLayer& layer) {
  constexpr int n = TTiledLayer::TilesPerSide;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      // Dirty is row-major, the texture flags column-major.
      const bool covered =
          layer.Dirty[r * n + c] ? TileHasCoverage(layer, c, r) : !layer.Transparent[c * n + r];
      if (covered) return true;
    }
  return false;
}
