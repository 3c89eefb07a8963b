/*
 * Fills the marked body or recolours existing paint pixel by pixel, keeping a second layer in step
 * that stores colour and finish as one 32-bit word per painted pixel. The session commands check
 * for a photo, open a history step, touch both layers and begin a stroke, and only then run the
 * pixel loops, which take their colours from that stroke or from the photo's grey. The snapshot
 * copies both layers together, so paint and record cannot drift apart when a trial is undone. The
 * remaining functions pick a colour back from the record and turn enum values into project words
 * and text keys.
 */
#include "PaintCommands.h"

#include <algorithm>
#include <cstring>

#include "ColorMath.h"
#include "DabLanes.h"
#include "EditSession.h"
#include "History.h"
#include "TiledLayer.h"

namespace {

using dab_lanes::WeightedCoverage;
constexpr int kTile = TTiledLayer::TileSize;

// Copying the bytes avoids alignment and aliasing trouble. On a little-endian machine byte 0 (red)
// lands in the low byte and alpha in the top one, the layout PaintRecordValue builds.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void PutWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The colour a dab of the stroke gives pixel (x, y) at full strength: the stroke's shaded photo,
// or for the grey shift the photo's grey moved towards the colour, as PaintDab computes it.
struct TShadedSource {
  const TTiledLayer& Photo;
  // Not owned: it points into the stroke, which must outlive this object. When null, At falls back
  // to the grey shift, also for another model whose stroke holds no shaded photo.
  const TTiledLayer* Shaded;
  int Shift[3];
  TShadedSource(const TTiledLayer& photo, const TBodyPaint& paint)
      : Photo(photo),
        Shaded(paint.Stroke.Model != TShadingModel::Shift ? paint.Stroke.Shaded.get() : nullptr),
        Shift{int(paint.Color & 0xFF) - 128, int((paint.Color >> 8) & 0xFF) - 128,
              int((paint.Color >> 16) & 0xFF) - 128} {}
  // Writes three bytes and leaves a fourth alone, so RecolourPaint can pass a paint pixel directly
  // and keep its alpha.
  void At(int x, int y, uint8_t out[3]) const {
    if (Shaded) {
      std::memcpy(out, Shaded->Pixel(x, y), 3);
      return;
    }
    const uint8_t* p = Photo.Pixel(x, y);
    const int grey = (p[0] + p[1] + p[2]) / 3;
    // Each channel moves by its distance from 128. With grey 100 a colour channel of 200 gives 100
    // + 72 = 172; with grey 200 the sum 272 is held at 255.
    for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::clamp(grey + Shift[c], 0, 255));
  }
};

// Keeps the loops inside the layer. A negative size becomes 0, so the loops simply do not run.
void ClampArea(int& w, int& h) {
  w = std::clamp(w, 0, TTiledLayer::Side);
  h = std::clamp(h, 0, TTiledLayer::Side);
}

// Takes the flags in TileOf's row-by-row order. Collecting flags first marks a tile once, however
// many of its pixels changed.
void MarkDirty(TTiledLayer& layer, const bool changed[64]) {
  for (int i = 0; i < 64; ++i)
    if (changed[i]) layer.MarkTileDirty(i % TTiledLayer::TilesPerSide, i / TTiledLayer::TilesPerSide);
}

int TileOf(int x, int y) {
  return std::min(y / kTile, TTiledLayer::TilesPerSide - 1) * TTiledLayer::TilesPerSide +
         std::min(x / kTile, TTiledLayer::TilesPerSide - 1);
}

}  // namespace

// The finish is stored plus one so that a top byte of 0 stays free for unrecorded paint. A finish
// of value 2 with colour 0x1020FF gives 0x031020FF; whatever the colour had in its top byte is
// dropped.
uint32_t PaintRecordValue(uint32_t color, TPaintFinish finish) {
  return (color & 0xFFFFFFu) | (uint32_t(static_cast<uint8_t>(finish)) + 1) << 24;
}

TPaintFinish RecordedFinish(uint32_t recordValue) {
  const uint32_t a = recordValue >> 24;
  // The range check comes before the cast, so a top byte of 0 or one beyond the last finish never
  // becomes an invalid enum value.
  return a >= 1 && a <= uint32_t(TPaintFinish::Chrome) + 1 ? TPaintFinish(a - 1) : TPaintFinish::Gloss;
}

