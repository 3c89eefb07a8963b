#pragma once

// The element chooser's arithmetic and its placing of a catalog picture, without widgets: the
// scroll track and arrows over a group, the cells, the textures made on a picture's first
// placement and the new element's corners.

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>

#include "Catalog.h"
#include "QuadCorners.h"
#include "View.h"

class TEditSession;

constexpr int kChooserCells = 6;

// The first picture index the track and the arrows can reach; 0 for six pictures or fewer.
int MaxTopIndex(int pictureCount);

// A drag on the track at y (track coordinates) of a track trackHeight high whose top is
// trackTop (window coordinates): the thumb's new top (window coordinates, the 21-pixel thumb
// centred on the pointer) and the first picture shown.
struct TTrackScroll {
  int ThumbTop = 0;
  int TopIndex = 0;
};
TTrackScroll TrackScroll(int y, int trackTop, int trackHeight, int pictureCount);
// The arrows: one picture up (step -1) or down (+1), kept within 0 ... MaxTopIndex.
int ArrowTopIndex(int topIndex, int step, int pictureCount);
// Where the arrows put the thumb for a first index; at the track's top when nothing scrolls.
int ThumbTopForIndex(int topIndex, int pictureCount, int trackTop, int trackHeight);
// The cell of a thumbnail control from its position in the window: reading order, 3 per row.
int CellAt(int left, int top);

// A new element's corners (C0 left-bottom, C1 right-bottom, C2 right-top, C3 left-top) for a
// picture of the given big size showing its centred w by h pixels: centred on the middle of the
// visible part of the view, w / 2 by h / 2 panel pixels at the current zoom.
QuadCorners PlacementCorners(float w, float h, int bigWidth, int bigHeight, const TViewState& v);

// How the chooser reads a picture file and makes it a texture; tests count and fail the reads.
struct TPictureSource {
  std::function<bool(const QString& path, QImage& picture)> Read;
  std::function<uint32_t(const QImage& picture)> MakeTexture;
};

// Makes a picture's textures on its first placement (with gray, also from its grey picture);
// later placements share them and read nothing. When a file cannot be read nothing is made, the
// picture stays unloaded for the next try, and failedPath names the file.
bool LoadCatalogPicture(CatalogPicture& picture, const QString& folder, const QString& group,
                        bool gray, const TPictureSource& source, QString& failedPath);

// Appends an element of the category showing a loaded picture, as the chooser's OK does; group
// (the picture's catalog folder) is kept with it so a saved project finds the picture again.
// A rim arms the one-click fit: the next press on a wheel fits it there.
void PlacePicture(TEditSession& session, const CatalogPicture& picture, int category,
                  const TViewState& v,
                  const QString& group = {});
