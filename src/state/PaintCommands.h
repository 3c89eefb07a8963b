#pragma once

// Whole-body paint commands: filling the marked body and recolouring what is painted, and the
// paint record they need. The paint layer keeps only the shaded result; the record keeps, for
// each painted pixel, the colour and finish it was painted with, so a recolour can tell one
// colour's strokes from another's. Both take their pixels from the stroke a brush would paint
// with (BeginPaintStroke), so they match the dabs of either shading model.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "Brush.h"
#include "PaintStroke.h"

class TTiledLayer;

// A record pixel: the colour's red, green and blue, and the finish plus one in alpha. Zero
// alpha means "not recorded": paint laid before the record existed (an older project, a
// recovered journal), which counts as the colour in use.
uint32_t PaintRecordValue(uint32_t color, TPaintFinish finish);
inline bool PaintRecorded(uint32_t recordValue) { return (recordValue >> 24) != 0; }
// The finish a recorded value names; gloss for an unrecorded or unknown one.
TPaintFinish RecordedFinish(uint32_t recordValue);
inline uint32_t RecordedColor(uint32_t recordValue) { return recordValue & 0xFFFFFFu; }

// Call before a paint dab of the same footprint: where the dab lays at least half coverage, or
// paints a pixel that had none, the record takes value.
void RecordPaintDab(const TStampLayers& layers, TTiledLayer& record, const TBrush& brush, int left,
                    int top, uint32_t value);

// What a whole-body command paints with: the stroke begun for the colour and finish (its model
// decides the pixels) and the record value it leaves.
struct TBodyPaint {
  const TPaintStroke& Stroke;
  uint32_t Color = 0;  // red in the low byte; the grey shift's colour
  uint32_t RecordValue = 0;
};

// Paints every pixel of the marked body (the selection's alpha, weighted by the paint area's
// when layers.LimitedToArea) as one full-strength dab would, over the photo's width x height.
// Marks the changed tiles dirty; returns whether any pixel was painted.
bool FillBody(const TStampLayers& layers, TTiledLayer& record, const TTiledLayer& selection,
              const TBodyPaint& paint, int photoWidth, int photoHeight);

// Which painted pixels a recolour takes: those whose record equals Value (and unrecorded ones
// when Value is the colour in use), or every painted pixel.
struct TRecolourTarget {
  bool All = false;
  uint32_t Value = 0;
  bool TakesUnrecorded = true;
};
// Gives each painted pixel of the target the new colour (the stroke's pixels, full strength,
// coverage kept) and its record the new value. Marks the changed tiles dirty; returns whether
// any pixel changed.
bool RecolourPaint(const TStampLayers& layers, TTiledLayer& record, const TRecolourTarget& target,
                   const TBodyPaint& paint, int photoWidth, int photoHeight);

// A copy of the paint and record pixels over the photo's area, to try commands on and put back
// (the colour chooser's live preview).
class TPaintSnapshot {
 public:
  void Take(const TTiledLayer& paint, const TTiledLayer& record, int photoWidth, int photoHeight);
  // Writes the copy back, marking the tiles dirty; nothing without a copy.
  void Restore(TTiledLayer& paint, TTiledLayer& record) const;
  bool Held() const { return !paint_.empty(); }
  void Drop();

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> paint_, record_;
};

// The finishes in order, and the word a project file keeps for each ("gloss", "satin", ...).
inline constexpr int kPaintFinishCount = int(TPaintFinish::Chrome) + 1;
const char* PaintFinishName(TPaintFinish finish);
// False for a word that names no finish.
bool PaintFinishFromName(const QString& name, TPaintFinish& finish);
// The same for the old paint's choice: "automatic", "black", "dark", "mid", "silver", "light".
const char* SourcePaintName(TSourcePaintChoice choice);
bool SourcePaintFromName(const QString& name, TSourcePaintChoice& choice);

class TEditSession;
// The session's paint commands, each one step of the history, in the session's paint colour,
// finish and shading model; the paint area limits them when the session says so. True when
// anything was painted.
bool FillMarkedBody(TEditSession& session);
// Recolours the paint target selects.
bool RecolourSessionPaint(TEditSession& session, const TRecolourTarget& target);
// The record value of the session's colour and finish: what its next strokes record.
uint32_t SessionPaintRecordValue(const TEditSession& session);
// The strokes of the colour and finish a record value names (unrecorded paint counting as
// theirs when takesUnrecorded: it was laid in the colour that was in use).
inline TRecolourTarget StrokesOf(uint32_t recordValue, bool takesUnrecorded) {
  return {false, recordValue, takesUnrecorded};
}
// The record value of the paint at photo pixel (x, y); nullopt where nothing is painted.
std::optional<uint32_t> PaintRecordAt(const TEditSession& session, int x, int y);
// Makes the colour and finish of the recorded paint at (x, y) the session's, so the next strokes
// and "recolour this colour" take them up (one step: undo gives the colour back). False where
// nothing is painted or the paint is not recorded.
bool TakePaintColorAt(TEditSession& session, int x, int y);

// What the colour chooser's OK does with the paint colour: only the next strokes take it, the
// strokes of the colour in use take it, all paint takes it, or the whole marked body is painted.
enum class TPaintApply : uint8_t { NewStrokes, RecolourStrokes, RecolourAll, FillBody };
inline constexpr int kPaintApplyCount = int(TPaintApply::FillBody) + 1;
// The lang.ini keys of the choices' names.
QString PaintFinishTextKey(TPaintFinish finish);
QString PaintSourceTextKey(TSourcePaintChoice choice);
QString PaintApplyTextKey(TPaintApply apply);
