#pragma once

// The project file: the whole editing state in one OpenRaster file (.ora). A zip whose first
// entry is the uncompressed "mimetype", a "stack.xml" naming the layers, one PNG per layer in
// data/, the finished picture as "mergedimage.png" and a thumbnail; everything else the editor
// needs (elements, colours, opacities, the view) is in "carstyler/project.xml" with the
// inscriptions' masks and the paint record beside it, which other programs ignore. No widgets
// and no OpenGL.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

#include "UserError.h"
#include "EditRecords.h"
#include "EditSession.h"

// The lang.ini keys of the names other programs show for the layers, by TLayerIndex.
inline constexpr std::array<const char*, kLayerCount> kLayerNameKeys = {
    "WarstwaZdjecie", "WarstwaZaznaczenie", "WarstwaPrzyciemnienie", "WarstwaObszarMalowania",
    "WarstwaMalowanie"};

// Bounds on what a project file may make the reader hold.
inline constexpr qint64 kMaxProjectFileBytes = 512LL << 20;
inline constexpr qint64 kMaxProjectEntryBytes = 64LL << 20;
inline constexpr qint64 kMaxProjectTotalBytes = 512LL << 20;
inline constexpr int kMaxProjectEntries = 4096;
inline constexpr int kMaxMaskSide = 8192;
// All inscription masks together, in pixels: many small compressed masks cannot add up to more
// memory than this.
inline constexpr qint64 kMaxMaskPixels = 64'000'000;

struct TProjectView {
  float ViewScale = 1.0f;
  int ScrollX = 0;
  int ScrollY = 0;
  float ZoomStep = 0;
};

// A snapshot of what a project holds. Layers are Format_RGBA8888 (straight alpha) of the photo's
// size; element textures are not part of it (the window makes them from group, picture or mask).
// Its settings are the whole TEditSettings.
struct TProject : TEditSettings {
  int Width = 0;
  int Height = 0;
  std::array<QImage, kLayerCount> Layers;  // by TLayerIndex
  // The paint record (Format_RGBA8888, the photo's size); null for a project saved before there
  // was one, whose paint then counts as one colour.
  QImage PaintRecord;
  std::vector<TPlacedElement> Elements;  // indices 0 ... LastElementIndex
  TProjectView View;
  // The photo file itself, kept so the finished picture can be made at the photo's own size.
  // Written when it fits kMaxProjectEntryBytes; a project without it finishes at Width x Height.
  TPhotoSource Source;
};

// The session as a project; Width is 0 when no photo is loaded.
TProject CaptureProject(const TEditSession& session);
// The same without the layers' pixels (Layers stay null), for a caller that copies them itself.
TProject CaptureProjectWithoutLayers(const TEditSession& session);

// Makes the session the project's: layers (uploaded in full), colours, opacities, the
// paint's limit, the view and the elements, whose textures are cleared for the window to make
// again (ElementTextures->Restore). Drops any unfinished polygon. The project must have passed DecodeProject or come from
// CaptureProject.
void ApplyProject(TEditSession& session, const TProject& project);

// The view's scale and scroll positions, and bringing them back over the photo already fitted.
TProjectView CaptureProjectView(const TEditSession& session);
void ApplyProjectView(TEditSession& session, const TProjectView& view);

// The file's bytes. merged is the finished picture (the photo layer stands in when it is null);
// layerNames are what other programs show for the five layers.
QByteArray EncodeProject(const TProject& project, const QImage& merged,
                         const std::array<QString, kLayerCount>& layerNames);

// The bytes of a zip holding entries (name, bytes) in this order: XML deflated, everything else
// stored (the mimetype must be, PNGs gain nothing). Empty on failure.
QByteArray ZipEntries(const std::vector<std::pair<QString, QByteArray>>& entries);

// Reads the bytes of a project file into project; on failure leaves project untouched and
// returns the error (Key empty on success). fileName is only named in the message.
TUserError DecodeProject(const QByteArray& bytes, const QString& fileName, TProject& project);
// Reads the file (bounded) and decodes it.
TUserError ReadProjectFile(const QString& fileName, TProject& project);
// Encodes and writes through a temporary file, so a failed save leaves an existing file as it
// was; Key empty on success.
TUserError SaveProjectFile(const QString& fileName, const TProject& project, const QImage& merged,
                           const std::array<QString, kLayerCount>& layerNames);

// True when the file begins as an OpenRaster file does (a zip whose first entry is "mimetype"
// holding "image/openraster"), whatever its name.
bool IsProjectFile(const QString& fileName);
