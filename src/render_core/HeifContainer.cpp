#include "HeifContainer.h"

#include <QByteArray>
#include <QSize>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "PhotoHeader.h"

namespace {

quint32 Be32(const uchar* p) {
  return (quint32{p[0]} << 24) | (quint32{p[1]} << 16) | (quint32{p[2]} << 8) | p[3];
}
constexpr quint32 FourCc(const char (&s)[5]) {
  return quint32(uchar(s[0])) << 24 | quint32(uchar(s[1])) << 16 | quint32(uchar(s[2])) << 8 |
         uchar(s[3]);
}

// Encoders pad a coded picture to whole coding blocks: HEVC's are at most 64 samples a side, and
// AV1 needs none. A coded size this much beyond the declared one or more is not padding.
constexpr quint64 kMaxCodingPadding = 64;
// A parameter set's picture size lies within its first hundred or so bytes.
constexpr qint64 kParameterSetPrefix = 512;
// The bytes all items are located at, at most, for each byte of the file.
constexpr qint64 kMaxLocatedPerFileByte = 4;

struct TRange {
  qint64 Begin = 0;
  qint64 End = 0;
};

// A bounded reader of the file's boxes.
class TBoxReader {
 public:
  TBoxReader(const uchar* data, qint64 size) : data_(data), size_(size) {}

  // Calls visit(type, contents) for each box in [begin, end); false when a box's size runs past
  // the end (the library refuses such a file).
  template <typename Visit>
  bool Each(TRange within, Visit&& visit) const {
    for (qint64 at = within.Begin; at + 8 <= within.End;) {
      quint64 boxSize = Be32(data_ + at);
      qint64 header = 8;
      if (boxSize == 1) {
        if (at + 16 > within.End) return false;
        boxSize = quint64(Be32(data_ + at + 8)) << 32 | Be32(data_ + at + 12);
        header = 16;
      } else if (boxSize == 0) {
        boxSize = quint64(within.End - at);
      }
      if (boxSize < quint64(header) || boxSize > quint64(within.End - at)) return false;
      visit(Be32(data_ + at + 4), TRange{at + header, at + qint64(boxSize)});
      at += qint64(boxSize);
    }
    return true;
  }

  // The one box of `type` in the range; false when there is none, two, or the boxes are broken.
  bool Only(TRange within, quint32 type, TRange& found) const {
    int count = 0;
    const bool read = Each(within, [&](quint32 t, TRange contents) {
      if (t != type) return;
      if (++count == 1) found = contents;
    });
    return read && count == 1;
  }

  // A big-endian unsigned field of 0 to 8 bytes at `at`, advancing it; false past `end`.
  bool Read(qint64& at, qint64 end, int bytes, quint64& value) const {
    if (bytes < 0 || bytes > 8 || at + bytes > end) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | data_[at + i];
    at += bytes;
    return true;
  }

  const uchar* Data() const { return data_; }
  qint64 Size() const { return size_; }

 private:
  const uchar* data_;
  qint64 size_;
};

// An item's bytes as libheif reads them: its extents joined in order. Nothing is copied.
class TItemBytes {
 public:
  TItemBytes(const uchar* data, const std::vector<TRange>& extents)
      : data_(data), extents_(extents) {
    starts_.reserve(extents_.size());
    for (const TRange& e : extents_) {
      starts_.push_back(size_);
      size_ += e.End - e.Begin;
    }
  }
  qint64 Size() const { return size_; }
  // Up to `count` bytes from `offset` (fewer at the end).
  QByteArray Copy(qint64 offset, qint64 count) const {
    QByteArray out;
    if (offset < 0 || offset >= size_ || count <= 0) return out;
    size_t e = size_t(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
    for (offset -= starts_[e]; e < extents_.size() && out.size() < count; ++e, offset = 0) {
      const qint64 take = std::min(count - qint64(out.size()),
                                   extents_[e].End - extents_[e].Begin - offset);
      out.append(reinterpret_cast<const char*>(data_ + extents_[e].Begin + offset), qsizetype(take));
    }
    return out;
  }
  // A big-endian field at `offset`; false past the end.
  bool Read(qint64 offset, int bytes, quint64& value) const {
    const QByteArray field = Copy(offset, bytes);
    if (field.size() != bytes) return false;
    value = 0;
    for (const char c : field) value = value << 8 | uchar(c);
    return true;
  }

 private:
  const uchar* data_;
  const std::vector<TRange>& extents_;
  std::vector<qint64> starts_;  // where each extent starts among the joined bytes
  qint64 size_ = 0;
};

// The bits of a parameter set after its emulation prevention bytes are removed.
class TBitReader {
 public:
  explicit TBitReader(QByteArray bytes) : bytes_(std::move(bytes)) {}

