#include "JournalFormat.h"

#include <zlib.h>

#include <QBuffer>
#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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
// The first piece of output a step inflates into, unless its buffer is already large enough.
constexpr qsizetype kFirstInflatePiece = qsizetype(1) << 20;

// Writes the low byte first whatever the machine's order: 0x01020304 becomes 04 03 02 01.
void PutU32(QByteArray& out, uint32_t v) {
  const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                     char((v >> 24) & 0xFF)};
  out.append(b, 4);
}

uint32_t GetU32(const char* p) {
  // Read as unsigned bytes, since a signed char of 0x80 or more would spread its sign over the
  // higher bits.
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

// The CRC-32 of data, continuing from the CRC of the bytes before it.
uint32_t Crc(const char* data, qsizetype size, uint32_t before = 0) {
  uLong crc = before;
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
  // Keeps the low 24 bits and drops whatever the top byte held.
  c.Color = color & 0xFFFFFFu;
  c.Hue[0] = h0;
  c.Hue[1] = h1;
  c.Hue[2] = h2;
  c.HueMarkerTop = top;
  c.SquareMarkerLeft = left;
  c.SquareMarkerTop = squareTop;
  return s;
}

// Infinity and NaN fail as well, so a value that passes can go into further arithmetic.
bool FiniteWithin(float v, float bound) { return std::isfinite(v) && std::fabs(v) <= bound; }

// Mirrors ReadState field by field. A change of order or type has to be made in both, and
// kJournalVersion is what keeps records of another layout from being read.
void WriteState(QDataStream& s, const TEditState& st) {
  s << st.PaintColor << st.TintColor << st.TintOpacity << st.PaintOpacity
    << quint8(st.PaintLimitedToArea) << quint8(st.ShadingModel == TShadingModel::Natural)
    << qint32(st.BrushSize) << st.BrushSoftness;
  s << quint32(st.Elements.size());
  for (const TPlacedElement& e : st.Elements) {
    s << quint8(e.Present) << quint8(e.Opacity) << qint32(e.Category) << e.Color;
    for (const TCorner& c : e.Corners.c) s << c.x << c.y << c.s << c.t;
    // The flag before the mask tells the reader whether an image follows; a missing mask costs one
    // byte.
    s << e.Group << e.Picture << e.Text << e.Font << quint8(!e.Mask.isNull());
    if (!e.Mask.isNull()) s << e.Mask;
  }
}

// Fills st as it goes, so after false it may hold part of the data and must not be used.
bool ReadState(QDataStream& s, TEditState& st) {
  quint8 limited = 0, natural = 0;
  qint32 brushSize = 0;
  s >> st.PaintColor >> st.TintColor >> st.TintOpacity >> st.PaintOpacity >> limited >> natural >>
      brushSize >> st.BrushSoftness;
  // The stream status is tested along with the values, because reads past the end set the status
  // instead of stopping.
  if (s.status() != QDataStream::Ok || !FiniteWithin(st.TintOpacity, 1e3f) ||
      !FiniteWithin(st.PaintOpacity, 1e3f) || !FiniteWithin(st.BrushSoftness, 1e3f) ||
      brushSize < 1 || brushSize > 10000)
    return false;
  st.PaintLimitedToArea = limited != 0;
  st.ShadingModel = natural ? TShadingModel::Natural : TShadingModel::Shift;
  st.BrushSize = brushSize;
  quint32 count = 0;
  s >> count;
  // Checked before reserve, so a corrupt count cannot ask for a huge allocation.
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
    // A mask that was announced but did not decode fails the whole state.
    if (hasMask && (e.Mask.isNull() || e.Mask.width() > kMaxMaskSide || e.Mask.height() > kMaxMaskSide))
      return false;
    e.Present = present;
    e.Opacity = opacity;
    e.Category = category;
  }
  return true;
}

// The bytes a step's kind, small state, view and tile count take, from the first bytes of the step:
// -1 when they are malformed, 0 when more bytes are needed.
qsizetype StepHeadBytes(QDataStream& s, TJournalStep& step, quint32& count);

