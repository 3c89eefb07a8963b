#pragma once

#include <cstdint>
#include <memory>

class QImage;

// Receives the GL side of a layer: texture creation and whole-tile uploads. The pixel side of
// TTiledLayer never calls OpenGL itself, so it can be tested without a context.
class TTileSink {
 public:
  virtual ~TTileSink() = default;
  // Creates one 256x256 RGBA texture (nearest filtering, clamped) from rgba and returns its name.
  virtual uint32_t CreateTileTexture(const uint8_t* rgba) = 0;
  // Re-specifies level 0 of the texture as 256x256 RGBA from rgba.
  virtual void UploadTile(uint32_t texture, const uint8_t* rgba) = 0;
};

// A full-size RGBA layer of 2049x2049 pixels, mirrored on the GPU as 8x8 tiles of 256x256.
class TTiledLayer {
 public:
  static constexpr int Side = 2049;
  static constexpr int Stride = Side * 4;  // 8196 bytes per row, whatever the logical size
  static constexpr int TileSize = 256;
  static constexpr int TilesPerSide = 8;

  TTiledLayer();  // zero pixels and flags, Width = Height = 2047, no textures yet
  ~TTiledLayer();
  TTiledLayer(const TTiledLayer&) = delete;
  TTiledLayer& operator=(const TTiledLayer&) = delete;

  // Creates the 64 textures through sink (which must outlive the layer); nullptr keeps the layer
  // pixel-only, and uploads then only clear the flags.
  void Create(TTileSink* sink);
  // Gives a layer whose pixels already hold a picture its textures, made from those pixels in
  // one upload (Create followed by UploadTiles(false), without uploading zeros first). The
  // logical size stays.
  void AttachSink(TTileSink* sink);

  // Filling with 0 returns the pixel memory to the system; it is mapped again as it is written.
  void Fill(uint32_t value);
  // Sets the pixels of [x0, x1) x [y0, y1), clamped to the layer, to value. Filled with 0, only
  // pixels not zero yet are written, and the pages of those rows that are left all zero go back to
  // the system (a tile emptied again takes no memory, unless a neighbour on its pages holds some).
  void FillRect(int x0, int y0, int x1, int y1, uint32_t value);
  // Any picture format is accepted (converted to 24-bit first); a picture larger than the layer
  // is clipped to 2049x2049 rather than written past the buffer.
  void LoadFromBitmap(const QImage& bitmap);
  void InvertAlphaFrom(const TTiledLayer& other);
  void SetInnerRGB(uint8_t r, uint8_t g, uint8_t b);
  void MarkTileDirty(int column, int row);
  void UploadTiles(bool onlyDirty);
  // width and height are clamped to the layer, so a too large area cannot reach past it.
  void MirrorHorizontally(int width, int height);

  uint8_t* Pixel(int x, int y) { return Pixels + static_cast<size_t>(y) * Stride + x * 4; }
  const uint8_t* Pixel(int x, int y) const {
    return Pixels + static_cast<size_t>(y) * Stride + x * 4;
  }

  uint32_t Textures[64] = {};  // column-major: column * 8 + row
  bool Dirty[64] = {};         // row-major: row * 8 + column
  // True while the tile's texture holds alpha 0 everywhere, so drawing it blended changes
  // nothing. Column-major like Textures; refreshed by every upload of the tile.
  bool Transparent[64];
  // True while the tile's texture holds alpha 255 everywhere: drawn blended at full alpha it
  // covers whatever lies under it. Column-major; refreshed by every upload of the tile.
  bool Opaque[64] = {};
  uint8_t* Pixels = nullptr;  // Side rows of Stride bytes, bytes R, G, B, A
  int Width = 2047;
  int Height = 2047;

 private:
  // Copies tile (column, row) into the scratch area and sets its Transparent and Opaque flags.
  void CopyTileToScratch(int column, int row);

  struct TUnmap {
    void operator()(uint32_t* words) const;
  };
  // Words, so whole-pixel passes need no type punning. Mapped memory: the kernel hands it out
  // zeroed, so a new layer costs no pass over 16 MB, and a page takes memory once written.
  std::unique_ptr<uint32_t[], TUnmap> storage_;
  std::unique_ptr<uint8_t[]> tileScratch_;
  TTileSink* sink_ = nullptr;
};

// True when any pixel of the layer's tiles has alpha above 0. Tiles unchanged since their last
// upload answer from their flags; only tiles changed since then are read.
bool LayerHasCoverage(const TTiledLayer& layer);