  bool Bits(int count, quint64& value) {
    value = 0;
    if (count < 0 || count > 64 || at_ + count > qint64(bytes_.size()) * 8) return false;
    for (int i = 0; i < count; ++i, ++at_)
      value = value << 1 | ((uchar(bytes_[qsizetype(at_ / 8)]) >> (7 - at_ % 8)) & 1);
    return true;
  }
  bool Skip(qint64 count) {
    if (count < 0 || at_ + count > qint64(bytes_.size()) * 8) return false;
    at_ += count;
    return true;
  }
  // An unsigned exponential-Golomb code (HEVC's ue(v)); at most 32 bits of value.
  bool Golomb(quint64& value) {
    int zeros = 0;
    quint64 bit = 0;
    while (Bits(1, bit) && bit == 0)
      if (++zeros > 32) return false;
    if (bit != 1 || !Bits(zeros, value)) return false;
    value += (quint64{1} << zeros) - 1;
    return true;
  }
  // AV1's uvlc(); 32 leading zeros or more, which decoders read differently, are refused.
  bool Uvlc(quint64& value) {
    int zeros = 0;
    quint64 bit = 0;
    while (Bits(1, bit) && bit == 0)
      if (++zeros >= 32) return false;
    if (bit != 1 || !Bits(zeros, value)) return false;
    value += (quint64{1} << zeros) - 1;
    return true;
  }

