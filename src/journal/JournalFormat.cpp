#include "JournalFormat.h"

#include <zlib.h>

#include <QBuffer>
#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "TiledLayer.h"

namespace {

constexpr int kTiles = TTiledLayer::TilesPerSide;
constexpr int kTile = TTiledLayer::TileSize;
constexpr int kMaxJournalElements = 10000;
constexpr int kMaxMaskSide = 8192;
constexpr float kMaxCoordinate = 1e6f;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
// No step is larger uncompressed: every tile of every layer, with room for its small state.
constexpr uint32_t kMaxStepBytes =
    uint32_t(kLayerCount) * TTiledLayer::Side * TTiledLayer::Side * 4 + (16u << 20);
// Deflate cannot expand its input by more than this; a claimed size beyond it is a lie.
constexpr uint64_t kMaxInflateRatio = 1032;

void PutU32(QByteArray& out, uint32_t v) {
  const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                     char((v >> 24) & 0xFF)};
  out.append(b, 4);
}

uint32_t GetU32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

uint32_t Crc(const char* data, qsizetype size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt chunk = uInt(std::min<qsizetype>(size, 1 << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
    data += chunk;
    size -= chunk;
  }
  return uint32_t(crc);
}

QDataStream& operator<<(QDataStream& s, const ColorSettings& c) {
  return s << quint32(c.Color) << quint8(c.Hue[0]) << quint8(c.Hue[1]) << quint8(c.Hue[2])
           << qint32(c.HueMarkerTop) << qint32(c.SquareMarkerLeft) << qint32(c.SquareMarkerTop);
}
QDataStream& operator>>(QDataStream& s, ColorSettings& c) {
  quint32 color = 0;
  quint8 h0 = 0, h1 = 0, h2 = 0;
  qint32 top = 0, left = 0, squareTop = 0;
  s >> color >> h0 >> h1 >> h2 >> top >> left >> squareTop;
  c.Color = color & 0xFFFFFFu;
  c.Hue[0] = h0;
  c.Hue[1] = h1;
  c.Hue[2] = h2;
  c.HueMarkerTop = top;
  c.SquareMarkerLeft = left;
  c.SquareMarkerTop = squareTop;
  return s;
}

bool FiniteWithin(float v, float bound) { return std::isfinite(v) && std::fabs(v) <= bound; }

void WriteState(QDataStream& s, const TEditState& st) {
  s << st.PaintColor << st.TintColor << st.TintOpacity << st.PaintOpacity
    << quint8(st.PaintLimitedToArea) << quint8(st.ShadingModel == TShadingModel::Natural)
    << qint32(st.BrushSize) << st.BrushSoftness;
  s << quint32(st.Elements.size());
  for (const TPlacedElement& e : st.Elements) {
    s << quint8(e.Present) << quint8(e.Opacity) << qint32(e.Category) << e.Color;
    for (const TCorner& c : e.Corners.c) s << c.x << c.y << c.s << c.t;
    s << e.Group << e.Picture << e.Text << e.Font << quint8(!e.Mask.isNull());
    if (!e.Mask.isNull()) s << e.Mask;
  }
}

bool ReadState(QDataStream& s, TEditState& st) {
  quint8 limited = 0, natural = 0;
  qint32 brushSize = 0;
  s >> st.PaintColor >> st.TintColor >> st.TintOpacity >> st.PaintOpacity >> limited >> natural >>
      brushSize >> st.BrushSoftness;
  if (s.status() != QDataStream::Ok || !FiniteWithin(st.TintOpacity, 1e3f) ||
      !FiniteWithin(st.PaintOpacity, 1e3f) || !FiniteWithin(st.BrushSoftness, 1e3f) ||
      brushSize < 1 || brushSize > 10000)
    return false;
  st.PaintLimitedToArea = limited != 0;
  st.ShadingModel = natural ? TShadingModel::Natural : TShadingModel::Shift;
  st.BrushSize = brushSize;
  quint32 count = 0;
  s >> count;
  if (s.status() != QDataStream::Ok || count > quint32(kMaxJournalElements)) return false;
  st.Elements.clear();
  st.Elements.reserve(count);
  for (quint32 i = 0; i < count; ++i) {
    TPlacedElement& e = st.Elements.emplace_back();
    quint8 present = 0, opacity = 0, hasMask = 0;
    qint32 category = 0;
    s >> present >> opacity >> category >> e.Color;
    for (TCorner& c : e.Corners.c) s >> c.x >> c.y >> c.s >> c.t;
    s >> e.Group >> e.Picture >> e.Text >> e.Font >> hasMask;
    if (hasMask) s >> e.Mask;
    if (s.status() != QDataStream::Ok || category < 0 || category > CategoryInscriptions)
      return false;
    for (const TCorner& c : e.Corners.c)
      if (!FiniteWithin(c.x, kMaxCoordinate) || !FiniteWithin(c.y, kMaxCoordinate) ||
          !FiniteWithin(c.s, kMaxCoordinate) || !FiniteWithin(c.t, kMaxCoordinate))
        return false;
    if (hasMask && (e.Mask.isNull() || e.Mask.width() > kMaxMaskSide || e.Mask.height() > kMaxMaskSide))
      return false;
    e.Present = present;
    e.Opacity = opacity;
    e.Category = category;
  }
  return true;
}

}  // namespace

