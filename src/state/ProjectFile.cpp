/*
 * Saves an editing session as an OpenRaster zip and opens such a zip again. On the way out
 * CaptureProject copies the session into a TProject, EncodeProject turns that into named byte
 * entries, ZipEntries packs them in memory and SaveProjectFile writes the result. On the way in
 * ReadProjectFile loads the bytes, DecodeProject checks and decodes them into a TProject, and
 * ApplyProject puts it into the session. The TProject in the middle holds no live textures, and a
 * caller's project is replaced only after the whole file has decoded. What the editor itself needs
 * comes from its own XML entry; stack.xml supplies just the picture size and proof that the layers
 * are listed.
 */
#include "ProjectFile.h"

#include <zip.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <memory>

#include "Brush.h"
#include "Elements.h"
#include "PaintCommands.h"
#include "Photo.h"
#include "PictureFile.h"
#include "PngDecode.h"
#include "EditSession.h"


namespace {

// Sixteen characters, written without a terminator. IsProjectFile reads exactly 16 bytes to
// compare with it, so a text of another length needs a change there too.
constexpr char kMimeType[] = "image/openraster";
constexpr char kOwnEntry[] = "carstyler/project.xml";
// ParseOwnXml takes versions 1 to this number and refuses higher ones. Elements it doesn't know
// are skipped and several attributes may be missing, so an optional addition can keep the number.
constexpr int kOwnVersion = 1;
constexpr char kSourceEntry[] = "carstyler/source";
// The paint record, in the editor's own folder: other programs ignore it.
constexpr char kPaintRecordEntry[] = "carstyler/paintrecord.png";
// The longer side of the thumbnail; smaller pictures are used at their own size.
constexpr int kThumbnailSide = 256;
constexpr int kMaxElements = 10000;
// What the view and the elements' corners can hold: far beyond what zooming and dragging reach,
// well inside what the view's integer arithmetic takes.
constexpr float kMinProjectViewScale = 1e-3f;
constexpr float kMaxProjectViewScale = 1e3f;
constexpr float kMaxProjectZoomStep = 1e4f;
constexpr float kMaxCornerCoordinate = 1e6f;
// zlib level 1: a saved project is written in well under a second; level 9 would gain little on
// photos and cost several times the time.
constexpr int kPngQuality = 80;

// The layers' files, by TLayerIndex.
const std::array<const char*, kLayerCount> kLayerFiles = {
    "data/photo.png", "data/selection.png", "data/tint.png", "data/paintarea.png",
    "data/paint.png"};


// Works on its arguments and locals alone, so EncodeProject can run several calls at once on
// different threads.
QByteArray EncodePng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // Qt turns the quality into a zlib level as (100 - 80) * 9 / 91, which is 1 in integers. A
  // higher quality number means less compression here, not a better picture, since PNG is
  // lossless.
  writer.setQuality(kPngQuality);
  writer.write(image);
  return bytes;
}

QString Num(float f) { return QString::number(double(f), 'g', 9); }

// Adds a child to the element now open, so the caller must have written all of that element's
// attributes first. ReadColor expects this child before any other.
void WriteColor(QXmlStreamWriter& x, const ColorSettings& c) {
  x.writeStartElement(QStringLiteral("color"));
  x.writeAttribute(QStringLiteral("value"), QString::number(c.Color));
  // Three decimal numbers with one space between them; ReadColor splits at each space and refuses
  // anything but three parts.
  x.writeAttribute(QStringLiteral("hue"), QStringLiteral("%1 %2 %3").arg(c.Hue[0]).arg(c.Hue[1]).arg(c.Hue[2]));
  x.writeAttribute(QStringLiteral("huetop"), QString::number(c.HueMarkerTop));
  x.writeAttribute(QStringLiteral("squareleft"), QString::number(c.SquareMarkerLeft));
  x.writeAttribute(QStringLiteral("squaretop"), QString::number(c.SquareMarkerTop));
  x.writeEndElement();
}

// The index in the name is that of the first element using the mask. MaskEntryCount and
// EncodeProject rely on this to tell which element a shared entry belongs to.
QString MaskEntry(size_t index) { return QStringLiteral("carstyler/mask%1.png").arg(index); }

// The mask entry of each element (empty without a mask). Elements sharing one mask picture (as
// an opened project's do) share its entry, so what was read is written back in as many entries.
std::vector<QString> MaskEntries(const TProject& p) {
  // Sharing is found by QImage's cacheKey, which copies have in common until one is changed; masks
  // with equal pixels but separate data get separate entries. If elements 0 and 2 share a picture
  // and 1 has its own, the names end in mask0, mask1 and mask0.
  std::vector<QString> names(p.Elements.size());
  std::map<qint64, QString> written;
  for (size_t i = 0; i < p.Elements.size(); ++i) {
    const QImage& mask = p.Elements[i].Mask;
    if (mask.isNull()) continue;
    // An already known key keeps its first name and the new one is dropped, so the name taken from
    // the map is right in both cases.
    auto [at, added] = written.try_emplace(mask.cacheKey(), MaskEntry(i));
    names[i] = at->second;
  }
  return names;
}

// The description other OpenRaster programs read. DecodeProject takes only w, h and the src values
// from it, so changing opacity or visibility here affects what others show but not what this
// editor restores.
QByteArray StackXml(const TProject& p, const std::array<QString, kLayerCount>& names) {
  QByteArray out;
  QXmlStreamWriter x(&out);
  x.setAutoFormatting(true);
  x.writeStartDocument();
  x.writeStartElement(QStringLiteral("image"));
  x.writeAttribute(QStringLiteral("version"), QStringLiteral("0.0.3"));
  x.writeAttribute(QStringLiteral("w"), QString::number(p.Width));
  x.writeAttribute(QStringLiteral("h"), QString::number(p.Height));
  x.writeStartElement(QStringLiteral("stack"));
  // Top first. Masks are hidden so another program shows the composition: photo, tint, paint.
  struct L { int index; bool visible; float opacity; };
  // The index picks both the file and the display name, so the order of this list can follow the
  // stacking without having to match TLayerIndex.
  const L order[] = {{LayerPaint, true, p.PaintOpacity}, {LayerPaintArea, false, 1.0f},
                     {LayerTint, true, p.TintOpacity}, {LayerSelection, false, 1.0f},
                     {LayerPhoto, true, 1.0f}};
  for (const L& l : order) {
    x.writeStartElement(QStringLiteral("layer"));
    x.writeAttribute(QStringLiteral("name"), names[size_t(l.index)]);
    x.writeAttribute(QStringLiteral("src"), QLatin1String(kLayerFiles[size_t(l.index)]));
    x.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
    x.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
    // Kept to the range 0 to 1 for other readers; OwnXml writes the same opacities as they are.
    x.writeAttribute(QStringLiteral("opacity"), Num(std::clamp(l.opacity, 0.0f, 1.0f)));
    x.writeAttribute(QStringLiteral("visibility"),
                     l.visible ? QStringLiteral("visible") : QStringLiteral("hidden"));
    x.writeAttribute(QStringLiteral("composite-op"), QStringLiteral("svg:src-over"));
    x.writeEndElement();
  }
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndDocument();
  return out;
}