 private:
  QByteArray bytes_;
  qint64 at_ = 0;
};

QByteArray WithoutEmulationPrevention(const QByteArray& unit) {
  QByteArray out;
  out.reserve(unit.size());
  int zeros = 0;
  for (const char c : unit) {
    if (zeros >= 2 && c == 3) {
      zeros = 0;
      continue;
    }
    out.append(c);
    zeros = c == 0 ? zeros + 1 : 0;
  }
  return out;
}

// The luma picture size an HEVC sequence parameter set codes (pic_width_in_luma_samples and
// pic_height_in_luma_samples, before the conformance window's crop); the unit starts with its
// two-byte header.
bool HevcSpsSize(const QByteArray& unit, quint64& width, quint64& height) {
  TBitReader bits(WithoutEmulationPrevention(unit));
  quint64 subLayersMinus1 = 0, flag = 0, skipped = 0;
  if (!bits.Skip(16 + 4) || !bits.Bits(3, subLayersMinus1) || !bits.Skip(1)) return false;
  // The profile, tier and level: the general part, then each sub-layer's presence flags.
  if (!bits.Skip(88 + 8)) return false;
  bool profilePresent[8] = {}, levelPresent[8] = {};
  for (quint64 i = 0; i < subLayersMinus1; ++i) {
    if (!bits.Bits(1, flag)) return false;
    profilePresent[i] = flag;
    if (!bits.Bits(1, flag)) return false;
    levelPresent[i] = flag;
  }
  if (subLayersMinus1 > 0 && !bits.Skip(2 * (8 - qint64(subLayersMinus1)))) return false;
  for (quint64 i = 0; i < subLayersMinus1; ++i)
    if (!bits.Skip((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0))) return false;
  quint64 chroma = 0;
  if (!bits.Golomb(skipped) || !bits.Golomb(chroma)) return false;  // its id, chroma format
  if (chroma == 3 && !bits.Skip(1)) return false;
  return bits.Golomb(width) && bits.Golomb(height);
}

// The largest frame an AV1 sequence header allows (max_frame_width_minus_1 + 1 and
// max_frame_height_minus_1 + 1); the OBU's payload.
bool Av1SequenceSize(const QByteArray& payload, quint64& width, quint64& height) {
  TBitReader bits(payload);
  quint64 still = 0, reduced = 0, timing = 0, decoderModel = 0, initialDelay = 0, points = 0;
  quint64 delayLength = 0, value = 0;
  if (!bits.Skip(3) || !bits.Bits(1, still) || !bits.Bits(1, reduced)) return false;
  if (reduced) {
    if (!bits.Skip(5)) return false;
  } else {
    if (!bits.Bits(1, timing)) return false;
    if (timing) {
      if (!bits.Skip(64) || !bits.Bits(1, value)) return false;  // equal picture interval
      if (value && !bits.Uvlc(value)) return false;
      if (!bits.Bits(1, decoderModel)) return false;
      if (decoderModel && (!bits.Bits(5, delayLength) || !bits.Skip(32 + 5 + 5))) return false;
    }
    if (!bits.Bits(1, initialDelay) || !bits.Bits(5, points)) return false;
    for (quint64 i = 0; i <= points; ++i) {
      quint64 level = 0;
      if (!bits.Skip(12) || !bits.Bits(5, level)) return false;
      if (level > 7 && !bits.Skip(1)) return false;
      if (decoderModel) {
        if (!bits.Bits(1, value)) return false;
        if (value && !bits.Skip(2 * qint64(delayLength + 1) + 1)) return false;
      }
      if (initialDelay) {
        if (!bits.Bits(1, value)) return false;
        if (value && !bits.Skip(4)) return false;
      }
    }
  }
  quint64 widthBits = 0, heightBits = 0;
  if (!bits.Bits(4, widthBits) || !bits.Bits(4, heightBits) ||
      !bits.Bits(int(widthBits) + 1, width) || !bits.Bits(int(heightBits) + 1, height))
    return false;
  ++width;
  ++height;
  return true;
}

enum class TScan : uint8_t { Fits, Mismatch, Unreadable };

// The size an item declares, and whether it may be given turned a quarter: libheif up to 1.15
// writes the size of a picture it turns as the picture shows upright, not as it is coded.
struct TDeclared {
  QSize Size;
  bool MayBeTurned = false;
};

TScan CompareCoded(quint64 width, quint64 height, const TDeclared& declared) {
  const auto fits = [&](QSize want) {
    const auto side = [](quint64 coded, int side) {
      return coded >= quint64(side) && coded < quint64(side) + kMaxCodingPadding;
    };
    return side(width, want.width()) && side(height, want.height());
  };
  return fits(declared.Size) || (declared.MayBeTurned && fits(declared.Size.transposed()))
             ? TScan::Fits
             : TScan::Mismatch;
}

// Every HEVC sequence parameter set in the bytes, which hold NAL units each after a 4-byte
// length, as libheif hands them to the decoder (the configuration's units are prefixed the same
// way). A length that runs past the end ends the bytes, as it ends the library's reading.
TScan ScanHevcUnits(const TItemBytes& bytes, const TDeclared& declared) {
  for (qint64 at = 0; at + 4 <= bytes.Size();) {
    quint64 length = 0, header = 0;
    bytes.Read(at, 4, length);
    at += 4;
    if (length > quint64(bytes.Size() - at)) break;
    if (length >= 2 && bytes.Read(at, 1, header) && ((header >> 1) & 0x3F) == 33) {
      quint64 width = 0, height = 0;
      if (!HevcSpsSize(bytes.Copy(at, std::min<qint64>(qint64(length), kParameterSetPrefix)),
                       width, height))
        return TScan::Unreadable;
      if (CompareCoded(width, height, declared) != TScan::Fits) return TScan::Mismatch;
    }
    at += qint64(length);
  }
  return TScan::Fits;
}

// Every sequence header among the AV1 OBUs in the bytes.
TScan ScanAv1Obus(const TItemBytes& bytes, const TDeclared& declared) {
  for (qint64 at = 0; at < bytes.Size();) {
    quint64 header = 0, extension = 0;
    if (!bytes.Read(at, 1, header)) break;
    qint64 payload = at + 1 + ((header & 4) ? 1 : 0);
    if ((header & 4) && !bytes.Read(at + 1, 1, extension)) break;
    quint64 length = quint64(std::max<qint64>(0, bytes.Size() - payload));
    if (header & 2) {  // a size field: LEB128, at most eight bytes
      length = 0;
      int i = 0;
      quint64 byte = 0x80;
      for (; i < 8 && (byte & 0x80); ++i) {
        if (!bytes.Read(payload + i, 1, byte)) return TScan::Fits;
        length |= (byte & 0x7F) << (7 * i);
      }
      if (byte & 0x80) return TScan::Unreadable;
      payload += i;
    }
    if (length > quint64(std::max<qint64>(0, bytes.Size() - payload))) break;
    if (((header >> 3) & 15) == 1) {
      quint64 width = 0, height = 0;
      if (!Av1SequenceSize(bytes.Copy(payload, std::min<qint64>(qint64(length), kParameterSetPrefix)),
                           width, height))
        return TScan::Unreadable;
      if (CompareCoded(width, height, declared) != TScan::Fits) return TScan::Mismatch;
    }
    at = payload + qint64(length);
  }
  return TScan::Fits;
}

constexpr quint32 kHvc1 = FourCc("hvc1"), kAv01 = FourCc("av01"), kGrid = FourCc("grid"),
                  kOverlay = FourCc("iovl"), kIspe = FourCc("ispe"), kHvcC = FourCc("hvcC"),
                  kAv1C = FourCc("av1C"), kDimg = FourCc("dimg"), kIrot = FourCc("irot");

struct TItem {
  quint32 Type = 0;
  bool Located = false;
  int Method = 0;  // construction method: 0 the file, 1 the item data box, 2 other items
  bool ElsewhereThanFile = false;  // a data reference to another file
  std::vector<TRange> Extents;     // in the file
  std::vector<TRange> Properties;  // associated properties' contents, with their types below
  std::vector<quint32> PropertyTypes;
  std::vector<quint32> Tiles;
  int TileLists = 0;
};

struct TProperty {
  quint32 Type = 0;
  TRange Contents;
};

TPhotoStatus Refuse(TPhotoError error, QSize declared = QSize()) { return {error, declared}; }

class TContainer {
 public:
  TContainer(const uchar* data, qint64 size) : boxes_(data, size) {}