void RecordPaintDab(const TStampLayers& layers, TTiledLayer& record, const TBrush& brush, int left,
                    int top, uint32_t value) {
  const dab_lanes::TClip clip = dab_lanes::ClipFootprint(brush, left, top);
  const int count = clip.EndColumn - clip.FirstColumn;
  // Only the columns need this check; an empty range of rows ends the loop below by itself.
  if (count <= 0) return;
  for (int j = clip.FirstRow; j < clip.EndRow; ++j) {
    const uint8_t* brushRow = brush.Data.data() + size_t(j) * brush.Width + clip.FirstColumn;
    const int px = left + clip.FirstColumn, py = top + j;
    const uint8_t* paint = layers.Paint.Pixel(px, py);
    const uint8_t* area = layers.PaintArea.Pixel(px, py);
    uint8_t* out = record.Pixel(px, py);
    // The record takes value where the dab lays half coverage or more, or paints a pixel that
    // had none.
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(127);
    const __m128i valueV = _mm_set1_epi32(int32_t(value));
    for (; i + 4 <= count; i += 4) {
      int32_t bytes;
      std::memcpy(&bytes, brushRow + i, 4);
      // Widens four brush bytes to four 32-bit lanes, one for each pixel.
      __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
      if (layers.LimitedToArea) {
        const __m128i areaAlpha =
            _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(area + 4 * i)), 24);
        b = _mm_srli_epi32(_mm_mullo_epi16(areaAlpha, b), 8);  // products fit in 16 bits
      }
      const __m128i paintAlpha =
          _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(paint + 4 * i)), 24);
      // Takes a pixel when b is above 127, or when b is not zero and the paint's alpha is. The
      // paint's alpha must still be that from before the dab, otherwise a faint first touch would
      // look like paint already there and go unrecorded.
      const __m128i take = _mm_or_si128(
          _mm_cmpgt_epi32(b, half),
          _mm_andnot_si128(_mm_cmpeq_epi32(b, zero), _mm_cmpeq_epi32(paintAlpha, zero)));
      __m128i* at = reinterpret_cast<__m128i*>(out + 4 * i);
      const __m128i was = _mm_loadu_si128(at);
      // Lanes not taken get their former value written back.
      _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(take, valueV), _mm_andnot_si128(take, was)));
    }
#endif
    // Finishes the last pixels of a row, or the whole row without SSE2, by the same rule. Area
    // alpha 128 under brush 200 gives 25600 >> 8 = 100: below half, so it is recorded only on an
    // empty pixel.
    for (; i < count; ++i) {
      const int b = layers.LimitedToArea ? (area[4 * i + 3] * brushRow[i]) >> 8 : brushRow[i];
      if (b >= 128 || (b != 0 && paint[4 * i + 3] == 0)) std::memcpy(out + 4 * i, &value, 4);
    }
  }
}

bool FillBody(const TStampLayers& layers, TTiledLayer& record, const TTiledLayer& selection,
              const TBodyPaint& paint, int photoWidth, int photoHeight) {
  ClampArea(photoWidth, photoHeight);
  const TShadedSource source(layers.Photo, paint);
  bool changed[64] = {};
  bool any = false;
  for (int y = 0; y < photoHeight; ++y) {
    for (int x = 0; x < photoWidth; ++x) {
      const uint8_t s = selection.Pixel(x, y)[3];
      if (s == 0) continue;
      const int b = WeightedCoverage(layers, s, x, y);
      if (b == 0) continue;
      uint8_t* p = layers.Paint.Pixel(x, y);
      uint8_t shaded[3];
      source.At(x, y, shaded);
      // Must be read before the alpha is raised below, since both the mix and the record depend on
      // it.
      const bool empty = p[3] == 0;
      for (int c = 0; c < 3; ++c)
        p[c] = uint8_t(empty ? shaded[c] : ((255 - b) * p[c] + b * shaded[c]) / 255);
      // Faint coverage over existing paint keeps the old record, as in RecordPaintDab, since the
      // old colour still dominates there.
      if (empty || b >= 128) PutWord(record.Pixel(x, y), paint.RecordValue);
      p[3] = uint8_t(std::min(255, p[3] + b));
      changed[TileOf(x, y)] = any = true;
    }
  }
  MarkDirty(layers.Paint, changed);
  return any;
}