// The entries besides the masks: mimetype, stack.xml, five layers, the finished picture, its
// thumbnail, the editor's own XML, the paint record and the photo file.
constexpr int kFixedProjectEntries = 7 + kLayerCount;

// How many mask entries the project writes: each shared mask once.
int MaskEntryCount(const TProject& p) {
  // Counts an element only when its entry carries its own index. With the names mask0, mask1 and
  // mask0 the result is 2: the third element would have to be named mask2 to count. An element
  // without a mask has an empty name and never matches.
  const std::vector<QString> entries = MaskEntries(p);
  int count = 0;
  for (size_t i = 0; i < entries.size(); ++i) count += entries[i] == MaskEntry(i) ? 1 : 0;
  return count;
}

// The photo file goes in when it prepares to the layers' size and fits an entry.
bool SourceWritten(const TProject& p) {
  // Asked both by OwnXml for the source element and by EncodeProject for the bytes, so that the
  // description and the entry are written together or not at all.
  return p.Source.Present() && p.Source.Bytes.size() <= kMaxProjectEntryBytes &&
         p.Source.PreparedSize() == QSize(p.Width, p.Height);
}

// Needs one name in maskEntries for each element, in the same order, as MaskEntries returns them.
// What is written here has to stay within the ranges ParseOwnXml accepts, or the saved project
// won't open.
QByteArray OwnXml(const TProject& p, const std::vector<QString>& maskEntries) {
  QByteArray out;
  QXmlStreamWriter x(&out);
  x.setAutoFormatting(true);
  x.writeStartDocument();
  x.writeStartElement(QStringLiteral("carstyler-project"));
  x.writeAttribute(QStringLiteral("version"), QString::number(kOwnVersion));
  x.writeStartElement(QStringLiteral("paint"));
  x.writeAttribute(QStringLiteral("opacity"), Num(p.PaintOpacity));
  x.writeAttribute(QStringLiteral("limited"), p.PaintLimitedToArea ? QStringLiteral("1") : QStringLiteral("0"));
  x.writeAttribute(QStringLiteral("model"), p.ShadingModel == TShadingModel::Natural
                                                ? QStringLiteral("natural")
                                                : QStringLiteral("shift"));
  x.writeAttribute(QStringLiteral("finish"), QLatin1String(PaintFinishName(p.PaintFinish)));
  x.writeAttribute(QStringLiteral("sourcepaint"), QLatin1String(SourcePaintName(p.SourcePaint)));
  WriteColor(x, p.PaintColor);
  x.writeEndElement();
  x.writeStartElement(QStringLiteral("brush"));
  x.writeAttribute(QStringLiteral("size"), QString::number(p.BrushSize));
  x.writeAttribute(QStringLiteral("softness"), Num(p.BrushSoftness));
  x.writeEndElement();
  x.writeStartElement(QStringLiteral("tint"));
  x.writeAttribute(QStringLiteral("opacity"), Num(p.TintOpacity));
  WriteColor(x, p.TintColor);
  x.writeEndElement();
  x.writeStartElement(QStringLiteral("view"));
  x.writeAttribute(QStringLiteral("scale"), Num(p.View.ViewScale));
  x.writeAttribute(QStringLiteral("scrollx"), QString::number(p.View.ScrollX));
  x.writeAttribute(QStringLiteral("scrolly"), QString::number(p.View.ScrollY));
  x.writeAttribute(QStringLiteral("zoomstep"), Num(p.View.ZoomStep));
  x.writeEndElement();
  if (SourceWritten(p)) {
    x.writeStartElement(QStringLiteral("source"));
    x.writeAttribute(QStringLiteral("entry"), QLatin1String(kSourceEntry));
    x.writeAttribute(QStringLiteral("width"), QString::number(p.Source.Size.width()));
    x.writeAttribute(QStringLiteral("height"), QString::number(p.Source.Size.height()));
    x.writeAttribute(QStringLiteral("mirrored"), p.Source.Mirrored ? QStringLiteral("1") : QStringLiteral("0"));
    x.writeEndElement();
  }
  x.writeStartElement(QStringLiteral("elements"));
  for (size_t i = 0; i < p.Elements.size(); ++i) {
    const TPlacedElement& e = p.Elements[i];
    x.writeStartElement(QStringLiteral("element"));
    x.writeAttribute(QStringLiteral("present"), QString::number(e.Present));
    x.writeAttribute(QStringLiteral("category"), QString::number(e.Category));
    x.writeAttribute(QStringLiteral("opacity"), QString::number(e.Opacity));
    x.writeAttribute(QStringLiteral("light"), e.PhotoLight ? QStringLiteral("1") : QStringLiteral("0"));
    x.writeAttribute(QStringLiteral("group"), e.Group);
    x.writeAttribute(QStringLiteral("picture"), e.Picture);
    x.writeAttribute(QStringLiteral("text"), e.Text);
    x.writeAttribute(QStringLiteral("font"), e.Font);
    // An element without a mask gets no attribute; the reader then sees an empty name and
    // DecodeProject leaves its mask null.
    if (!maskEntries[i].isEmpty()) x.writeAttribute(QStringLiteral("mask"), maskEntries[i]);
    WriteColor(x, e.Color);
    // Corners carry no index: their order in the array is their identity, and ParseOwnXml fills
    // the array in the same order.
    for (const TCorner& c : e.Corners.c) {
      x.writeStartElement(QStringLiteral("corner"));
      x.writeAttribute(QStringLiteral("x"), Num(c.x));
      x.writeAttribute(QStringLiteral("y"), Num(c.y));
      x.writeAttribute(QStringLiteral("s"), Num(c.s));
      x.writeAttribute(QStringLiteral("t"), Num(c.t));
      x.writeEndElement();
    }
    x.writeEndElement();
  }
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndDocument();
  return out;
}