  TPhotoStatus Read() {
    TRange meta, iinf, iloc, iprp;
    if (!boxes_.Only({0, boxes_.Size()}, FourCc("meta"), meta) || meta.End - meta.Begin < 4)
      return Refuse(TPhotoError::Damaged);
    meta.Begin += 4;  // version and flags
    if (!boxes_.Only(meta, FourCc("iinf"), iinf) || !boxes_.Only(meta, FourCc("iloc"), iloc) ||
        !boxes_.Only(meta, FourCc("iprp"), iprp))
      return Refuse(TPhotoError::Damaged);
    hasIdat_ = boxes_.Only(meta, FourCc("idat"), idat_);
    TRange iref;
    const bool hasIref = boxes_.Only(meta, FourCc("iref"), iref);
    if (!ReadItemTypes(iinf) || !ReadLocations(iloc) || !ReadProperties(iprp) ||
        (hasIref && !ReadReferences(iref)))
      return Refuse(TPhotoError::Damaged);
    return {};
  }

  // Every coded picture's sizes, then every grid's and overlay's canvas.
  TPhotoStatus Check() const {
    TPhotoStatus worst;
    for (const auto& [id, item] : items_) {
      TPhotoStatus status;
      if (item.Type == kHvc1 || item.Type == kAv01) status = CheckCoded(item);
      if (item.Type == kGrid || item.Type == kOverlay) status = CheckCanvas(item);
      // A canvas beyond the limits is reported with its size, before any other reason.
      if (status.Error == TPhotoError::TooLarge) return status;
      if (!status.Ok() && worst.Ok()) worst = status;
    }
    return worst;
  }

