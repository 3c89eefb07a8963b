#include "dbuff.h"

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
    static_cast<size_t>(TBuffor_Rysowania::Side) * TBuffor_Rysowania::Side;
constexpr int kTileBytes = TBuffor_Rysowania::TileSize * TBuffor_Rysowania::TileSize * 4;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMappedBytes = (kPixelCount * 4 + kHugePage - 1) / kHugePage * kHugePage;

uint32_t* MapZeroedPixels() {
  void* p = mmap(nullptr, kMappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  madvise(p, kMappedBytes, MADV_HUGEPAGE);  // a hint: small pages work as well, only slower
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

  // False only when no page under [p, p + bytes) holds memory; p lies in the span.
  bool Backed(const void* p, size_t bytes) const {
    if (entries_.empty()) return true;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    constexpr uint64_t kPresentOrSwapped = (uint64_t{1} << 63) | (uint64_t{1} << 62);
    for (uintptr_t page = a / page_; page <= (a + bytes - 1) / page_; ++page)
      if (entries_[page - first_] & kPresentOrSwapped) return true;
    return false;
  }

 private:
  std::vector<uint64_t> entries_;
  uintptr_t first_ = 0;
  size_t page_ = 1;
};

uint32_t* Row(uint8_t* pixels, int y) {
  return reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * TBuffor_Rysowania::Stride);
}
const uint32_t* Row(const uint8_t* pixels, int y) {
  return reinterpret_cast<const uint32_t*>(pixels +
                                           static_cast<size_t>(y) * TBuffor_Rysowania::Stride);
}

}  // namespace

TBuffor_Rysowania::TBuffor_Rysowania()
    : storage_(MapZeroedPixels()), tileScratch_(new uint8_t[kTileBytes]()) {
  Pixels = reinterpret_cast<uint8_t*>(storage_.get());
  std::fill(std::begin(Transparent), std::end(Transparent), true);
}

TBuffor_Rysowania::~TBuffor_Rysowania() = default;

void TBuffor_Rysowania::TUnmap::operator()(uint32_t* words) const {
  munmap(words, kMappedBytes);
}

void TBuffor_Rysowania::AttachSink(TTileSink* sink) {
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

void TBuffor_Rysowania::Create(TTileSink* sink) {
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

void TBuffor_Rysowania::Fill(uint32_t value) {
  // Clearing hands the pages back: they read as zero again and take no memory until written, so
  // the layers that start empty (and stay so outside what was drawn) cost almost nothing.
  if (value == 0 && madvise(storage_.get(), kMappedBytes, MADV_DONTNEED) == 0) return;
  std::fill_n(storage_.get(), kPixelCount, value);
}

void TBuffor_Rysowania::LoadFromBitmap(const QImage& bitmap) {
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

void TBuffor_Rysowania::InvertAlphaFrom(const TBuffor_Rysowania& other) {
  const int w = std::clamp(Width, 0, Side);
  const int h = std::clamp(Height, 0, Side);
  if (w <= 0 || h <= 0) return;
  const TBackedPages backed(other.Pixels, static_cast<size_t>(h - 1) * Stride + size_t(w) * 4);
  for (int y = 0; y < h; ++y) {
    uint32_t* dst = Row(Pixels, y);
    const uint32_t* src = Row(static_cast<const uint8_t*>(other.Pixels), y);
    if (!backed.Backed(src, size_t(w) * 4)) {
      for (int x = 0; x < w; ++x) dst[x] |= kAlphaMask;  // the complement of alpha 0
      continue;
    }
    // 255 - a is the bitwise complement of the alpha byte.
    for (int x = 0; x < w; ++x) dst[x] = (dst[x] & ~kAlphaMask) | (~src[x] & kAlphaMask);
  }
}

void TBuffor_Rysowania::SetInnerRGB(uint8_t r, uint8_t g, uint8_t b) {
  const uint32_t rgb = r | (uint32_t{g} << 8) | (uint32_t{b} << 16);
  const int w = std::min(Width, Side);
  const int h = std::min(Height, Side);
  for (int y = 1; y <= h - 2; ++y) {
    uint32_t* dst = Row(Pixels, y);
    for (int x = 1; x <= w - 2; ++x) dst[x] = (dst[x] & kAlphaMask) | rgb;
  }
}

void TBuffor_Rysowania::MarkTileDirty(int column, int row) {
  if (column < 0 || column >= TilesPerSide || row < 0 || row >= TilesPerSide) return;
  Dirty[row * TilesPerSide + column] = true;
}

void TBuffor_Rysowania::CopyTileToScratch(int column, int row) {
  uint32_t any = 0, all = ~0u;
  uint32_t* out = reinterpret_cast<uint32_t*>(tileScratch_.get());
  constexpr size_t rowBytes = TileSize * 4;
  const uint32_t* first =
      Row(static_cast<const uint8_t*>(Pixels), row * TileSize) + column * TileSize;
  const TBackedPages backed(first, size_t(TileSize - 1) * Stride + rowBytes);
  for (int k = 0; k < TileSize; ++k) {
    const uint32_t* src =
        Row(static_cast<const uint8_t*>(Pixels), row * TileSize + k) + column * TileSize;
    uint32_t* dst = out + k * TileSize;
    if (!backed.Backed(src, rowBytes)) {
      std::fill_n(dst, TileSize, 0u);
      all = 0;
      continue;
    }
    for (int x = 0; x < TileSize; ++x) {
      dst[x] = src[x];
      any |= src[x];
      all &= src[x];
    }
  }
  const int texture = column * TilesPerSide + row;
  Transparent[texture] = (any & kAlphaMask) == 0;
  Opaque[texture] = (all & kAlphaMask) == kAlphaMask;
}

void TBuffor_Rysowania::UploadTiles(bool onlyDirty) {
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

void TBuffor_Rysowania::MirrorHorizontally(int width, int height) {
  // Reversing each row in place gives what a copy to a scratch array and back would give.
  const int w = std::clamp(width, 0, Side);
  const int h = std::clamp(height, 0, Side);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = Row(Pixels, y);
    std::reverse(row, row + w);
  }
}