// ---- reading ----

TUserError Failure(const QString& fileName, const char* detail, QStringList args = {}) {
  // Builds the message from two keys: the general one with the file's name without its folder, and
  // the detail with its own arguments. Throughout the reading code a TUserError with an empty Key
  // means success.
  return {QStringLiteral("ProjektBlad"), {QFileInfo(fileName).fileName()},
          QLatin1String(detail), std::move(args)};
}

// A name that stays inside the zip: relative, no "..", no backslashes or drive letters.
bool SafeEntryName(const QString& name) {
  // The ".." test looks at whole parts between slashes, so "data/../x" is refused while "data/..x"
  // passes.
  if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u':'))
    return false;
  for (const QString& part : name.split(u'/'))
    if (part == QLatin1String("..")) return false;
  return true;
}

// Discards instead of closing, because the archive was opened only for reading and nothing is to
// be written back.
struct TZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct TFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Reads entries from a zip held in memory. The bytes are not copied, so they must outlive the
// reader. Open has to be true before Index is called, and Index must succeed before the other
// methods, which look names up in the table it builds.
class TZipReader {
 public:
  TZipReader(const QByteArray& bytes, const QString& fileName) : file_(fileName) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &err);
    if (src) {
      zip_.reset(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err));
      // An opened archive owns the source and frees it with itself; only when opening fails does
      // the source still belong to this constructor.
      if (!zip_) zip_source_free(src);
    }
    zip_error_fini(&err);
  }
  bool Open() const { return bool(zip_); }

  // Lists the entries, refusing unsafe names and too many entries.
  TUserError Index() {
    const zip_int64_t n = zip_get_num_entries(zip_.get(), 0);
    // A zip without entries can't hold the mimetype, so it counts as not being OpenRaster rather
    // than as damaged.
    if (n <= 0) return Failure(file_, "ProjektNieOra");
    if (n > kMaxProjectEntries) return Failure(file_, "ProjektUszkodzony");
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* raw = zip_get_name(zip_.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
      if (!raw) return Failure(file_, "ProjektUszkodzony");
      const QString name = QString::fromUtf8(raw);
      if (!SafeEntryName(name)) return Failure(file_, "ProjektSciezka", {name});
      // When a name occurs twice the first index stays, so each later lookup by that name reaches
      // the same entry.
      entries_.emplace(name, zip_uint64_t(i));
      // Kept separately because the map sorts by name and loses the order in the zip, which
      // DecodeProject needs for the mimetype check.
      if (i == 0) first_ = name;
    }
    return {};
  }
  const QString& First() const { return first_; }
  bool Has(const QString& name) const { return entries_.count(name) != 0; }
  // The name must be in the index, since at() throws for an unknown one; DecodeProject passes
  // First().
  bool Stored(const QString& name) const {
    zip_stat_t st;
    zip_stat_init(&st);
    return zip_stat_index(zip_.get(), entries_.at(name), 0, &st) == 0 &&
           (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
  }

  // The entry's bytes, never more than limit and never more than the whole file's budget; the
  // declared size is not trusted, the inflated stream is counted as it comes.
  TUserError Read(const QString& name, qint64 limit, QByteArray& out) {
    const auto it = entries_.find(name);
    if (it == entries_.end()) return Failure(file_, "ProjektBrakWpisu", {name});
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_.get(), it->second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      return Failure(file_, "ProjektUszkodzony");
    // Each successful read is bounded by what is left of the budget, so total_ can't pass
    // kMaxProjectTotalBytes and the limit doesn't become negative through it. That matters for the
    // unsigned comparison that follows, where a negative number would turn into a huge one.
    limit = std::min(limit, kMaxProjectTotalBytes - total_);
    if (st.size > zip_uint64_t(limit)) return Failure(file_, "ProjektZaDuzyWpis", {name});
    std::unique_ptr<zip_file_t, TFileCloser> f(zip_fopen_index(zip_.get(), it->second, 0));
    if (!f) return Failure(file_, "ProjektUszkodzony");
    // The one spare byte shows a stream longer than declared. With 100 bytes declared and 150
    // coming, the buffer of 101 fills up, got is 101 and the entry is refused; without the spare
    // byte the first 100 would look complete.
    out.resize(qsizetype(st.size) + 1);
    qint64 got = 0;
    while (got < out.size()) {
      const zip_int64_t r = zip_fread(f.get(), out.data() + got, zip_uint64_t(out.size() - got));
      if (r < 0) return Failure(file_, "ProjektUszkodzony");
      // The end of the stream. If it comes too early, the comparison after the loop catches it,
      // since got is then below the declared size.
      if (r == 0) break;
      got += r;
    }
    if (got != qint64(st.size)) return Failure(file_, "ProjektUszkodzony");
    out.resize(qsizetype(got));
    // Counted only after a complete read; a failed entry leaves the budget as it was.
    total_ += got;
    return {};
  }

 private:
  QString file_;
  std::unique_ptr<zip_t, TZipCloser> zip_;
  std::map<QString, zip_uint64_t> entries_;
  QString first_;
  qint64 total_ = 0;
};