 private:
  bool ReadItemTypes(TRange iinf) {
    quint64 version = 0, skipped = 0, count = 0;
    qint64 at = iinf.Begin;
    if (!boxes_.Read(at, iinf.End, 1, version) || !boxes_.Read(at, iinf.End, 3, skipped) ||
        !boxes_.Read(at, iinf.End, version == 0 ? 2 : 4, count))
      return false;
    bool twice = false;
    const bool read = boxes_.Each({at, iinf.End}, [&](quint32 type, TRange entry) {
      if (type != FourCc("infe")) return;
      quint64 entryVersion = 0, id = 0, itemType = 0;
      qint64 field = entry.Begin;
      if (!boxes_.Read(field, entry.End, 1, entryVersion) ||
          !boxes_.Read(field, entry.End, 3, skipped) || entryVersion < 2 ||
          !boxes_.Read(field, entry.End, entryVersion == 2 ? 2 : 4, id) ||
          !boxes_.Read(field, entry.End, 2, skipped) ||
          !boxes_.Read(field, entry.End, 4, itemType))
        return;
      TItem& item = items_[quint32(id)];
      if (item.Type != 0) twice = true;
      item.Type = quint32(itemType);
    });
    return read && !twice;
  }

  bool ReadLocations(TRange iloc) {
    qint64 located = 0;
    quint64 version = 0, flags = 0, sizes = 0, more = 0, count = 0;
    qint64 at = iloc.Begin;
    const qint64 end = iloc.End;
    if (!boxes_.Read(at, end, 1, version) || !boxes_.Read(at, end, 3, flags) ||
        !boxes_.Read(at, end, 1, sizes) || !boxes_.Read(at, end, 1, more) || version > 2)
      return false;
    const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15);
    const int baseSize = int(more >> 4), indexSize = version == 0 ? 0 : int(more & 15);
    for (const int s : {offsetSize, lengthSize, baseSize, indexSize})
      if (s != 0 && s != 4 && s != 8) return false;
    if (!boxes_.Read(at, end, version < 2 ? 2 : 4, count)) return false;
    for (quint64 n = 0; n < count; ++n) {
      quint64 id = 0, method = 0, reference = 0, base = 0, extents = 0;
      if (!boxes_.Read(at, end, version < 2 ? 2 : 4, id)) return false;
      if (version > 0 && !boxes_.Read(at, end, 2, method)) return false;
      if (!boxes_.Read(at, end, 2, reference) || !boxes_.Read(at, end, baseSize, base) ||
          !boxes_.Read(at, end, 2, extents))
        return false;
      TItem& item = items_[quint32(id)];
      if (item.Located) return false;  // located twice
      item.Located = true;
      item.Method = int(method & 15);
      item.ElsewhereThanFile = reference != 0;
      const qint64 origin = item.Method == 1 ? idat_.Begin : 0;
      const qint64 limit = item.Method == 1 ? idat_.End : boxes_.Size();
      for (quint64 e = 0; e < extents; ++e) {
        quint64 index = 0, offset = 0, length = 0;
        if (!boxes_.Read(at, end, indexSize, index) || !boxes_.Read(at, end, offsetSize, offset) ||
            !boxes_.Read(at, end, lengthSize, length))
          return false;
        if (item.Method > 1 || item.ElsewhereThanFile) continue;
        if (item.Method == 1 && !hasIdat_) return false;
        // Within the file (or the item data box); a length of 0 is the rest of it.
        const quint64 room = quint64(limit - origin);
        if (base > room || offset > room - base) return false;
        const qint64 begin = origin + qint64(base + offset);
        if (length == 0) length = quint64(limit - begin);
        if (length > quint64(limit - begin)) return false;
        item.Extents.push_back({begin, begin + qint64(length)});
        // Items share no bytes in a real file; a few times the file keeps the reading bounded.
        located += qint64(length);
        if (located > kMaxLocatedPerFileByte * boxes_.Size()) return false;
      }
    }
    return true;
  }

