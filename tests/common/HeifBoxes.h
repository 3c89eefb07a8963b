#pragma once
// HEIF files assembled box by box, for tests and fuzz seeds: image items with their properties,
// an item's bytes split over several extents (in the file or in the item data box), grids of
// tiles, and HEVC parameter sets rewritten to code another picture size. The coded pictures
// themselves come from files libheif wrote. Header-only, like PhotoSamples.h.

#include <QByteArray>
#include <QSize>
#include <cstring>
#include <vector>

namespace heif_boxes {

inline void PutBe(QByteArray& out, quint64 value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.append(char(value >> (8 * i)));
}
inline quint32 Be32At(const QByteArray& bytes, qsizetype at) {
  const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
  return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

inline QByteArray Box(const char* type, const QByteArray& content) {
  QByteArray box;
  PutBe(box, quint64(content.size()) + 8, 4);
  box.append(type, 4);
  return box + content;
}
inline QByteArray FullBox(const char* type, int version, quint32 flags, const QByteArray& content) {
  QByteArray header;
  PutBe(header, quint32(version) << 24 | flags, 4);
  return Box(type, header + content);
}

// The declared size of an image item.
inline QByteArray Ispe(quint32 width, quint32 height) {
  QByteArray content;
  PutBe(content, width, 4);
  PutBe(content, height, 4);
  return FullBox("ispe", 0, 0, content);
}

// A grid item's bytes: rows x columns of tiles on a canvas of width x height.
inline QByteArray GridData(int rows, int columns, quint32 width, quint32 height) {
  const bool wide = width > 0xFFFF || height > 0xFFFF;
  QByteArray data;
  data.append('\0').append(char(wide ? 1 : 0)).append(char(rows - 1)).append(char(columns - 1));
  PutBe(data, width, wide ? 4 : 2);
  PutBe(data, height, wide ? 4 : 2);
  return data;
}

struct TItem {
  quint32 Id = 1;
  const char* Type = "hvc1";
  QByteArray Data;
  std::vector<qsizetype> Extents;  // lengths of Data's consecutive extents; empty: one extent
  bool InItemDataBox = false;      // stored in "idat" rather than in the file's media data
  std::vector<QByteArray> Properties;  // associated in this order
  std::vector<quint32> Tiles;          // a grid's tiles ("dimg" references), row by row
};

// The whole file: ftyp, meta (hdlr, pitm, iloc, iinf, iref, iprp, idat) and mdat.
inline QByteArray File(const std::vector<TItem>& items, quint32 primary,
                       const char* brand = "heic") {
  QByteArray ftypContent(brand, 4);
  PutBe(ftypContent, 0, 4);
  ftypContent.append("mif1", 4).append(brand, 4);
  const QByteArray ftyp = Box("ftyp", ftypContent);

  QByteArray idat, mdat;
  std::vector<qsizetype> offsets;  // each item's offset in idat or mdat
  for (const TItem& item : items) {
    QByteArray& store = item.InItemDataBox ? idat : mdat;
    offsets.push_back(store.size());
    store.append(item.Data);
  }
  const auto meta = [&](qint64 mdatStart) {
    QByteArray hdlr;
    PutBe(hdlr, 0, 4);
    hdlr.append("pict", 4);
    hdlr.append(QByteArray(12, '\0'));
    hdlr.append('\0');
    QByteArray pitm;
    PutBe(pitm, primary, 2);
    QByteArray iloc;
    iloc.append(char(0x44)).append('\0');  // 4-byte offsets and lengths, no base offset
    PutBe(iloc, items.size(), 2);
    QByteArray iinf;
    PutBe(iinf, items.size(), 2);
    QByteArray ipco, ipma, iref;
    int property = 0;
    PutBe(ipma, items.size(), 4);
    for (size_t i = 0; i < items.size(); ++i) {
      const TItem& item = items[i];
      PutBe(iloc, item.Id, 2);
      PutBe(iloc, item.InItemDataBox ? 1 : 0, 2);
      PutBe(iloc, 0, 2);
      std::vector<qsizetype> extents = item.Extents;
      if (extents.empty()) extents.push_back(item.Data.size());
      PutBe(iloc, extents.size(), 2);
      qint64 at = offsets[i] + (item.InItemDataBox ? 0 : mdatStart);
      for (const qsizetype length : extents) {
        PutBe(iloc, quint64(at), 4);
        PutBe(iloc, quint64(length), 4);
        at += length;
      }
      QByteArray infe;
      PutBe(infe, item.Id, 2);
      PutBe(infe, 0, 2);
      infe.append(item.Type, 4).append('\0');
      iinf.append(FullBox("infe", 2, 0, infe));
      PutBe(ipma, item.Id, 2);
      ipma.append(char(item.Properties.size()));
      for (const QByteArray& box : item.Properties) {
        ipco.append(box);
        ipma.append(char(++property | 0x80));
      }
      if (!item.Tiles.empty()) {
        QByteArray dimg;
        PutBe(dimg, item.Id, 2);
        PutBe(dimg, item.Tiles.size(), 2);
        for (const quint32 tile : item.Tiles) PutBe(dimg, tile, 2);
        iref.append(Box("dimg", dimg));
      }
    }
    QByteArray content = FullBox("hdlr", 0, 0, hdlr) + FullBox("pitm", 0, 0, pitm) +
                         FullBox("iloc", 1, 0, iloc) + FullBox("iinf", 0, 0, iinf);
    if (!iref.isEmpty()) content += FullBox("iref", 0, 0, iref);
    content += Box("iprp", Box("ipco", ipco) + FullBox("ipma", 0, 0, ipma));
    if (!idat.isEmpty()) content += Box("idat", idat);
    return FullBox("meta", 0, 0, content);
  };
  const qint64 mdatStart = ftyp.size() + meta(0).size() + 8;
  return ftyp + meta(mdatStart) + Box("mdat", mdat);
}

// The first box of a type anywhere in the bytes (a search, for files libheif wrote).
inline QByteArray FindBox(const QByteArray& file, const char* type) {
  for (qsizetype at = file.indexOf(QByteArray(type, 4)); at >= 4;
       at = file.indexOf(QByteArray(type, 4), at + 1)) {
    const quint32 size = Be32At(file, at - 4);
    if (size >= 8 && at - 4 + qsizetype(size) <= file.size()) return file.mid(at - 4, size);
  }
  return {};
}

// The coded picture of a one-picture file libheif wrote: its decoder configuration box ("hvcC"
// or "av1C") and its bytes (the whole media data box).
struct TCodedPicture {
  QByteArray Config;
  QByteArray Data;
};
inline TCodedPicture CodedPictureOf(const QByteArray& file) {
  TCodedPicture coded;
  coded.Config = FindBox(file, "hvcC");
  if (coded.Config.isEmpty()) coded.Config = FindBox(file, "av1C");
  const qsizetype mdat = file.lastIndexOf("mdat");
  if (mdat >= 4) coded.Data = file.mid(mdat + 4, qsizetype(Be32At(file, mdat - 4)) - 8);
  return coded;
}

// An item of the coded picture with its configuration and a declared size.
inline TItem CodedItem(quint32 id, const TCodedPicture& coded, QSize declared, bool av1 = false) {
  TItem item;
  item.Id = id;
  item.Type = av1 ? "av01" : "hvc1";
  item.Data = coded.Data;
  item.Properties = {coded.Config, Ispe(quint32(declared.width()), quint32(declared.height()))};
  return item;
}

// A grid of rows x columns tiles on a canvas, each tile an item of the same coded picture
// declared tileSize, the grid declaring `declared`; its own bytes (the grid's description) split
// as `split` over extents, in the item data box or in the file's media data.
inline QByteArray Grid(const TCodedPicture& tile, QSize tileSize, int rows, int columns,
                       QSize canvas, QSize declared, std::vector<qsizetype> split = {},
                       bool inItemDataBox = true) {
  std::vector<TItem> items;
  TItem grid;
  grid.Id = quint32(rows * columns + 1);
  grid.Type = "grid";
  grid.Data = GridData(rows, columns, quint32(canvas.width()), quint32(canvas.height()));
  grid.Extents = std::move(split);
  grid.InItemDataBox = inItemDataBox;
  grid.Properties = {Ispe(quint32(declared.width()), quint32(declared.height()))};
  for (int i = 1; i <= rows * columns; ++i) {
    items.push_back(CodedItem(quint32(i), tile, tileSize));
    grid.Tiles.push_back(quint32(i));
  }
  items.push_back(grid);
  return File(items, grid.Id);
}

// The configuration's NAL units, each after a 4-byte length as a coded picture's own bytes hold
// them: put in front of the picture, they replace the configuration's parameter sets.
inline QByteArray ConfigUnits(const QByteArray& hvcC) {
  QByteArray units;
  const int arrays = uchar(hvcC[8 + 22]);
  qsizetype at = 8 + 23;
  for (int a = 0; a < arrays; ++a) {
    const int count = uchar(hvcC[at + 1]) << 8 | uchar(hvcC[at + 2]);
    at += 3;
    for (int n = 0; n < count; ++n) {
      const int length = uchar(hvcC[at]) << 8 | uchar(hvcC[at + 1]);
      PutBe(units, quint64(length), 4);
      units.append(hvcC.mid(at + 2, length));
      at += 2 + length;
    }
  }
  return units;
}

namespace detail {

struct TBits {
  const QByteArray& Bytes;
  qint64 At = 0;  // in bits
  quint32 Read(int count) {
    quint32 value = 0;
    for (int i = 0; i < count; ++i, ++At)
      value = value << 1 | ((uchar(Bytes[qsizetype(At / 8)]) >> (7 - At % 8)) & 1);
    return value;
  }
  quint32 ReadGolomb() {
    int zeros = 0;
    while (Read(1) == 0) ++zeros;
    return (1u << zeros) - 1 + Read(zeros);
  }
};

struct TBitWriter {
  QByteArray Bytes;
  int Used = 8;
  void Write(quint32 value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (Used == 8) {
        Bytes.append('\0');
        Used = 0;
      }
      if ((value >> i) & 1) Bytes[Bytes.size() - 1] = char(Bytes.back() | (0x80 >> Used));
      ++Used;
    }
  }
  void WriteGolomb(quint32 value) {
    int bits = 0;
    while ((value + 1) >> (bits + 1)) ++bits;
    Write(0, bits);
    Write(value + 1, bits + 1);
  }
};

inline QByteArray WithoutEmulationPrevention(const QByteArray& nal) {
  QByteArray out;
  int zeros = 0;
  for (const char c : nal) {
    if (zeros >= 2 && c == 3) {
      zeros = 0;
      continue;
    }
    out.append(c);
    zeros = c == 0 ? zeros + 1 : 0;
  }
  return out;
}
inline QByteArray WithEmulationPrevention(const QByteArray& payload) {
  QByteArray out;
  int zeros = 0;
  for (const char c : payload) {
    if (zeros >= 2 && uchar(c) <= 3) {
      out.append('\3');
      zeros = 0;
    }
    out.append(c);
    zeros = c == 0 ? zeros + 1 : 0;
  }
  return out;
}

// The sequence parameter set with another picture size; everything else kept bit for bit.
inline QByteArray SpsCodedAs(const QByteArray& nal, quint32 width, quint32 height) {
  const QByteArray payload = WithoutEmulationPrevention(nal);
  TBits in{payload};
  in.At = 16;  // the unit's header
  in.Read(4);  // parameter set
  const int subLayers = int(in.Read(3));
  in.Read(1);
  in.Read(96);  // the general profile, tier and level
  bool profile[8] = {}, level[8] = {};
  for (int i = 0; i < subLayers; ++i) {
    profile[i] = in.Read(1);
    level[i] = in.Read(1);
  }
  if (subLayers > 0) in.Read(2 * (8 - subLayers));
  for (int i = 0; i < subLayers; ++i) in.Read((profile[i] ? 88 : 0) + (level[i] ? 8 : 0));
  in.ReadGolomb();
  if (in.ReadGolomb() == 3) in.Read(1);
  const qint64 sizeAt = in.At;
  in.ReadGolomb();
  in.ReadGolomb();
  TBitWriter out;
  TBits copy{payload};
  for (; copy.At < sizeAt;) out.Write(copy.Read(1), 1);
  out.WriteGolomb(width);
  out.WriteGolomb(height);
  // The rest up to the stop bit, then the stop bit and the zeros that align it again.
  qint64 stop = qint64(payload.size()) * 8 - 1;
  while (stop > in.At && ((uchar(payload[qsizetype(stop / 8)]) >> (7 - stop % 8)) & 1) == 0) --stop;
  for (copy.At = in.At; copy.At < stop;) out.Write(copy.Read(1), 1);
  out.Write(1, 1);
  return WithEmulationPrevention(out.Bytes);
}

}  // namespace detail

// The HEVC configuration box with every sequence parameter set coding width x height.
inline QByteArray HevcConfigCodedAs(const QByteArray& hvcC, quint32 width, quint32 height) {
  QByteArray out = hvcC.left(8 + 22);
  const int arrays = uchar(hvcC[8 + 22]);
  out.append(char(arrays));
  qsizetype at = 8 + 23;
  for (int a = 0; a < arrays; ++a) {
    const int type = uchar(hvcC[at]) & 0x3F;
    const int count = uchar(hvcC[at + 1]) << 8 | uchar(hvcC[at + 2]);
    out.append(hvcC.mid(at, 3));
    at += 3;
    for (int n = 0; n < count; ++n) {
      const int length = uchar(hvcC[at]) << 8 | uchar(hvcC[at + 1]);
      QByteArray nal = hvcC.mid(at + 2, length);
      if (type == 33) nal = detail::SpsCodedAs(nal, width, height);
      PutBe(out, quint64(nal.size()), 2);
      out.append(nal);
      at += 2 + length;
    }
  }
  const QByteArray content = out.mid(8);
  return Box("hvcC", content);
}

}  // namespace heif_boxes