// A missing attribute reads as empty text, which is no number, so it fails like a malformed one.
// On failure out keeps its value.
bool ReadInt(const QXmlStreamAttributes& a, const char* name, qint64 lo, qint64 hi, qint64& out) {
  bool ok = false;
  const qint64 v = a.value(QLatin1String(name)).toLongLong(&ok);
  if (!ok || v < lo || v > hi) return false;
  out = v;
  return true;
}
// For fields narrower than qint64. The inner call picks the plain overload because v is a qint64.
// The cast is unchecked, so lo and hi must lie within what T can hold.
template <typename T>
bool ReadInt(const QXmlStreamAttributes& a, const char* name, qint64 lo, qint64 hi, T& out) {
  qint64 v = 0;
  if (!ReadInt(a, name, lo, hi, v)) return false;
  out = T(v);
  return true;
}
bool ReadFloat(const QXmlStreamAttributes& a, const char* name, float& out, float lo, float hi) {
  bool ok = false;
  const float v = a.value(QLatin1String(name)).toFloat(&ok);
  // The finite test is needed for NaN, which is neither below lo nor above hi and would pass both
  // comparisons.
  if (!ok || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Moves the reader to the next child, which must be the color, and on success leaves it at the end
// of that child, still inside the parent. Callers therefore skip the rest of the parent
// themselves. After a false result the reader's position and c may be half changed, and
// ParseOwnXml gives up the whole file.
bool ReadColor(QXmlStreamReader& x, ColorSettings& c) {
  if (!x.readNextStartElement() || x.name() != QLatin1String("color")) return false;
  const QXmlStreamAttributes a = x.attributes();
  const QStringList hue = a.value(QLatin1String("hue")).toString().split(u' ');
  if (hue.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    const int h = hue[i].toInt(&ok);
    if (!ok || h < 0 || h > 255) return false;
    c.Hue[i] = uint8_t(h);
  }
  const bool ok = ReadInt(a, "value", 0, 0xFFFFFF, c.Color) &&
                  // The markers stand where the chooser can put them.
                  ReadInt(a, "huetop", -kHueMarkerOffset, kHueBarHeight - 1 - kHueMarkerOffset,
                          c.HueMarkerTop) &&
                  ReadInt(a, "squareleft", -kSquareMarkerOffset,
                          kColorSquareWidth - 1 - kSquareMarkerOffset, c.SquareMarkerLeft) &&
                  ReadInt(a, "squaretop", -kSquareMarkerOffset,
                          kColorSquareHeight - 1 - kSquareMarkerOffset, c.SquareMarkerTop);
  x.skipCurrentElement();
  return ok;
}

// The private XML into p (all but layers and masks); masks get the entry names to read.
bool ParseOwnXml(const QByteArray& bytes, TProject& p, std::vector<QString>& masks) {
  // Width and Height of p must be set before the call, as the source element is checked against
  // them. On success masks has exactly one name for each element, empty where there is no mask. On
  // failure p is left partly filled and has to be thrown away.
  QXmlStreamReader x(bytes);
  if (!x.readNextStartElement() || x.name() != QLatin1String("carstyler-project")) return false;
  int version = 0;
  if (!ReadInt(x.attributes(), "version", 1, kOwnVersion, version)) return false;
  // The elements that must occur; brush and source may be missing. The order in the file doesn't
  // matter, since each branch only sets its own flag.
  bool paint = false, tint = false, view = false, elements = false;
  while (x.readNextStartElement()) {
    // Taken as a copy before ReadColor moves the reader on, so the paint branch can still look up
    // its other attributes afterwards.
    const QXmlStreamAttributes a = x.attributes();
    if (x.name() == QLatin1String("paint")) {
      int limited = 0;
      if (!ReadFloat(a, "opacity", p.PaintOpacity, 0, 1) || !ReadInt(a, "limited", 0, 1, limited) ||
          !ReadColor(x, p.PaintColor))
        return false;
      p.PaintLimitedToArea = limited == 1;
      // The shading model and the brush came later: files without them keep the defaults.
      const QStringView model = a.value(QLatin1String("model"));
      // A missing model means Shift, but an unknown name fails: opening with another model would
      // silently change how the paint looks. Finish and source paint below follow the same rule.
      if (model == QLatin1String("natural"))
        p.ShadingModel = TShadingModel::Natural;
      else if (model.isEmpty() || model == QLatin1String("shift"))
        p.ShadingModel = TShadingModel::Shift;
      else
        return false;
      const QString finish = a.value(QLatin1String("finish")).toString();
      if (finish.isEmpty())
        p.PaintFinish = TPaintFinish::Gloss;
      else if (!PaintFinishFromName(finish, p.PaintFinish))
        return false;
      const QString source = a.value(QLatin1String("sourcepaint")).toString();
      if (source.isEmpty())
        p.SourcePaint = TSourcePaintChoice::Automatic;
      else if (!SourcePaintFromName(source, p.SourcePaint))
        return false;
      // ReadColor consumed just the color child; this goes on to the end of paint, so the loop's
      // next start element is a sibling and not something inside it.
      x.skipCurrentElement();
      paint = true;
    } else if (x.name() == QLatin1String("brush")) {
      if (!ReadInt(a, "size", kMinBrushSize, kMaxBrushSize, p.BrushSize) ||
          !ReadFloat(a, "softness", p.BrushSoftness, kMinBrushSoftness, kMaxBrushSoftness))
        return false;
      x.skipCurrentElement();
    } else if (x.name() == QLatin1String("tint")) {
      if (!ReadFloat(a, "opacity", p.TintOpacity, 0, 1) || !ReadColor(x, p.TintColor)) return false;
      x.skipCurrentElement();
      tint = true;
    } else if (x.name() == QLatin1String("view")) {
      // Scale and step as the zoom tools can leave them (a tiny photo fits at a large scale);
      // the scroll positions are clamped to the photo's range when applied.
      if (!ReadFloat(a, "scale", p.View.ViewScale, kMinProjectViewScale, kMaxProjectViewScale) ||
          !ReadInt(a, "scrollx", 0, INT32_MAX, p.View.ScrollX) ||
          !ReadInt(a, "scrolly", 0, INT32_MAX, p.View.ScrollY) ||
          !ReadFloat(a, "zoomstep", p.View.ZoomStep, 0, kMaxProjectZoomStep))
        return false;
      x.skipCurrentElement();
      view = true;
    } else if (x.name() == QLatin1String("source")) {
      // Only our own entry is read; a size that does not prepare to the layers' drops the source
      // (the picture then finishes at the layers' size) rather than the whole project.
      int width = 0, height = 0, mirrored = 0;
      if (a.value(QLatin1String("entry")) == QLatin1String(kSourceEntry) &&
          ReadInt(a, "width", 1, kMaxPhotoSide, width) &&
          ReadInt(a, "height", 1, kMaxPhotoSide, height) && ReadInt(a, "mirrored", 0, 1, mirrored)) {
        p.Source.Size = QSize(width, height);
        p.Source.Mirrored = mirrored == 1;
        // Needs both the size and the mirroring to be set, and compares with the size
        // DecodeProject took from stack.xml. The bytes themselves are read later.
        if (p.Source.PreparedSize() != QSize(p.Width, p.Height)) p.Source = TPhotoSource();
      }
      x.skipCurrentElement();
    } else if (x.name() == QLatin1String("elements")) {
      while (x.readNextStartElement()) {
        // With 10000 elements stored, the start of another one fails the file before anything is
        // added.
        if (x.name() != QLatin1String("element") || p.Elements.size() >= size_t(kMaxElements))
          return false;
        const QXmlStreamAttributes ea = x.attributes();
        TPlacedElement e;
        if (!ReadInt(ea, "present", 0, 1, e.Present) ||
            !ReadInt(ea, "category", 0, 3, e.Category) ||
            !ReadInt(ea, "opacity", 0, 255, e.Opacity))
          return false;
        // Projects saved before the switch existed have no key: their elements take the light.
        if (ea.hasAttribute(QLatin1String("light")) && !ReadInt(ea, "light", 0, 1, e.PhotoLight))
          return false;
        e.Group = ea.value(QLatin1String("group")).toString();
        e.Picture = ea.value(QLatin1String("picture")).toString();
        e.Text = ea.value(QLatin1String("text")).toString();
        e.Font = ea.value(QLatin1String("font")).toString();
        // Only a name so far. DecodeProject looks it up among the zip's indexed entries, so a name
        // that isn't there ends in an error.
        masks.push_back(ea.value(QLatin1String("mask")).toString());
        if (!ReadColor(x, e.Color)) return false;
        // The color comes first and then a corner for every place in the array; a missing one
        // fails the file. Surplus children are passed over by the skip after the loop.
        for (TCorner& c : e.Corners.c) {
          if (!x.readNextStartElement() || x.name() != QLatin1String("corner")) return false;
          const QXmlStreamAttributes ca = x.attributes();
          if (!ReadFloat(ca, "x", c.x, -kMaxCornerCoordinate, kMaxCornerCoordinate) ||
              !ReadFloat(ca, "y", c.y, -kMaxCornerCoordinate, kMaxCornerCoordinate) ||
              !ReadFloat(ca, "s", c.s, -kMaxCornerCoordinate, kMaxCornerCoordinate) ||
              !ReadFloat(ca, "t", c.t, -kMaxCornerCoordinate, kMaxCornerCoordinate))
            return false;
          x.skipCurrentElement();
        }
        x.skipCurrentElement();
        p.Elements.push_back(std::move(e));
      }
      elements = true;
    } else {
      x.skipCurrentElement();  // written by a later version: ignored
    }
  }
  // The loop ends in the same way at the closing tag and at a syntax error, so a file cut off
  // after all four elements is recognised only by hasError.
  return !x.hasError() && paint && tint && view && elements;
}

// Decodes a PNG of exactly the expected size (or, with expected empty, of any size up to
// kMaxMaskSide and maxPixels) without decoding anything larger: the size is checked from the
// header before anything is allocated, and text or other chunks the picture does not need are
// skipped unread. A layer comes out as Format_RGBA8888, a mask as Format_RGB888.
bool DecodePng(const QByteArray& bytes, QSize expected, QImage& out, QSize& declared,
               qint64 maxPixels = kMaxMaskPixels) {
  // Set even when the function returns false, so that DecodeProject can name the size it found in
  // its message.
  declared = PngDeclaredSize(bytes);
  if (expected.isValid() ? declared != expected
                         : (declared.width() < 1 || declared.height() < 1 ||
                            declared.width() > kMaxMaskSide || declared.height() > kMaxMaskSide ||
                            qint64(declared.width()) * declared.height() > maxPixels))
    return false;
  return DecodePngWhole(bytes, declared,
                        expected.isValid() ? QImage::Format_RGBA8888 : QImage::Format_RGB888, out);
}

}  // namespace

// Without a loaded photo the result is an empty project, which CaptureProject recognises by its
// width of 0.
TProject CaptureProjectWithoutLayers(const TEditSession& session) {
  TProject p;
  if (!session.PhotoLoaded() || !session.PhotoLayer) return p;
  p.Width = session.View.PhotoWidth;
  p.Height = session.View.PhotoHeight;
  // LastElementIndex is inclusive: 2 means the elements 0, 1 and 2. Elements stored after it are
  // not captured, and the size test keeps the index inside the list.
  for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i)
    p.Elements.push_back(session.Elements[size_t(i)]);
  // The textures belong to the session. Clearing the numbers in the copies keeps a project from
  // referring to textures that may have been released by the time it is applied.
  for (TPlacedElement& e : p.Elements) e.Texture = e.GrayTexture = 0;
  // The cast limits the assignment to the settings part of the project, leaving the size and
  // elements set above alone.
  static_cast<TEditSettings&>(p) = session.CaptureSettings();
  p.View = CaptureProjectView(session);
  p.Source = session.Source;
  return p;
}