bool RecolourPaint(const TStampLayers& layers, TTiledLayer& record, const TRecolourTarget& target,
                   const TBodyPaint& paint, int photoWidth, int photoHeight) {
  ClampArea(photoWidth, photoHeight);
  const TShadedSource source(layers.Photo, paint);
  bool changed[64] = {};
  bool any = false;
  for (int y = 0; y < photoHeight; ++y) {
    uint8_t* p = layers.Paint.Pixel(0, y);
    uint8_t* r = record.Pixel(0, y);
    for (int x = 0; x < photoWidth; ++x, p += 4, r += 4) {
      if (p[3] == 0) continue;
      // The whole word is compared, so the same colour in another finish is not a match. Without
      // All, an unequal pixel passes only if it is unrecorded and the target takes those.
      const uint32_t was = Word(r);
      if (!target.All && was != target.Value && (PaintRecorded(was) || !target.TakesUnrecorded))
        continue;
      // Replaces the colour without mixing in the old one, so nothing of the former paint shines
      // through.
      source.At(x, y, p);
      PutWord(r, paint.RecordValue);
      changed[TileOf(x, y)] = any = true;
    }
  }
  MarkDirty(layers.Paint, changed);
  return any;
}

void TPaintSnapshot::Take(const TTiledLayer& paint, const TTiledLayer& record, int photoWidth,
                          int photoHeight) {
  ClampArea(photoWidth, photoHeight);
  width_ = photoWidth;
  height_ = photoHeight;
  const size_t row = size_t(width_) * 4;
  paint_.resize(row * height_);
  record_.resize(row * height_);
  for (int y = 0; y < height_; ++y) {
    std::memcpy(&paint_[row * y], paint.Pixel(0, y), row);
    std::memcpy(&record_[row * y], record.Pixel(0, y), row);
  }
}

void TPaintSnapshot::Restore(TTiledLayer& paint, TTiledLayer& record) const {
  // Without this check an empty snapshot would still be harmless to the loops, but the early
  // return makes the no-copy case plain.
  if (!Held()) return;
  const size_t row = size_t(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    std::memcpy(paint.Pixel(0, y), &paint_[row * y], row);
    std::memcpy(record.Pixel(0, y), &record_[row * y], row);
  }
  // Tiles only partly covered by the photo are included, as the loops run while a tile's first
  // pixel lies inside.
  for (int ty = 0; ty * kTile < height_; ++ty)
    for (int tx = 0; tx * kTile < width_; ++tx) paint.MarkTileDirty(tx, ty);
}

void TPaintSnapshot::Drop() {
  // Swapping with a temporary releases the memory, which clear() would keep as capacity.
  std::vector<uint8_t>().swap(paint_);
  std::vector<uint8_t>().swap(record_);
  width_ = height_ = 0;
}

namespace {
// The position is the enum's numeric value, and saved projects hold these words, so reordering or
// renaming changes how they are read. A missing last entry would still compile, as a null pointer.
constexpr const char* kFinishNames[kPaintFinishCount] = {"gloss", "satin", "matte",
                                                         "metallic", "pearl", "chrome"};
constexpr const char* kSourcePaintNames[kSourcePaintChoiceCount] = {"automatic", "black", "dark",
                                                                    "mid", "silver", "light"};

// A value's name in a project; out of range, the first (the default).
template <typename Value, int Count>
const char* NameOf(const char* const (&names)[Count], Value value) {
  const int i = int(value);
  return i >= 0 && i < Count ? names[i] : names[0];
}

// The value a project's name stands for; false for a name of none.
template <typename Value, int Count>
bool ValueOfName(const char* const (&names)[Count], const QString& name, Value& value) {
  // The match is exact and case-sensitive; on failure value keeps what the caller put there.
  for (int i = 0; i < Count; ++i)
    if (name == QLatin1String(names[i])) {
      value = Value(i);
      return true;
    }
  return false;
}
}  // namespace

const char* PaintFinishName(TPaintFinish finish) { return NameOf(kFinishNames, finish); }

bool PaintFinishFromName(const QString& name, TPaintFinish& finish) {
  return ValueOfName(kFinishNames, name, finish);
}

const char* SourcePaintName(TSourcePaintChoice choice) { return NameOf(kSourcePaintNames, choice); }

bool SourcePaintFromName(const QString& name, TSourcePaintChoice& choice) {
  return ValueOfName(kSourcePaintNames, name, choice);
}