// Whether the first bytes of a step allow its claimed size: 1 when they do, -1 when its tile count
// cannot reach that size, 0 while its head does not read whole (not all there yet, or malformed,
// which the whole step's parsing refuses).
int SizeAllowedByHead(const char* data, qsizetype n, uint32_t claimed) {
  const QByteArray head = QByteArray::fromRawData(data, n);
  QDataStream s(head);
  s.setVersion(kStreamVersion);
  TJournalStep step;
  quint32 count = 0;
  const qsizetype headBytes = StepHeadBytes(s, step, count);
  if (headBytes <= 0) return 0;
  // Each tile: its layer, number and kind, then one colour or its pixels (the last column's and
  // row's reach the layer's edge).
  constexpr uint64_t kEdge = uint64_t(TTiledLayer::Side) - uint64_t(kTiles - 1) * kTile;
  constexpr uint64_t kLargestTile = 3 + kEdge * kEdge * 4;
  return uint64_t(claimed) <= uint64_t(headBytes) + uint64_t(count) * kLargestTile &&
                 uint64_t(claimed) >= uint64_t(headBytes) + uint64_t(count) * 7
             ? 1
             : -1;
}

}  // namespace

QByteArray JournalHeader() {
  QByteArray out(kJournalMagic, sizeof kJournalMagic);
  PutU32(out, kJournalVersion);
  return out;
}

// The length counts the type byte and the payload, and the checksum covers the same bytes. A
// payload of 5 has length 6 and takes 4 + 6 + 4 = 14 bytes in all. start is an offset and not a
// pointer because appending may move the buffer.
void AppendJournalRecord(QByteArray& out, TJournalRecordType type, const QByteArray& payload) {
  const qsizetype start = out.size();
  PutU32(out, uint32_t(payload.size() + 1));
  out.append(char(type));
  out.append(payload);
  PutU32(out, Crc(out.constData() + start + 4, payload.size() + 1));
}

// The last column and row take what remains of the side. If a side of 100 had four tiles of 30,
// the last would start at 90 and be 10 wide.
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

uint32_t JournalStepClaimedBytes(const QByteArray& payload) {
  if (payload.size() < 4) return 0;
  // The length, big-endian, then a zlib stream, as qCompress writes them.
  const auto* p = reinterpret_cast<const unsigned char*>(payload.constData());
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool InflateJournalStep(const QByteArray& payload, QByteArray& raw) {
  const uint32_t size = JournalStepClaimedBytes(payload);
  if (size == 0 || size > kMaxStepBytes || size > uint64_t(payload.size()) * kMaxInflateRatio)
    return false;
  // A buffer already large enough is used whole; otherwise the output starts in a piece and
  // grows as the stream delivers, so a claimed size is never allocated on trust.
  qsizetype have = raw.capacity() >= qsizetype(size)
                       ? qsizetype(size)
                       : std::min<qsizetype>(size, std::max<qsizetype>(kFirstInflatePiece, payload.size() * 8));
  raw.resize(have);
  bool headChecked = false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // The stream's own checksum is not computed: the record's CRC-32 already covers these bytes,
  // and skipping it spares a pass over every tile.
  inflateValidate(&z, 0);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData())) + 4;
  z.avail_in = uInt(payload.size() - 4);
  z.next_out = reinterpret_cast<Bytef*>(raw.data());
  z.avail_out = uInt(have);
  bool whole = false;
  for (;;) {
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      whole = z.total_out == size;
      break;
    }
    if (result != Z_OK || z.avail_out != 0 || qsizetype(z.total_out) >= qsizetype(size)) break;
    // The piece is full: before growing it, the step's own tile count must allow the size.
    const qsizetype produced = qsizetype(z.total_out);
    if (!headChecked) {
      const int allowed = SizeAllowedByHead(raw.constData(), produced, size);
      if (allowed < 0) break;
      headChecked = allowed > 0;
    }
    have = std::min<qsizetype>(size, have * 2);
    raw.resize(have);
    z.next_out = reinterpret_cast<Bytef*>(raw.data()) + produced;
    z.avail_out = uInt(have - produced);
  }
  inflateEnd(&z);
  return whole;
}

bool DecodeJournalStep(const QByteArray& payload, TJournalStep& step) {
  QByteArray raw;
  // When inflating fails, parsing is skipped and step stays untouched.
  return InflateJournalStep(payload, raw) && ParseJournalStep(raw, step);
}