TProject CaptureProject(const TEditSession& session) {
  TProject p = CaptureProjectWithoutLayers(session);
  if (p.Width == 0) return p;
  const auto layers = session.Layers();
  for (int i = 0; i < kLayerCount; ++i) {
    // Four bytes a pixel, the same as the layer, so rows can be copied unchanged. They go one at a
    // time because only the first Width pixels of a layer row belong to the photo.
    QImage image(p.Width, p.Height, QImage::Format_RGBA8888);
    for (int y = 0; y < p.Height; ++y)
      std::memcpy(image.scanLine(y), layers[size_t(i)]->Pixel(0, y), size_t(p.Width) * 4);
    p.Layers[size_t(i)] = std::move(image);
  }
  if (session.PaintRecordLayer) {
    QImage record(p.Width, p.Height, QImage::Format_RGBA8888);
    for (int y = 0; y < p.Height; ++y)
      std::memcpy(record.scanLine(y), session.PaintRecordLayer->Pixel(0, y), size_t(p.Width) * 4);
    p.PaintRecord = std::move(record);
  }
  return p;
}

// Replaces the session's contents with the project. There is no way back from a failure here, so p
// must be complete, with every layer in RGBA at Width x Height as DecodeProject delivers it. Any
// polygon or pointer action in progress is dropped first, since it refers to the old photo.
void ApplyProject(TEditSession& session, const TProject& p) {
  AbandonPolygon(session.Polygon);
  ClearMask(session.Polygon);
  session.PointerAction = ActionNone;
  if (session.ElementTextures)
    for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i)
      session.ElementTextures->Release(session.Elements[size_t(i)]);
  // Comes after the release loop, which still needs the old elements to find their textures.
  ClearElements(session);
  // Has to precede the layer fills: the colour laid around the photo in the tint layer is read
  // from the session's TintColor, which this call brings up to date.
  session.ApplySettings(p, true);

  // Outside the photo the layers hold what a freshly opened photo leaves there.
  const std::array<uint32_t, kLayerCount> outside = {0xFF000000u, 0, session.TintColor.Color, 0, 0};
  const auto layers = session.Layers();
  for (int i = 0; i < kLayerCount; ++i) {
    TTiledLayer& layer = *layers[size_t(i)];
    layer.Fill(outside[size_t(i)]);
    const QImage& image = p.Layers[size_t(i)];
    for (int y = 0; y < p.Height; ++y)
      std::memcpy(layer.Pixel(0, y), image.constScanLine(y), size_t(p.Width) * 4);
    // Only after the rows are in place, so that the upload carries the fill and the photo's pixels
    // together.
    layer.UploadTiles(false);
  }
  if (session.PaintRecordLayer) {
    // Cleared even when the project has no record; otherwise marks made on the previous photo
    // would stay.
    session.PaintRecordLayer->Fill(0);
    if (!p.PaintRecord.isNull())
      for (int y = 0; y < p.Height; ++y)
        std::memcpy(session.PaintRecordLayer->Pixel(0, y), p.PaintRecord.constScanLine(y), size_t(p.Width) * 4);
  }
  session.PhotoLayer->Width = p.Width;
  session.PhotoLayer->Height = p.Height;
  session.Source = p.Source;

  for (const TPlacedElement& e : p.Elements) {
    TPlacedElement& placed = AppendElement(session);
    placed = e;
    // The assignment took over the whole element, so its texture numbers are reset here for
    // projects that didn't come through CaptureProject or DecodeProject.
    placed.Texture = placed.GrayTexture = 0;
    placed.Tone.reset();  // the pictures' own, given back with their textures
    placed.Light.reset();
  }

  // Sets the view up for the new photo size; the saved view then replaces its scale and position,
  // so the two calls can't change places.
  FitPhoto(session.View, p.Width, p.Height);
  ApplyProjectView(session, p.View);
}