QByteArray JournalHeader() {
  QByteArray out(kJournalMagic, sizeof kJournalMagic);
  PutU32(out, kJournalVersion);
  return out;
}

void AppendJournalRecord(QByteArray& out, TJournalRecordType type, const QByteArray& payload) {
  const qsizetype start = out.size();
  PutU32(out, uint32_t(payload.size() + 1));
  out.append(char(type));
  out.append(payload);
  PutU32(out, Crc(out.constData() + start + 4, payload.size() + 1));
}

TJournalTileRect JournalTileRect(int index) {
  const int c = index % kTiles, r = index / kTiles;
  const int x0 = c * kTile, y0 = r * kTile;
  return {x0, y0, c == kTiles - 1 ? TTiledLayer::Side - x0 : kTile,
          r == kTiles - 1 ? TTiledLayer::Side - y0 : kTile};
}

QByteArray EncodeJournalStep(const TJournalStep& step) {
  QByteArray raw;
  {
    QDataStream s(&raw, QIODevice::WriteOnly);
    s.setVersion(kStreamVersion);
    s << quint8(step.Kind);
    WriteState(s, step.State);
    s << step.View.ViewScale << qint32(step.View.ScrollX) << qint32(step.View.ScrollY)
      << step.View.ZoomStep;
    s << quint32(step.Tiles.size());
    for (const TJournalTile& t : step.Tiles) {
      s << quint8(t.Layer) << quint8(t.Index) << quint8(t.Uniform);
      if (t.Uniform)
        s << quint32(t.Value);
      else
        s.writeRawData(reinterpret_cast<const char*>(t.Pixels.data()), int(t.Pixels.size() * 4));
    }
    // Each element's photo light switch, after the tiles: a record without them (from before
    // the switch was kept) still reads, its elements lit.
    for (const TPlacedElement& e : step.State.Elements) s << quint8(e.PhotoLight);
  }
  // The fastest level: the writer keeps up with strokes, and tiles of paint compress well anyway.
  return qCompress(raw, 1);
}

bool InflateJournalStep(const QByteArray& payload, QByteArray& raw) {
  if (payload.size() < 4) return false;
  // The length, big-endian, then a zlib stream, as qCompress writes them.
  const auto* p = reinterpret_cast<const unsigned char*>(payload.constData());
  const uint32_t size = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  if (size == 0 || size > kMaxStepBytes || size > uint64_t(payload.size()) * kMaxInflateRatio)
    return false;
  raw.resize(qsizetype(size));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // The stream's own checksum is not computed: the record's CRC-32 already covers these bytes,
  // and skipping it spares a pass over every tile.
  inflateValidate(&z, 0);
  z.next_in = const_cast<Bytef*>(p + 4);
  z.avail_in = uInt(payload.size() - 4);
  z.next_out = reinterpret_cast<Bytef*>(raw.data());
  z.avail_out = uInt(size);
  const int result = inflate(&z, Z_FINISH);
  const bool whole = result == Z_STREAM_END && z.total_out == size;
  inflateEnd(&z);
  return whole;
}

bool DecodeJournalStep(const QByteArray& payload, TJournalStep& step) {
  QByteArray raw;
  return InflateJournalStep(payload, raw) && ParseJournalStep(raw, step);
}