  bool ReadProperties(TRange iprp) {
    TRange ipco;
    if (!boxes_.Only(iprp, FourCc("ipco"), ipco)) return false;
    std::vector<TProperty> properties;
    if (!boxes_.Each(ipco, [&](quint32 type, TRange contents) {
          properties.push_back({type, contents});
        }))
      return false;
    bool broken = false;
    const bool read = boxes_.Each(iprp, [&](quint32 type, TRange ipma) {
      if (type != FourCc("ipma") || broken) return;
      quint64 version = 0, flags = 0, count = 0;
      qint64 at = ipma.Begin;
      broken = !boxes_.Read(at, ipma.End, 1, version) || !boxes_.Read(at, ipma.End, 3, flags) ||
               !boxes_.Read(at, ipma.End, 4, count);
      for (quint64 n = 0; n < count && !broken; ++n) {
        quint64 id = 0, associations = 0;
        broken = !boxes_.Read(at, ipma.End, version < 1 ? 2 : 4, id) ||
                 !boxes_.Read(at, ipma.End, 1, associations);
        TItem& item = items_[quint32(id)];
        for (quint64 a = 0; a < associations && !broken; ++a) {
          quint64 entry = 0;
          broken = !boxes_.Read(at, ipma.End, (flags & 1) ? 2 : 1, entry);
          const quint64 index = entry & ((flags & 1) ? 0x7FFF : 0x7F);
          if (broken || index == 0) continue;
          if (index > properties.size()) {
            broken = true;
            continue;
          }
          item.Properties.push_back(properties[index - 1].Contents);
          item.PropertyTypes.push_back(properties[index - 1].Type);
        }
      }
    });
    return read && !broken;
  }

  bool ReadReferences(TRange iref) {
    quint64 version = 0, skipped = 0;
    qint64 at = iref.Begin;
    if (!boxes_.Read(at, iref.End, 1, version) || !boxes_.Read(at, iref.End, 3, skipped))
      return false;
    const int idSize = version == 0 ? 2 : 4;
    bool broken = false;
    const bool read = boxes_.Each({at, iref.End}, [&](quint32 type, TRange reference) {
      if (type != kDimg || broken) return;
      quint64 from = 0, count = 0, to = 0;
      qint64 field = reference.Begin;
      broken = !boxes_.Read(field, reference.End, idSize, from) ||
               !boxes_.Read(field, reference.End, 2, count);
      if (broken) return;
      TItem& item = items_[quint32(from)];
      ++item.TileLists;
      for (quint64 n = 0; n < count && !broken; ++n) {
        broken = !boxes_.Read(field, reference.End, idSize, to);
        item.Tiles.push_back(quint32(to));
      }
    });
    return read && !broken;
  }