TProjectView CaptureProjectView(const TEditSession& session) {
  // Filled by position, so this order has to match the fields of TProjectView.
  return {session.View.ViewScale, session.View.ScrollX, session.View.ScrollY, session.View.ZoomStep};
}

// Scale and step go in first because the scrolling is rescaled from them, and a saved position
// makes sense only against the new range. The positions are then read back from the bars, which
// may have limited them, so that the view and its bars agree.
void ApplyProjectView(TEditSession& session, const TProjectView& view) {
  session.View.ViewScale = view.ViewScale;
  session.View.ZoomStep = view.ZoomStep;
  RescaleScrolling(session.View);
  session.View.ScrollBarX.SetPosition(view.ScrollX);
  session.View.ScrollBarY.SetPosition(view.ScrollY);
  session.View.ScrollX = session.View.ScrollBarX.Position();
  session.View.ScrollY = session.View.ScrollBarY.Position();
  UpdateCentre(session.View);
}

// Returns the finished zip, or an empty array when there are too many entries or packing fails;
// SaveProjectFile tells the two apart by counting again.
QByteArray EncodeProject(const TProject& p, const QImage& merged,
                         const std::array<QString, kLayerCount>& layerNames) {
  // The PNGs are independent: encode them side by side.
  std::vector<std::future<QByteArray>> layerPngs;
  // Each task captures its own QImage. That shares the pixels instead of copying them and keeps
  // them alive for as long as the task runs.
  for (const QImage& layer : p.Layers)
    layerPngs.push_back(std::async(std::launch::async, [layer] { return EncodePng(layer); }));
  // Without a finished picture the plain photo layer stands in, so mergedimage.png and the
  // thumbnail are always written.
  const QImage picture = merged.isNull()
                             ? p.Layers[0].convertToFormat(QImage::Format_RGB888)
                             : merged;
  auto mergedPng = std::async(std::launch::async, [picture] { return EncodePng(picture); });
  std::future<QByteArray> recordPng;
  if (!p.PaintRecord.isNull())
    recordPng = std::async(std::launch::async, [record = p.PaintRecord] { return EncodePng(record); });
  // The longer side becomes 256 and the other follows: 2048 x 1024 gives 256 x 128. Small pictures
  // are not enlarged.
  const QImage thumb =
      picture.width() > kThumbnailSide || picture.height() > kThumbnailSide
          ? picture.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio,
                           Qt::SmoothTransformation)
          : picture;

  // libzip reads the entries' bytes at close, so they live until then.
  std::vector<std::pair<QString, QByteArray>> entries;
  // Must stay the first entry: DecodeProject and IsProjectFile both look for it at the front of
  // the zip.
  entries.emplace_back(QStringLiteral("mimetype"), QByteArray(kMimeType));
  entries.emplace_back(QStringLiteral("stack.xml"), StackXml(p, layerNames));
  for (size_t i = 0; i < kLayerCount; ++i)
    entries.emplace_back(QLatin1String(kLayerFiles[i]), layerPngs[i].get());
  entries.emplace_back(QStringLiteral("mergedimage.png"), mergedPng.get());
  entries.emplace_back(QStringLiteral("Thumbnails/thumbnail.png"), EncodePng(thumb));
  const std::vector<QString> maskEntries = MaskEntries(p);
  entries.emplace_back(QLatin1String(kOwnEntry), OwnXml(p, maskEntries));
  // The future is valid only if a record was there to encode; calling get on an empty one is
  // undefined.
  if (recordPng.valid()) entries.emplace_back(QLatin1String(kPaintRecordEntry), recordPng.get());
  if (SourceWritten(p)) entries.emplace_back(QLatin1String(kSourceEntry), p.Source.Bytes);
  for (size_t i = 0; i < p.Elements.size(); ++i)
    if (maskEntries[i] == MaskEntry(i))  // each shared mask once, with its first element
      entries.emplace_back(maskEntries[i], EncodePng(p.Elements[i].Mask));
  // More entries than a reader takes would save a project that cannot be opened again.
  if (entries.size() > size_t(kMaxProjectEntries)) return {};

  return ZipEntries(entries);
}

