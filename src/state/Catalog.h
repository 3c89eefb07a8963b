#pragma once

// The element catalog on disk: a main ini file naming the groups (rims, stickers, headlight
// covers, in that order), one ini file per group naming its pictures, and the pictures as PNG
// files in each group's "small" (thumbnails), "big" and "gray" folders. Read once at start; no
// widgets and no OpenGL here.

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct TPictureTone;

struct CatalogPicture {
  QString Name;               // base name of its files; empty for a missing entry
  int32_t PlaceWidth = 0;     // the centred part of the big picture an element shows
  int32_t PlaceHeight = 0;
  int32_t BigWidth = 0;       // the big picture's size, known once it is loaded
  int32_t BigHeight = 0;
  bool Loaded = false;        // its textures exist
  uint32_t Texture = 0;
  uint32_t GrayTexture = 0;   // stickers: the grey picture's texture; others: Texture
  QImage Thumbnail;           // null when missing
  std::shared_ptr<const TPictureTone> Tone;  // the big picture's lightness, once it is loaded
};

struct CatalogGroup {
  QString Name;               // its folder
  int32_t PictureCount = 0;
  int32_t SavedTopIndex = 0;  // where the chooser's track left the group
  std::vector<CatalogPicture> Pictures;
};

// The picture entries read from all the groups together, in group order; the entries past it
// are left out. Each kept entry reads its thumbnail at start: this many thumbnails of the
// catalog's size (96 pixels square) read in about a third of a second into some 50 MB (the
// catalog made for the editor has a few dozen), while counts multiplied out of a few bytes of a
// hand-edited file would take minutes.
constexpr int kMaxCatalogPictures = 2000;

// Reads the catalog whose main file is at path. Never fails: a missing main file gives no
// groups, a missing group file a group without pictures; a picture whose thumbnail is missing or
// broken is left out, the rest of its group kept.
std::vector<CatalogGroup> ReadCatalog(const QString& path);

// A group or picture name is used only when it names something inside its folder: names with a
// path separator or ".." read as missing entries.
bool SafeCatalogName(const QString& name);

// The files of a picture under a catalog folder.
// Reads one of the catalog's PNG pictures; only a regular file of at most 64 MB is read, so a
// FIFO or device put in the catalog cannot block the interface. False when nothing was read.
bool ReadCatalogPicture(const QString& path, QImage& picture);
QString ThumbnailPath(const QString& folder, const QString& group, const QString& picture);
QString BigPicturePath(const QString& folder, const QString& group, const QString& picture);
QString GrayPicturePath(const QString& folder, const QString& group, const QString& picture);