  // The size the item declares: every "ispe" it has agrees; invalid when there is none.
  QSize Declared(const TItem& item, bool& disagree) const {
    QSize declared;
    disagree = false;
    for (size_t i = 0; i < item.Properties.size(); ++i) {
      if (item.PropertyTypes[i] != kIspe) continue;
      qint64 at = item.Properties[i].Begin + 4;
      quint64 width = 0, height = 0;
      if (!boxes_.Read(at, item.Properties[i].End, 4, width) ||
          !boxes_.Read(at, item.Properties[i].End, 4, height)) {
        disagree = true;
        continue;
      }
      const QSize size(int(std::min<quint64>(width, INT_MAX)), int(std::min<quint64>(height, INT_MAX)));
      if (declared.isValid() && declared != size) disagree = true;
      declared = size;
    }
    return declared;
  }

  // Whether the item is turned by a quarter or three ("irot").
  bool QuarterTurned(const TItem& item) const {
    for (size_t i = 0; i < item.Properties.size(); ++i) {
      quint64 angle = 0;
      qint64 at = item.Properties[i].Begin;
      if (item.PropertyTypes[i] == kIrot && boxes_.Read(at, item.Properties[i].End, 1, angle) &&
          (angle & 1))
        return true;
    }
    return false;
  }

  // The item's bytes can be read as the library reads them.
  TPhotoError Reachable(const TItem& item) const {
    if (!item.Located) return TPhotoError::Damaged;
    if (item.Method > 1 || item.ElsewhereThanFile) return TPhotoError::Unsupported;
    return TPhotoError::None;
  }

  TPhotoStatus CheckCoded(const TItem& item) const {
    bool disagree = false;
    const QSize declared = Declared(item, disagree);
    if (disagree || !declared.isValid()) return Refuse(TPhotoError::Damaged, declared);
    if (const TPhotoStatus limits = CheckPhotoSize(declared.width(), declared.height());
        !limits.Ok())
      return limits;
    if (const TPhotoError error = Reachable(item); error != TPhotoError::None)
      return Refuse(error, declared);
    const bool av1 = item.Type == kAv01;
    const TDeclared expected{declared, QuarterTurned(item)};
    std::vector<TScan> scans;
    for (size_t i = 0; i < item.Properties.size(); ++i) {
      const TRange config = item.Properties[i];
      if (item.PropertyTypes[i] == kHvcC) scans.push_back(ScanHevcConfig(config, expected));
      if (item.PropertyTypes[i] == kAv1C && config.End - config.Begin >= 4) {
        const std::vector<TRange> obus{{config.Begin + 4, config.End}};
        scans.push_back(ScanAv1Obus(TItemBytes(boxes_.Data(), obus), expected));
      }
    }
    const TItemBytes bytes(boxes_.Data(), item.Extents);
    scans.push_back(av1 ? ScanAv1Obus(bytes, expected) : ScanHevcUnits(bytes, expected));
    for (const TScan scan : scans)
      if (scan != TScan::Fits) return Refuse(TPhotoError::Damaged, declared);
    return Refuse(TPhotoError::None, declared);
  }

  // The NAL units of an HEVC configuration record, in the arrays after its 22-byte header.
  TScan ScanHevcConfig(TRange config, const TDeclared& declared) const {
    qint64 at = config.Begin + 22;
    quint64 arrays = 0;
    if (!boxes_.Read(at, config.End, 1, arrays)) return TScan::Unreadable;
    for (quint64 a = 0; a < arrays; ++a) {
      quint64 type = 0, count = 0;
      if (!boxes_.Read(at, config.End, 1, type) || !boxes_.Read(at, config.End, 2, count))
        return TScan::Unreadable;
      for (quint64 n = 0; n < count; ++n) {
        quint64 length = 0;
        if (!boxes_.Read(at, config.End, 2, length) || qint64(length) > config.End - at)
          return TScan::Unreadable;
        const std::vector<TRange> unit{{at, at + qint64(length)}};
        const TItemBytes unitBytes(boxes_.Data(), unit);
        quint64 header = 0;
        if (length >= 2 && unitBytes.Read(0, 1, header) && ((header >> 1) & 0x3F) == 33) {
          quint64 width = 0, height = 0;
          if (!HevcSpsSize(unitBytes.Copy(0, kParameterSetPrefix), width, height))
            return TScan::Unreadable;
          if (CompareCoded(width, height, declared) != TScan::Fits) return TScan::Mismatch;
        }
        at += qint64(length);
      }
    }
    return TScan::Fits;
  }