namespace {

// Dereferences the layers, so the commands call it only after PhotoLoaded() has passed.
TStampLayers SessionStampLayers(TEditSession& session) {
  return {*session.PaintLayer, *session.PhotoLayer, *session.PaintAreaLayer,
          session.Polygon.PaintLimitedToArea};
}

// Starts the session's stroke for the command, as a press of the brush would.
TBodyPaint BeginSessionPaint(TEditSession& session, const TStampLayers& layers) {
  BeginPaintStroke(session.PaintStroke, session.ShadingModel, session.PaintColor.Color,
                   session.PaintFinish, layers, *session.SelectionLayer, session.View.PhotoWidth,
                   session.View.PhotoHeight, session.SourcePaint);
  // The result refers to the session's stroke, so it holds only until another stroke is begun.
  return {session.PaintStroke, session.PaintColor.Color, SessionPaintRecordValue(session)};
}

}  // namespace

uint32_t SessionPaintRecordValue(const TEditSession& session) {
  return PaintRecordValue(session.PaintColor.Color, session.PaintFinish);
}

bool FillMarkedBody(TEditSession& session) {
  if (!session.PhotoLoaded()) return false;
  // Opened after the photo check, so a refused command adds no step. It lasts until return and
  // covers both layers, which are touched before any pixel is written.
  THistoryStep step(session);
  HistoryTouchLayer(session, LayerPaint);
  HistoryTouchLayer(session, kLayerPaintRecord);
  const TStampLayers layers = SessionStampLayers(session);
  return FillBody(layers, *session.PaintRecordLayer, *session.SelectionLayer,
                  BeginSessionPaint(session, layers), session.View.PhotoWidth,
                  session.View.PhotoHeight);
}

bool RecolourSessionPaint(TEditSession& session, const TRecolourTarget& target) {
  if (!session.PhotoLoaded()) return false;
  THistoryStep step(session);
  HistoryTouchLayer(session, LayerPaint);
  HistoryTouchLayer(session, kLayerPaintRecord);
  const TStampLayers layers = SessionStampLayers(session);
  // The new paint comes from the session's current colour and finish. To replace strokes of the
  // previous colour, the target's value has to be taken before the session's colour is changed.
  return RecolourPaint(layers, *session.PaintRecordLayer, target, BeginSessionPaint(session, layers),
                       session.View.PhotoWidth, session.View.PhotoHeight);
}

// The paint's alpha decides whether anything is there, not the record. Unrecorded paint therefore
// still returns a value, one for which PaintRecorded is false.
std::optional<uint32_t> PaintRecordAt(const TEditSession& session, int x, int y) {
  if (x < 0 || y < 0 || x >= session.View.PhotoWidth || y >= session.View.PhotoHeight ||
      !session.PaintLayer || session.PaintLayer->Pixel(x, y)[3] == 0)
    return std::nullopt;
  return Word(session.PaintRecordLayer->Pixel(x, y));
}

QString PaintFinishTextKey(TPaintFinish finish) {
  static const char* const keys[kPaintFinishCount] = {
      "WykonczeniePolysk", "WykonczenieSatyna", "WykonczenieMat",
      "WykonczenieMetalik", "WykonczeniePerla", "WykonczenieChrom"};
  const int i = int(finish);
  // An out-of-range value falls back to the first key, as NameOf does for project words.
  return QLatin1String(keys[i >= 0 && i < kPaintFinishCount ? i : 0]);
}

QString PaintSourceTextKey(TSourcePaintChoice choice) {
  static const char* const keys[kSourcePaintChoiceCount] = {
      "StaryLakierAuto", "StaryLakierCzarny", "StaryLakierCiemny",
      "StaryLakierSredni", "StaryLakierSrebrny", "StaryLakierJasny"};
  const int i = int(choice);
  return QLatin1String(keys[i >= 0 && i < kSourcePaintChoiceCount ? i : 0]);
}

QString PaintApplyTextKey(TPaintApply apply) {
  static const char* const keys[kPaintApplyCount] = {
      "KolorNoweMazniecia", "KolorPrzemalujTenKolor", "KolorPrzemalujWszystko",
      "KolorPomalujNadwozie"};
  const int i = int(apply);
  return QLatin1String(keys[i >= 0 && i < kPaintApplyCount ? i : 0]);
}

bool TakePaintColorAt(TEditSession& session, int x, int y) {
  const std::optional<uint32_t> value = PaintRecordAt(session, x, y);
  // Both refusals come before the history step, so a failed pick leaves nothing to undo.
  if (!value || !PaintRecorded(*value)) return false;
  THistoryStep step(session);
  session.PaintColor = ColorSettingsOf(RecordedColor(*value));
  session.PaintFinish = RecordedFinish(*value);
  return true;
}