// Packs the entries in the given order into a zip in memory. Their bytes are only referred to
// until zip_close, so the vector must stay unchanged during the call. An empty result means
// failure.
QByteArray ZipEntries(const std::vector<std::pair<QString, QByteArray>>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_error_fini(&err);
  if (!out) return {};
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
  if (!z) {
    zip_source_free(out);
    return {};
  }
  // The archive owns the source and drops it on closing. This extra reference keeps it alive so
  // the finished bytes can be read from it afterwards, and it is why each path from here on ends
  // with zip_source_free.
  zip_source_keep(out);
  bool ok = true;
  for (const auto& [name, bytes] : entries) {
    zip_source_t* s = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const zip_int64_t index =
        s ? zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) : -1;
    // Once added, an entry's source belongs to the archive; after a failed add it is still ours
    // and must be freed.
    if (index < 0) {
      if (s) zip_source_free(s);
      ok = false;
      break;
    }
    // PNGs are compressed already and the mimetype must be stored; only the XML is deflated.
    const bool deflate = name.endsWith(QLatin1String(".xml"));
    zip_set_file_compression(z, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  // A failed close leaves the archive open, so it is discarded in both cases before our own
  // reference goes.
  if (!ok || zip_close(z) != 0) {
    zip_discard(z);
    zip_source_free(out);
    return {};
  }
  QByteArray bytes;
  if (zip_source_open(out) == 0) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(out, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
      bytes.resize(qsizetype(st.size));
      // A short read would give a damaged project, so the bytes are dropped and the caller sees
      // the empty result.
      if (zip_source_read(out, bytes.data(), st.size) != zip_int64_t(st.size)) bytes.clear();
    }
    zip_source_close(out);
  }
  zip_source_free(out);
  return bytes;
}

// Goes from cheap checks to costly ones: size, zip structure, mimetype, descriptions, then
// pictures. Everything is collected in a local project that is moved out at the very end, so on
// any error the caller's project is untouched. Damage to the source photo or the paint record is
// tolerated; a bad layer or mask refuses the file.
TUserError DecodeProject(const QByteArray& bytes, const QString& fileName, TProject& project) {
  if (bytes.size() > kMaxProjectFileBytes)
    return Failure(fileName, "ProjektZaDuzy", {QString::number(kMaxProjectFileBytes >> 20)});
  TZipReader zip(bytes, fileName);
  if (!zip.Open()) return Failure(fileName, "ProjektNieOra");
  if (TUserError e = zip.Index(); !e.Key.isEmpty()) return e;
  QByteArray mime;
  if (zip.First() != QLatin1String("mimetype") || !zip.Stored(zip.First()))
    return Failure(fileName, "ProjektNieOra");
  if (TUserError e = zip.Read(QStringLiteral("mimetype"), 256, mime); !e.Key.isEmpty()) return e;
  // An exact comparison: even a line break after the text makes it a different type.
  if (mime != kMimeType) return Failure(fileName, "ProjektNieOra");

  QByteArray stack;
  if (TUserError e = zip.Read(QStringLiteral("stack.xml"), 1 << 20, stack); !e.Key.isEmpty())
    return e;
  QXmlStreamReader sx(stack);
  if (!sx.readNextStartElement() || sx.name() != QLatin1String("image"))
    return Failure(fileName, "ProjektZlyOpis", {QStringLiteral("stack.xml")});
  // Parsed as 64-bit numbers and checked against kPhotoLimit before they are narrowed to int for
  // the project.
  qint64 w = 0, h = 0;
  bool ok = false;
  w = sx.attributes().value(QLatin1String("w")).toLongLong(&ok);
  if (ok) h = sx.attributes().value(QLatin1String("h")).toLongLong(&ok);
  if (!ok) return Failure(fileName, "ProjektZlyOpis", {QStringLiteral("stack.xml")});
  if (w < 1 || h < 1 || w > kPhotoLimit || h > kPhotoLimit)
    return Failure(fileName, "ProjektRozmiar",
                   {QString::number(w), QString::number(h), QString::number(kPhotoLimit)});
  // Every layer of ours must be in the stack; other layers a program added are ignored.
  int found = 0;
  // A stack element is entered rather than skipped, so that the layers in it come up as the next
  // start elements.
  while (sx.readNextStartElement()) {
    if (sx.name() == QLatin1String("layer")) {
      const QString src = sx.attributes().value(QLatin1String("src")).toString();
      for (const char* f : kLayerFiles)
        if (src == QLatin1String(f)) ++found;
      sx.skipCurrentElement();
    } else if (sx.name() != QLatin1String("stack")) {
      sx.skipCurrentElement();
    }
  }
  if (sx.hasError() || found != kLayerCount)
    return Failure(fileName, "ProjektZlyOpis", {QStringLiteral("stack.xml")});

  // A valid OpenRaster file from another program gets its own message, since nothing in it is
  // broken.
  if (!zip.Has(QLatin1String(kOwnEntry))) return Failure(fileName, "ProjektObcy");
  QByteArray own;
  if (TUserError e = zip.Read(QLatin1String(kOwnEntry), 16 << 20, own); !e.Key.isEmpty()) return e;
  TProject p;
  p.Width = int(w);
  p.Height = int(h);
  std::vector<QString> masks;
  if (!ParseOwnXml(own, p, masks))
    return Failure(fileName, "ProjektZlyOpis", {QLatin1String(kOwnEntry)});

  if (p.Source.Size.isValid() &&
      (!zip.Has(QLatin1String(kSourceEntry)) ||
       !zip.Read(QLatin1String(kSourceEntry), kMaxProjectEntryBytes, p.Source.Bytes).Key.isEmpty() ||
       p.Source.Bytes.isEmpty()))
    p.Source = TPhotoSource();  // the layers still open; the picture finishes at their size

  std::array<QByteArray, kLayerCount> pngs;
  // All entries are read here, one after another, before the decoding threads start: the zip
  // handle and the byte budget are shared and have no locking.
  for (size_t i = 0; i < kLayerCount; ++i)
    if (TUserError e = zip.Read(QLatin1String(kLayerFiles[i]), kMaxProjectEntryBytes, pngs[i]);
        !e.Key.isEmpty())
      return e;
  std::vector<std::future<std::pair<bool, QSize>>> decoded;
  // Each task reads its own PNG and writes its own layer, so they need no lock. They hold
  // references to pngs and p, which must not be moved until every future has finished.
  for (size_t i = 0; i < kLayerCount; ++i)
    decoded.push_back(std::async(std::launch::async, [&pngs, &p, i] {
      QSize declared;
      const bool good = DecodePng(pngs[i], QSize(p.Width, p.Height), p.Layers[i], declared);
      // In place: the same depth, so no second picture is allocated.
      if (good) p.Layers[i].convertTo(QImage::Format_RGBA8888);
      return std::make_pair(good, declared);
    }));
  bool layersOk = true;
  size_t badLayer = 0;
  QSize badSize;
  // Waits for all tasks even after a bad one, and reports the lowest failing index, so the message
  // doesn't depend on which thread ended first.
  for (size_t i = 0; i < kLayerCount; ++i) {
    const auto [good, declared] = decoded[i].get();
    if (!good && layersOk) {
      layersOk = false;
      badLayer = i;
      badSize = declared;
    }
  }
  if (!layersOk)
    return Failure(fileName, "ProjektZlaWarstwa",
                   {QLatin1String(kLayerFiles[badLayer]), QString::number(badSize.width()),
                    QString::number(badSize.height()), QString::number(p.Width),
                    QString::number(p.Height)});
  // A project from before the record, or one whose record is unreadable, opens with all its
  // paint counting as one colour.
  if (zip.Has(QLatin1String(kPaintRecordEntry))) {
    QByteArray png;
    QSize declared;
    if (zip.Read(QLatin1String(kPaintRecordEntry), kMaxProjectEntryBytes, png).Key.isEmpty() &&
        DecodePng(png, QSize(p.Width, p.Height), p.PaintRecord, declared))
      p.PaintRecord.convertTo(QImage::Format_RGBA8888);
    else
      p.PaintRecord = QImage();
  }
  // A mask entry named by several elements is read once and shared by them.
  qint64 maskPixels = 0;
  // Giving the same QImage to several elements keeps its cacheKey common to them, which is how
  // MaskEntries finds the sharing at the next save.
  std::map<QString, QImage> readMasks;
  for (size_t i = 0; i < p.Elements.size(); ++i) {
    if (masks[i].isEmpty()) continue;
    if (const auto known = readMasks.find(masks[i]); known != readMasks.end()) {
      p.Elements[i].Mask = known->second;
      continue;
    }
    QByteArray png;
    if (TUserError e = zip.Read(masks[i], kMaxProjectEntryBytes, png); !e.Key.isEmpty()) return e;
    QSize declared;
    // The pixel limit holds for all different masks together. After masks of 1000 x 1000 and 500 x
    // 400 the next may have at most kMaxMaskPixels - 1200000 pixels. Shared ones are counted once,
    // as they take memory once.
    if (!DecodePng(png, QSize(), p.Elements[i].Mask, declared, kMaxMaskPixels - maskPixels))
      return Failure(fileName, "ProjektZlyOpis", {masks[i]});
    maskPixels += qint64(declared.width()) * declared.height();
    readMasks.emplace(masks[i], p.Elements[i].Mask);
  }
  project = std::move(p);
  return {};
}