bool ParseJournalStep(const QByteArray& raw, TJournalStep& step) {
  QDataStream s(raw);
  s.setVersion(kStreamVersion);
  quint8 kind = 0;
  s >> kind;
  if (kind > quint8(TJournalStepKind::Redo)) return false;
  step.Kind = TJournalStepKind(kind);
  if (!ReadState(s, step.State)) return false;
  qint32 scrollX = 0, scrollY = 0;
  s >> step.View.ViewScale >> scrollX >> scrollY >> step.View.ZoomStep;
  if (!std::isfinite(step.View.ViewScale) || step.View.ViewScale < 1e-3f ||
      step.View.ViewScale > 1e3f || !FiniteWithin(step.View.ZoomStep, 1e4f))
    return false;
  step.View.ScrollX = scrollX;
  step.View.ScrollY = scrollY;
  quint32 count = 0;
  s >> count;
  if (s.status() != QDataStream::Ok || count > quint32(kLayerCount * kTiles * kTiles)) return false;
  step.Tiles.clear();
  step.Tiles.reserve(count);
  for (quint32 i = 0; i < count; ++i) {
    TJournalTile& t = step.Tiles.emplace_back();
    quint8 layer = 0, index = 0, uniform = 0;
    s >> layer >> index >> uniform;
    if (s.status() != QDataStream::Ok || layer >= kLayerCount || index >= kTiles * kTiles)
      return false;
    t.Layer = layer;
    t.Index = index;
    t.Uniform = uniform != 0;
    if (t.Uniform) {
      quint32 v = 0;
      s >> v;
      t.Value = v;
    } else {
      const TJournalTileRect g = JournalTileRect(t.Index);
      t.Pixels.resize(size_t(g.W) * g.H);
      const int bytes = int(t.Pixels.size() * 4);
      if (s.readRawData(reinterpret_cast<char*>(t.Pixels.data()), bytes) != bytes) return false;
    }
  }
  if (s.status() == QDataStream::Ok && !s.atEnd())
    for (TPlacedElement& e : step.State.Elements) {
      quint8 light = 1;
      s >> light;
      e.PhotoLight = light != 0;
    }
  return s.status() == QDataStream::Ok && s.atEnd();
}

QByteArray EncodeJournalSource(const TPhotoSource& source) {
  QByteArray out;
  PutU32(out, uint32_t(std::max(0, source.Size.width())));
  PutU32(out, uint32_t(std::max(0, source.Size.height())));
  out.append(char(source.Mirrored ? 1 : 0));
  out.append(source.Bytes);
  return out;
}

bool DecodeJournalSource(const QByteArray& payload, TPhotoSource& source) {
  if (payload.size() < 9) return false;
  const uint32_t w = GetU32(payload.constData()), h = GetU32(payload.constData() + 4);
  if (w > 1u << 20 || h > 1u << 20) return false;
  source.Size = QSize(int(w), int(h));
  source.Mirrored = payload[8] != 0;
  source.Bytes = payload.mid(9);
  return true;
}

QByteArray EncodeJournalSnapshot(const TJournalSnapshot& snapshot) {
  QByteArray out;
  out.append(char(snapshot.Unsaved ? 1 : 0));
  out.append(char(snapshot.Mirrored ? 1 : 0));
  out.append(snapshot.Project);
  return out;
}

bool DecodeJournalSnapshot(const QByteArray& payload, TJournalSnapshot& snapshot) {
  if (payload.size() < 2) return false;
  snapshot.Unsaved = payload[0] != 0;
  snapshot.Mirrored = payload[1] != 0;
  snapshot.Project = payload.mid(2);
  return true;
}

TJournalContents ParseJournal(const QByteArray& bytes) {
  TJournalContents c;
  if (bytes.size() < kJournalHeaderBytes ||
      std::memcmp(bytes.constData(), kJournalMagic, sizeof kJournalMagic) != 0)
    return c;
  c.Version = GetU32(bytes.constData() + sizeof kJournalMagic);
  if (c.Version != kJournalVersion) {
    c.Header = c.Version > kJournalVersion ? TJournalHeader::Newer : TJournalHeader::Foreign;
    return c;
  }
  c.Header = TJournalHeader::Ours;
  qint64 at = kJournalHeaderBytes;
  const qint64 size = bytes.size();
  c.GoodBytes = at;
  while (at < size) {
    if (size - at < kJournalFrameBytes) {
      c.Damage = TJournalDamage::TornTail;
      break;
    }
    const uint32_t length = GetU32(bytes.constData() + at);
    if (length == 0 || length > kMaxJournalRecordBytes) {
      c.Damage = TJournalDamage::Damaged;
      break;
    }
    if (qint64(length) > size - at - kJournalFrameBytes) {
      c.Damage = TJournalDamage::TornTail;  // the write never finished
      break;
    }
    const char* body = bytes.constData() + at + 4;
    const qint64 end = at + kJournalFrameBytes + length;
    const uint8_t type = uint8_t(body[0]);
    if (Crc(body, length) != GetU32(body + length) || type < uint8_t(TJournalRecordType::Source) ||
        type > uint8_t(TJournalRecordType::Step)) {
      // A last record that fails its check was being written when the work stopped.
      c.Damage = end == size ? TJournalDamage::TornTail : TJournalDamage::Damaged;
      break;
    }
    c.Records.push_back({TJournalRecordType(type), bytes.mid(at + 5, length - 1)});
    at = end;
    c.GoodBytes = at;
  }
  return c;
}