namespace {

qsizetype StepHeadBytes(QDataStream& s, TJournalStep& step, quint32& count) {
  const auto result = [&s](bool ok) -> qsizetype {
    if (s.status() == QDataStream::ReadPastEnd) return 0;
    return ok && s.status() == QDataStream::Ok ? qsizetype(s.device()->pos()) : -1;
  };
  quint8 kind = 0;
  s >> kind;
  if (s.status() != QDataStream::Ok) return result(false);
  if (kind > quint8(TJournalStepKind::Redo)) return -1;
  step.Kind = TJournalStepKind(kind);
  if (!ReadState(s, step.State)) return result(false);
  qint32 scrollX = 0, scrollY = 0;
  s >> step.View.ViewScale >> scrollX >> scrollY >> step.View.ZoomStep;
  if (s.status() != QDataStream::Ok) return result(false);
  if (!std::isfinite(step.View.ViewScale) || step.View.ViewScale < 1e-3f ||
      step.View.ViewScale > 1e3f || !FiniteWithin(step.View.ZoomStep, 1e4f))
    return -1;
  step.View.ScrollX = scrollX;
  step.View.ScrollY = scrollY;
  s >> count;
  return result(count <= quint32(kLayerCount * kTiles * kTiles));
}

}  // namespace

bool ParseJournalStep(const QByteArray& raw, TJournalStep& step) {
  QDataStream s(raw);
  s.setVersion(kStreamVersion);
  quint32 count = 0;
  if (StepHeadBytes(s, step, count) <= 0) return false;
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

namespace {

// The source record's flags byte.
constexpr uint8_t kSourceMirrored = 1, kSourceNamed = 2;
constexpr qsizetype kSourceHeadBytes = 9;

}  // namespace

QByteArray EncodeJournalSource(const TPhotoSource& source, const QString& workName) {
  QByteArray name = workName.toUtf8();
  // Cut at a character, not inside one.
  for (qsizetype chars = workName.size(); name.size() > kMaxJournalWorkNameBytes && chars > 0;) {
    --chars;
    if (chars > 0 && workName[chars - 1].isHighSurrogate()) --chars;
    name = workName.left(chars).toUtf8();
  }
  QByteArray out;
  PutU32(out, uint32_t(std::max(0, source.Size.width())));
  PutU32(out, uint32_t(std::max(0, source.Size.height())));
  out.append(char((source.Mirrored ? kSourceMirrored : 0) | (name.isEmpty() ? 0 : kSourceNamed)));
  if (!name.isEmpty()) {
    out.append(char(name.size() & 0xFF));
    out.append(char(name.size() >> 8));
    out.append(name);
  }
  out.append(source.Bytes);
  return out;
}

bool DecodeJournalSourceHead(const QByteArray& payload, TJournalSourceHead& head) {
  if (payload.size() < kSourceHeadBytes) return false;
  const uint32_t w = GetU32(payload.constData()), h = GetU32(payload.constData() + 4);
  const uint8_t flags = uint8_t(payload[8]);
  if (w > 1u << 20 || h > 1u << 20 || (flags & ~(kSourceMirrored | kSourceNamed)) != 0) return false;
  head.Size = QSize(int(w), int(h));
  head.Mirrored = (flags & kSourceMirrored) != 0;
  head.WorkName.clear();
  head.BytesAt = kSourceHeadBytes;
  if (flags & kSourceNamed) {
    if (payload.size() < kSourceHeadBytes + 2) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(payload.constData()) + kSourceHeadBytes;
    const qsizetype length = qsizetype(p[0]) | qsizetype(p[1]) << 8;
    if (length == 0 || length > kMaxJournalWorkNameBytes || payload.size() < kSourceHeadBytes + 2 + length)
      return false;
    head.WorkName = QString::fromUtf8(payload.constData() + kSourceHeadBytes + 2, length);
    head.BytesAt = kSourceHeadBytes + 2 + length;
  }
  return true;
}

bool DecodeJournalSource(const QByteArray& payload, TPhotoSource& source, QString* workName) {
  TJournalSourceHead head;
  if (!DecodeJournalSourceHead(payload, head)) return false;
  source.Size = head.Size;
  source.Mirrored = head.Mirrored;
  source.Bytes = payload.mid(head.BytesAt);
  if (workName) *workName = std::move(head.WorkName);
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
  // Both flag bytes must be there; a payload of just those two gives an empty project.
  if (payload.size() < 2) return false;
  snapshot.Unsaved = payload[0] != 0;
  snapshot.Mirrored = payload[1] != 0;
  snapshot.Project = payload.mid(2);
  return true;
}

namespace {

class TBytesInput final : public TJournalInput {
 public:
  explicit TBytesInput(const QByteArray& bytes) : bytes_(bytes) {}
  qint64 Size() const override { return bytes_.size(); }
  bool Read(qint64 at, char* out, qint64 n) override {
    if (at < 0 || n < 0 || at + n > bytes_.size()) return false;
    std::memcpy(out, bytes_.constData() + at, size_t(n));
    return true;
  }

 private:
  const QByteArray& bytes_;
};

// True when nothing but zeros (or holes) follows from at to the end; false when something else
// does, or when telling would mean reading past bound.
bool OnlyZerosFrom(TJournalInput& in, qint64 at, qint64 bound) {
  const qint64 size = in.Size();
  std::vector<char> piece(size_t(1) << 16);
  while (at < size) {
    at = in.NextData(at);
    if (at >= size) return true;
    const qint64 hole = std::max(in.NextHole(at), at + 1);
    for (; at < std::min(hole, size); ) {
      if (at >= bound) return false;
      const qint64 n = std::min({qint64(piece.size()), std::min(hole, size) - at, bound - at});
      if (!in.Read(at, piece.data(), n)) return false;
      if (std::any_of(piece.data(), piece.data() + n, [](char c) { return c != 0; })) return false;
      at += n;
    }
  }
  return true;
}

}  // namespace

TJournalContents ReadJournal(TJournalInput& in, qint64 bound) {
  TJournalContents c;
  const qint64 size = in.Size();
  char header[kJournalHeaderBytes] = {};
  const qint64 headerBytes = std::min<qint64>(size, kJournalHeaderBytes);
  if (!in.Read(0, header, headerBytes)) return c;
  const QByteArray ours = JournalHeader();
  // Nothing written yet: no bytes, a header cut short, or zeros only (space allocated ahead).
  if (size == 0 || (size < kJournalHeaderBytes && std::memcmp(header, ours.constData(), size_t(size)) == 0) ||
      (std::all_of(header, header + headerBytes, [](char b) { return b == 0; }) &&
       OnlyZerosFrom(in, headerBytes, bound))) {
    c.Header = TJournalHeader::Empty;
    return c;
  }
  if (size < kJournalHeaderBytes || std::memcmp(header, kJournalMagic, sizeof kJournalMagic) != 0)
    return c;
  c.Version = GetU32(header + sizeof kJournalMagic);
  if (c.Version < kOldestJournalVersion || c.Version > kJournalVersion) {
    c.Header = c.Version > kJournalVersion ? TJournalHeader::Newer : TJournalHeader::Foreign;
    return c;
  }
  c.Header = TJournalHeader::Ours;
  qint64 at = kJournalHeaderBytes;
  c.GoodBytes = at;
  // A record that does not check out is the torn end of the journal when nothing but zeros
  // follows it (the work stopped while it was written); otherwise the journal is damaged.
  const auto stopAt = [&](qint64 end) {
    c.Damage = end >= size || OnlyZerosFrom(in, end, bound) ? TJournalDamage::TornTail
                                                            : TJournalDamage::Damaged;
  };
  while (at < size) {
    if (size - at < kJournalFrameBytes) {
      stopAt(size);
      break;
    }
    char frame[5];
    if (!in.Read(at, frame, 5)) {
      c.Damage = TJournalDamage::Damaged;
      break;
    }
    const uint32_t length = GetU32(frame);
    if (length == 0) {
      // The records end where zeros begin.
      if (!OnlyZerosFrom(in, at, bound)) c.Damage = TJournalDamage::Damaged;
      break;
    }
    if (length > kMaxJournalRecordBytes) {
      c.Damage = TJournalDamage::Damaged;
      break;
    }
    const qint64 end = at + kJournalFrameBytes + length;
    if (end > size) {
      c.Damage = TJournalDamage::TornTail;  // the write never finished
      break;
    }
    if (end > bound) {
      c.Damage = TJournalDamage::TooLarge;
      break;
    }
    const uint8_t type = uint8_t(frame[4]);
    // A hole inside the record: it was never written whole, and is not read.
    if (type < uint8_t(TJournalRecordType::Source) || type > uint8_t(TJournalRecordType::Step) ||
        in.NextHole(at) < end) {
      stopAt(end);
      break;
    }
    TJournalRecord record{TJournalRecordType(type), QByteArray(qsizetype(length - 1), Qt::Uninitialized), end};
    char crc[4];
    if (!in.Read(at + 5, record.Payload.data(), length - 1) || !in.Read(end - 4, crc, 4)) {
      c.Damage = TJournalDamage::Damaged;
      break;
    }
    if (Crc(record.Payload.constData(), record.Payload.size(), Crc(frame + 4, 1)) != GetU32(crc)) {
      stopAt(end);
      break;
    }
    c.Records.push_back(std::move(record));
    at = end;
    c.GoodBytes = at;
  }
  return c;
}

TJournalContents ParseJournal(const QByteArray& bytes) {
  TBytesInput in(bytes);
  return ReadJournal(in, std::numeric_limits<qint64>::max());
}