TUserError ReadProjectFile(const QString& fileName, TProject& project) {
  // Only regular files: opening a FIFO or a device could block the interface.
  QFile file(fileName);
  if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
    return Failure(fileName, "ZdjecieNieOtwiera");
  if (file.size() > kMaxProjectFileBytes)
    return Failure(fileName, "ProjektZaDuzy", {QString::number(kMaxProjectFileBytes >> 20)});
  // One byte over the limit, so a file that grew after the size check is still seen as too large
  // by DecodeProject instead of being cut off silently.
  const QByteArray bytes = file.read(kMaxProjectFileBytes + 1);
  return DecodeProject(bytes, fileName, project);
}

TUserError SaveProjectFile(const QString& fileName, const TProject& project, const QImage& merged,
                           const std::array<QString, kLayerCount>& layerNames) {
  const QByteArray bytes = EncodeProject(project, merged, layerNames);
  // An empty result alone doesn't tell the cause, so the entries are counted again. The fixed part
  // is 7 + 5 = 12 and includes the record and the source photo even when absent, so the number
  // given to the user is one that fits in every case.
  if (bytes.isEmpty() && MaskEntryCount(project) + kFixedProjectEntries > kMaxProjectEntries)
    return {QStringLiteral("ProjektZapisNieudany"), {QFileInfo(fileName).fileName()},
            QStringLiteral("PowodZaDuzoNapisow"), {QString::number(kMaxProjectEntries - kFixedProjectEntries)}};
  const TSaveFailure failure = SaveFileBytes(bytes, fileName);
  if (failure == TSaveFailure::None) return {};
  return {QStringLiteral("ProjektZapisNieudany"), {QFileInfo(fileName).fileName()},
          QLatin1String(SaveFailureKey(failure)), {}};
}

// A quick look at the first bytes, without opening the zip or checking the rest. True only means
// that the file starts like an OpenRaster file; DecodeProject may still refuse it.
bool IsProjectFile(const QString& fileName) {
  QFile file(fileName);
  if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) return false;
  // A zip's first local header: signature, then the name at 30 and the data after the extra field.
  const QByteArray head = file.read(30 + 8 + 64 + 16);
  if (head.size() < 30 || !head.startsWith("PK\x03\x04")) return false;
  // Zip numbers are little-endian: the bytes 8 and 0 give 8. The size check above makes sure that
  // the offsets up to 29 exist.
  const auto u16 = [&](int at) { return int(uint8_t(head[at])) | int(uint8_t(head[at + 1])) << 8; };
  const int nameLength = u16(26), extraLength = u16(28);
  if (head.mid(30, nameLength) != "mimetype") return false;
  // With the eight-letter name and no extra field the data starts at 30 + 8 = 38. The text is
  // compared as it lies in the file, so it matches only when the entry is stored uncompressed.
  file.seek(30 + nameLength + extraLength);
  return file.read(16) == kMimeType;
}