  // A grid's or overlay's canvas: within the limits, the size the item declares, and for a grid
  // covered by its tiles.
  TPhotoStatus CheckCanvas(const TItem& item) const {
    if (const TPhotoError error = Reachable(item); error != TPhotoError::None) return Refuse(error);
    const TItemBytes bytes(boxes_.Data(), item.Extents);
    const bool grid = item.Type == kGrid;
    quint64 flags = 0, rows = 0, columns = 0, width = 0, height = 0;
    if (!bytes.Read(1, 1, flags)) return Refuse(TPhotoError::Damaged);
    const int field = (flags & 1) ? 4 : 2;
    // A grid gives its rows and columns, an overlay its canvas's fill colour, before the size.
    const qint64 sizeAt = grid ? 4 : 10;
    if ((grid && (!bytes.Read(2, 1, rows) || !bytes.Read(3, 1, columns))) ||
        !bytes.Read(sizeAt, field, width) || !bytes.Read(sizeAt + field, field, height))
      return Refuse(TPhotoError::Damaged);
    const TPhotoStatus canvas = CheckPhotoSize(qint64(width), qint64(height));
    if (canvas.Error == TPhotoError::TooLarge) return canvas;
    bool disagree = false;
    const QSize declared = Declared(item, disagree);
    if (disagree || (declared != canvas.DeclaredSize &&
                     !(QuarterTurned(item) && declared.transposed() == canvas.DeclaredSize)))
      return Refuse(TPhotoError::Damaged, declared);
    if (!grid) return canvas;
    ++rows;
    ++columns;
    if (item.TileLists != 1 || item.Tiles.size() != rows * columns)
      return Refuse(TPhotoError::Damaged, declared);
    // Each tile is an item of its own: a few bytes naming one tile thousands of times would make
    // the library decode it as often.
    std::vector<quint32> tiles = item.Tiles;
    std::sort(tiles.begin(), tiles.end());
    if (std::adjacent_find(tiles.begin(), tiles.end()) != tiles.end())
      return Refuse(TPhotoError::Damaged, declared);
    // Tiles of one size, the last row and column reaching past the canvas by less than a tile
    // and by no more than the canvas itself (or a coding block) measures: the tiles decoded
    // cover at most about four times the canvas.
    QSize tileSize;
    for (const quint32 id : item.Tiles) {
      const auto tile = items_.find(id);
      if (tile == items_.end()) return Refuse(TPhotoError::Damaged, declared);
      if (tile->second.Type != kHvc1 && tile->second.Type != kAv01)
        return Refuse(TPhotoError::Unsupported, declared);
      const QSize size = Declared(tile->second, disagree);
      if (disagree || !size.isValid() || (tileSize.isValid() && size != tileSize))
        return Refuse(TPhotoError::Damaged, declared);
      tileSize = size;
    }
    const auto covers = [](quint64 count, int tile, quint64 side) {
      const quint64 reach = count * quint64(tile);
      return tile > 0 && reach >= side && reach - quint64(tile) < side &&
             reach - side <= std::max(side, kMaxCodingPadding);
    };
    if (!covers(columns, tileSize.width(), width) || !covers(rows, tileSize.height(), height))
      return Refuse(TPhotoError::Damaged, declared);
    return canvas;
  }

  TBoxReader boxes_;
  TRange idat_;
  bool hasIdat_ = false;
  std::map<quint32, TItem> items_;  // by id, so the first reason found is always the same
};

}  // namespace

TPhotoStatus CheckHeifPictures(const uchar* data, qint64 size) {
  TContainer container(data, size);
  if (const TPhotoStatus read = container.Read(); !read.Ok()) return read;
  return container.Check();
}
