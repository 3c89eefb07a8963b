// The project file headless: a saved project reopens bit for bit, reads as a plain OpenRaster
// file, and broken or hostile files are refused before anything in the editor changes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <memory>
#include <random>
#include <vector>

#include "PngChunks.h"
#include "TexturedPhoto.h"
#include "Elements.h"
#include "ProjectFile.h"
#include "ToolPanel.h"
#include "EditSession.h"

namespace {

using TEntries = std::vector<std::pair<QString, QByteArray>>;

// Stands in for the window so that SaveProjectAs, OpenProjectFile and RunToolSlot run without one.
// It owns the session, answers every question itself and records the errors and file choices for
// the test to inspect.
class TProjectEnv : public TEditorEnv {
 public:
  TEditSession& Session() override { return session; }
  void ReleaseButtons(bool) override {}
  void OpenPicker(TPicker) override {}
  // Every question is answered yes, so an open or save is not stopped by a confirmation.
  bool Ask(const QString&) override { return true; }
  // Hands back whatever the test put in file, which is empty until then, and records the kind of
  // choice asked for.
  QString ChooseFile(TFileChoice choice) override {
    choices.push_back(choice);
    return file;
  }
  void ReportError(const TUserError& error) override { errors.push_back(error); }
  void FinishPicture(TFinish) override {}
  // The key stays visible in the result, so a test can tell which key a layer name in stack.xml
  // was made from without depending on a translation.
  QString Text(const QString& key) override { return QStringLiteral("name of ") + key; }

  std::vector<TFileChoice> choices;
  std::vector<TUserError> errors;
  QString file;
  TEditSession session;
};

// A zip of the entries in order; store keeps every entry uncompressed but deflated.
QByteArray MakeZip(const TEntries& entries, bool store = true, const QString& deflated = {}) {
  // The archive is built in a growing memory buffer that starts empty, so no temporary file is
  // needed.
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, nullptr);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
  // The archive takes over the source and zip_close drops its reference. This extra one keeps the
  // buffer alive so that the finished bytes can be read back below.
  zip_source_keep(out);
  for (const auto& [name, bytes] : entries) {
    // The final 0 means libzip neither copies nor frees the bytes. It reads them at zip_close, so
    // the entries must outlive that call, as the caller's list does.
    zip_source_t* s = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const zip_int64_t i = zip_file_add(z, name.toUtf8().constData(), s, 0);
    // With store true, only the entry named by deflated is compressed. With store false every
    // entry is, the mimetype included, which is how the "mimetype compressed" case is made.
    zip_set_file_compression(z, zip_uint64_t(i),
                             store && name != deflated ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  // The archive is actually written here. Until this call the entries are just registered, and the
  // output buffer has nothing to read.
  EXPECT_EQ(zip_close(z), 0);
  zip_source_open(out);
  zip_stat_t st;
  zip_source_stat(out, &st);
  QByteArray bytes(qsizetype(st.size), 0);
  zip_source_read(out, bytes.data(), st.size);
  zip_source_close(out);
  // Gives back the reference taken by zip_source_keep, which frees the buffer. The result was
  // copied into bytes before this.
  zip_source_free(out);
  return bytes;
}

// Every entry of a zip, in order, with its compression method.
TEntries ReadZip(const QByteArray& bytes, std::vector<int>* methods = nullptr) {
  TEntries entries;
  // The source borrows the caller's bytes without copying, so they must stay alive until
  // zip_discard.
  zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, nullptr);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, nullptr);
  // Bytes that are no zip give an empty list, so callers that need entries check for them.
  if (!z) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, zip_uint64_t(i), 0, &st);
    // The buffer takes the uncompressed size from the archive's directory, and the read is
    // expected to fill it completely in one call.
    QByteArray data(qsizetype(st.size), 0);
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
    EXPECT_EQ(zip_fread(f, data.data(), st.size), zip_int64_t(st.size));
    zip_fclose(f);
    // The name belongs to the archive, so it is copied into a QString before the archive is
    // discarded.
    entries.emplace_back(QString::fromUtf8(st.name), data);
    if (methods) methods->push_back(st.comp_method);
  }
  // Closes without writing anything back, and releases the source along with the archive.
  zip_discard(z);
  return entries;
}

// Encodes in memory through a QBuffer that writes straight into bytes, so a test can put any
// picture into a zip entry.
QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return bytes;
}

// A fingerprint of the whole editing state a failed open must leave alone.
QByteArray StateDigest(const TEditSession& session) {
  // Hashing gives one short value to compare after each refused file, instead of keeping a second
  // copy of five layers.
  QCryptographicHash h(QCryptographicHash::Sha1);
  for (auto* layer : {&session.PhotoLayer, &session.SelectionLayer, &session.TintLayer, &session.PaintAreaLayer, &session.PaintLayer})
    h.addData(QByteArrayView(reinterpret_cast<const char*>((*layer)->Pixels),
                             qsizetype(512) * TTiledLayer::Stride));  // the photo's rows
  h.addData(QByteArray::number(session.LastElementIndex));
  // An element contributes its corner floats, and the index above covers how many there are. Other
  // fields, such as its text or mask, do not enter the digest.
  for (const TPlacedElement& e : session.Elements)
    h.addData(QByteArrayView(reinterpret_cast<const char*>(&e.Corners), sizeof e.Corners));
  h.addData(QByteArray::number(session.PaintColor.Color) + QByteArray::number(session.TintColor.Color) +
            QByteArray::number(session.TintOpacity) + QByteArray::number(session.View.ViewScale) +
            QByteArray::number(session.View.ScrollX) + QByteArray::number(session.View.PhotoWidth));
  return h.result();
}

// Each test gets a new fixture, so it starts with a new session, five new layers and an empty
// temporary folder. Work fills the session, and the tests then save, alter and reopen it through
// env.
class ProjectFile : public ::testing::Test {
 protected:
  static constexpr int kW = 400, kH = 300;

  void SetUp() override {
    // The layers must exist before Work runs, since it writes through their pixel pointers.
    for (auto* layer : {&session.PhotoLayer, &session.SelectionLayer, &session.TintLayer, &session.PaintAreaLayer, &session.PaintLayer})
      *layer = std::make_unique<TTiledLayer>();
    ASSERT_TRUE(dir.isValid());
    // Names the file without creating it. It comes into being with the first SaveProjectAs of a
    // test.
    path = dir.filePath(QStringLiteral("car.ora"));
  }

  // Work on a photo: every layer filled with noise (including colour under zero alpha, which
  // premultiplying would lose), three elements, colours, opacities and a zoomed, scrolled view.
  void Work(uint32_t seed) {
    // mt19937 gives the same sequence for the same seed everywhere, so a failure can be repeated.
    // Different seeds give different pixels, which lets a test overwrite one piece of work with
    // another.
    std::mt19937 rng(seed);
    for (auto* layer : {&session.PhotoLayer, &session.SelectionLayer, &session.TintLayer, &session.PaintAreaLayer, &session.PaintLayer})
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          uint8_t* p = (*layer)->Pixel(x, y);
          const uint32_t r = rng();
          p[0] = uint8_t(r), p[1] = uint8_t(r >> 8), p[2] = uint8_t(r >> 16);
          // A top byte divisible by 3 becomes zero alpha: 6 gives 0, while 7 stays 7. About a
          // third of the pixels are therefore fully transparent yet still carry colour bytes that
          // have to survive.
          p[3] = (r >> 24) % 3 == 0 ? 0 : uint8_t(r >> 24);
        }
    FitPhoto(session.View, kW, kH);
    session.View.ViewScale = 3.0f;
    RescaleScrolling(session.View);
    session.View.ScrollBarX.SetPosition(123);
    session.View.ScrollBarY.SetPosition(45);
    session.View.ZoomStep = 1.75f;
    UpdateCentre(session.View);

    // The fields of a colour hold different numbers, so a writer or reader that swapped two of
    // them, such as the two square markers, would be caught.
    session.PaintColor = {0x123456, {1, 2, 3}, 77, 40, 50};
    session.TintColor = {0x0A0B0C, {200, 201, 202}, 12, 13, 14};
    // A float may need up to nine significant digits to survive as text. Written with six,
    // 0.3333333 would become 0.333333 and read back as a different float.
    session.PaintOpacity = 0.3333333f;
    session.TintOpacity = 0.61f;
    session.Polygon.PaintLimitedToArea = true;
    session.ShadingModel = TShadingModel::Natural;
    session.BrushSize = 23;
    session.BrushSoftness = 0.4347826f;

    // Each reference is filled before the next AppendElement call, so nothing here depends on it
    // staying valid once the list grows.
    TPlacedElement& rim = AppendElement(session);
    rim = {1, 7, 7, 200, 0, {0xFF00FF, {9, 8, 7}, 1, 2, 3},
           {{{0.1f, 0.2f, 0.0f, 1.0f}, {100.7f, 0.2f, 1, 1}, {100.7f, 80.3f, 1, 0}, {0.1f, 80.3f, 0, 0}}},
           QStringLiteral("felgi"), QStringLiteral("sport5"), {}, {}, {}, true, {}, {}};
    TPlacedElement& sticker = AppendElement(session);
    // The corners include a negative number and one as small as 1e-7, which text may write with an
    // exponent, and the picture name has letters outside ASCII. This is also the one element with
    // PhotoLight off.
    sticker = {1, 8, 9, 55, 1, {0x00FF00, {1, 1, 1}, 4, 5, 6},
               {{{-3.14159274f, 1e-7f, 0.25f, 0.75f}, {5, 6, 0.75f, 0.75f}, {7, 8, 0.75f, 0.25f}, {9, 10, 0.25f, 0.25f}}},
               QStringLiteral("naklejki"), QStringLiteral("płomień"), {}, {}, {}, false, {}, {}};
    // The three channels follow different patterns, so swapped channels or axes would show. The
    // largest values are 252, 248 and 189, so each fits its byte without wrapping.
    QImage mask(64, 32, QImage::Format_RGB888);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) mask.setPixel(x, y, qRgb(x * 4, y * 8, (x ^ y) * 3));
    TPlacedElement& text = AppendElement(session);
    // The text holds an ampersand, angle brackets and quotes, which XML has to escape, besides
    // Polish letters. Group and picture are empty here, while the two elements above leave text
    // and font empty.
    text = {1, 9, 9, 255, 3, {0xFFFFFF, {0, 0, 0}, 0, 0, 0},
            {{{1, 2, 1, 0}, {3, 4, 0, 0}, {5, 6, 0, 1}, {7, 8, 1, 1}}},
            {}, {}, QStringLiteral("Żółw & <Śmig> \"1\""), QStringLiteral("Bebas Neue"), mask, true, {}, {}};
  }

  // Deletes itself with everything in it when the fixture goes, so files do not carry over from
  // one test to the next.
  QTemporaryDir dir;
  QString path;
  TProjectEnv env;
  // An alias for the session inside env. What a test edits here is therefore what the save and
  // open functions work on, and env must be declared first.
  TEditSession& session = env.session;
};

TEST_F(ProjectFile, ReopensEveryLayerElementColourAndTheViewExactly) {
  Work(1);
  // Taken before the second Work call, this holds the pixels that the reopened layers are compared
  // with.
  const TProject saved = CaptureProject(session);
  const TViewState savedView = session.View;
  // Copies, because the session's own elements are cleared and replaced before the comparison.
  const std::vector<TPlacedElement> savedElements(session.Elements.begin(), session.Elements.begin() + 3);
  ASSERT_TRUE(SaveProjectAs(env, path));

  // Different work in between: the open replaces all of it.
  Work(2);
  ClearElements(session);
  // One element of another category takes the place of the three. The open has to remove it rather
  // than add to it for the last index to come out as 2.
  AppendElement(session).Category = 2;
  session.PaintColor = {};
  session.Polygon.PaintLimitedToArea = false;
  session.ShadingModel = TShadingModel::Shift;
  session.BrushSize = 64;
  session.BrushSoftness = 1.0f;
  ZoomOneToOne(session.View);

  ASSERT_TRUE(OpenProjectFile(env, path));
  EXPECT_TRUE(env.errors.empty());
  const auto layers = std::array{session.PhotoLayer.get(), session.SelectionLayer.get(), session.TintLayer.get(),
                                 session.PaintAreaLayer.get(), session.PaintLayer.get()};
  // Rows are compared one at a time, 400 pixels of 4 bytes or 1600 bytes each, because a layer and
  // an image need not have the same row length in memory. The array lists the layers in the order
  // of saved.Layers.
  for (size_t i = 0; i < layers.size(); ++i)
    for (int y = 0; y < kH; ++y)
      ASSERT_EQ(std::memcmp(layers[i]->Pixel(0, y), saved.Layers[i].constScanLine(y), kW * 4), 0)
          << "layer " << i << " row " << y;

  ASSERT_EQ(session.LastElementIndex, 2);
  for (int i = 0; i < 3; ++i) {
    const TPlacedElement &a = savedElements[size_t(i)], &b = session.Elements[size_t(i)];
    SCOPED_TRACE(i);
    EXPECT_EQ(b.Present, a.Present);
    EXPECT_EQ(b.Opacity, a.Opacity);
    EXPECT_EQ(b.Category, a.Category);
    EXPECT_EQ(b.Color.Color, a.Color.Color);
    EXPECT_EQ(std::memcmp(b.Color.Hue, a.Color.Hue, 3), 0);
    EXPECT_EQ(b.Color.HueMarkerTop, a.Color.HueMarkerTop);
    EXPECT_EQ(b.Color.SquareMarkerLeft, a.Color.SquareMarkerLeft);
    EXPECT_EQ(b.Color.SquareMarkerTop, a.Color.SquareMarkerTop);
    EXPECT_EQ(std::memcmp(&b.Corners, &a.Corners, sizeof a.Corners), 0);  // floats bit for bit
    EXPECT_EQ(b.Group, a.Group);
    EXPECT_EQ(b.Picture, a.Picture);
    EXPECT_EQ(b.Text, a.Text);
    EXPECT_EQ(b.Font, a.Font);
    // The reader may hold the mask in another pixel format, so it is converted to the saved one
    // before the pixels are compared.
    EXPECT_EQ(b.Mask.convertToFormat(QImage::Format_RGB888), a.Mask);
    EXPECT_EQ(b.PhotoLight, a.PhotoLight);
    EXPECT_EQ(b.Texture, 0u);  // made again by the window
  }
  // Spelled out because on is the value used when the switch is absent. A reader that ignored the
  // attribute would pass for the other two elements.
  EXPECT_FALSE(session.Elements[1].PhotoLight);
  EXPECT_EQ(session.PaintColor.Color, 0x123456u);
  EXPECT_EQ(session.PaintColor.HueMarkerTop, 77);
  EXPECT_EQ(session.TintColor.Color, 0x0A0B0Cu);
  EXPECT_EQ(session.TintColor.Hue[2], 202);
  EXPECT_EQ(session.PaintOpacity, 0.3333333f);
  EXPECT_EQ(session.TintOpacity, 0.61f);
  EXPECT_TRUE(session.Polygon.PaintLimitedToArea);
  EXPECT_EQ(session.ShadingModel, TShadingModel::Natural);
  EXPECT_EQ(session.BrushSize, 23);
  EXPECT_EQ(session.BrushSoftness, 0.4347826f);
  EXPECT_EQ(session.View.PhotoWidth, kW);
  EXPECT_EQ(session.View.PhotoHeight, kH);
  EXPECT_EQ(session.View.ViewScale, savedView.ViewScale);
  EXPECT_EQ(session.View.FitScale, savedView.FitScale);
  EXPECT_EQ(session.View.ScrollX, savedView.ScrollX);
  EXPECT_EQ(session.View.ScrollY, savedView.ScrollY);
  EXPECT_EQ(session.View.ScrollRangeX, savedView.ScrollRangeX);
  EXPECT_EQ(session.View.CentreX, savedView.CentreX);
  EXPECT_EQ(session.View.ZoomStep, savedView.ZoomStep);
}

// Projects saved before elements could take the photo's light have no switch: their elements
// open with it on, as new ones are.
TEST_F(ProjectFile, AnOlderProjectOpensWithThePhotoLightOnAndTheOldPaintMeasured) {
  Work(3);
  // Silver stays in the session through the open below. The Automatic expected at the end can then
  // come from the reader alone and not from a value left in place.
  session.SourcePaint = TSourcePaintChoice::Silver;
  ASSERT_TRUE(SaveProjectAs(env, path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  TEntries entries = ReadZip(f.readAll());
  f.close();
  for (auto& [name, data] : entries)
    if (name == "carstyler/project.xml") {
      QString text = QString::fromUtf8(data);
      // Counting first makes the test fail if the attribute is ever written differently. Otherwise
      // the removal would match nothing and the test would open a current file. The three matches
      // are the three elements.
      ASSERT_EQ(text.count(QRegularExpression(QStringLiteral(" light=\"[01]\""))), 3);
      text.remove(QRegularExpression(QStringLiteral(" light=\"[01]\"")));
      ASSERT_EQ(text.count(QStringLiteral(" sourcepaint=\"silver\"")), 1);
      text.remove(QStringLiteral(" sourcepaint=\"silver\""));
      data = text.toUtf8();
    }
  const QString older = dir.filePath(QStringLiteral("older.ora"));
  QFile out(older);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // MakeZip keeps the order and stores every entry, so the mimetype is still first and
  // uncompressed and the file differs from a current one just in the removed attributes.
  out.write(MakeZip(entries));
  out.close();
  ASSERT_TRUE(OpenProjectFile(env, older));
  ASSERT_EQ(session.LastElementIndex, 2);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(session.Elements[size_t(i)].PhotoLight) << i;
  EXPECT_EQ(session.SourcePaint, TSourcePaintChoice::Automatic);
}

TEST_F(ProjectFile, ReadsAsAPlainOpenRasterFile) {
  Work(3);
  ASSERT_TRUE(SaveProjectAs(env, path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The mimetype is the first entry, stored, with no extra field: its text sits at byte 38.
  EXPECT_EQ(bytes.mid(30, 8), "mimetype");
  // A zip entry starts with a 30-byte header followed by its name. The 8 letters of mimetype end
  // at byte 38, where the 16 bytes of content begin. An extra field would push them further along.
  EXPECT_EQ(bytes.mid(38, 16), "image/openraster");
  std::vector<int> methods;
  const TEntries entries = ReadZip(bytes, &methods);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].first, "mimetype");
  EXPECT_EQ(methods[0], ZIP_CM_STORE);
  // A missing entry is recorded as a failure and returned as empty bytes, so the test goes on and
  // reports the other entries as well.
  auto entry = [&](const QString& name) {
    for (const auto& [n, data] : entries)
      if (n == name) return data;
    ADD_FAILURE() << "no entry " << name.toStdString();
    return QByteArray();
  };

  QXmlStreamReader x(entry(QStringLiteral("stack.xml")));
  ASSERT_TRUE(x.readNextStartElement());
  EXPECT_EQ(x.name(), QLatin1String("image"));
  EXPECT_EQ(x.attributes().value("w").toInt(), kW);
  EXPECT_EQ(x.attributes().value("h").toInt(), kH);
  QStringList names, visible;
  while (x.readNextStartElement()) {
    // An element that is not a layer is entered rather than skipped. That is how the loop gets
    // from the image element through the stack element to the layers inside it.
    if (x.name() != QLatin1String("layer")) continue;
    const QXmlStreamAttributes a = x.attributes();
    names << a.value("name").toString();
    if (a.value("visibility") == QLatin1String("visible")) visible << a.value("src").toString();
    QBuffer png;
    png.setData(entry(a.value("src").toString()));
    QImageReader reader(&png, "png");
    EXPECT_EQ(reader.size(), QSize(kW, kH)) << a.value("src").toString().toStdString();
    EXPECT_FALSE(reader.read().isNull());
    // Moves past the end of this layer. Without it the next readNextStartElement would meet that
    // end, return false and finish the loop after one layer.
    x.skipCurrentElement();
  }
  EXPECT_FALSE(x.hasError());
  // OpenRaster lists the topmost layer first, so paint leads and the photo comes last. The prefix
  // shows that the names came through env.Text.
  EXPECT_EQ(names, (QStringList{"name of WarstwaMalowanie", "name of WarstwaObszarMalowania",
                                "name of WarstwaPrzyciemnienie", "name of WarstwaZaznaczenie",
                                "name of WarstwaZdjecie"}));
  // The masks stay hidden so another program shows photo, tint and paint.
  EXPECT_EQ(visible, (QStringList{"data/paint.png", "data/tint.png", "data/photo.png"}));
  for (const char* picture : {"mergedimage.png", "Thumbnails/thumbnail.png"}) {
    QBuffer png;
    png.setData(entry(QLatin1String(picture)));
    EXPECT_FALSE(QImageReader(&png, "png").read().isNull()) << picture;
  }
  EXPECT_TRUE(IsProjectFile(path));
}

TEST_F(ProjectFile, BrokenAndHostileFilesAreRefusedWithTheWorkUntouched) {
  Work(4);
  ASSERT_TRUE(SaveProjectAs(env, path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The good file is kept in memory, and the bad ones below are mostly made from it by one change
  // each, so that change is what gets them refused.
  const QByteArray good = f.readAll();
  const TEntries entries = ReadZip(good);
  // Replaces an entry where it stands, or appends it if the name is new. Keeping the order
  // matters, since a mimetype that moved from first place could be refused for that instead of the
  // intended reason.
  auto with = [&](const QString& name, const QByteArray& data) {
    TEntries e = entries;
    bool replaced = false;
    for (auto& [n, d] : e)
      if (n == name) d = data, replaced = true;
    if (!replaced) e.emplace_back(name, data);
    return MakeZip(e);
  };
  auto without = [&](const QString& name) {
    TEntries e;
    for (const auto& entry : entries)
      if (entry.first != name) e.push_back(entry);
    return MakeZip(e);
  };
  QByteArray stack;
  for (const auto& [n, d] : entries)
    if (n == "stack.xml") stack = d;
  QByteArray absurd = stack;
  // Width alone grows from 400 to 100000, so the description is still well-formed XML and has to
  // be refused for its size.
  absurd.replace(QByteArray("w=\"400\""), QByteArray("w=\"100000\""));
  // A layer that inflates past the bound on one entry.
  TEntries bomb = entries;
  // 80 << 20 is 83,886,080 zero bytes, which deflate to a tiny fraction of that. The bomb case
  // compresses this entry alone.
  for (auto& [n, d] : bomb)
    if (n == "data/photo.png") d = QByteArray(80 << 20, 0);

  // A mask that would take a quarter of a gigabyte, in a few kilobytes of PNG.
  QImage hugeMask(8192, 8192, QImage::Format_Mono);
  hugeMask.fill(0);
  // Numbers the editor can never produce, each in one attribute of its own data.
  QByteArray own;
  for (const auto& [n, d] : entries)
    if (n == "carstyler/project.xml") own = d;
  // Replaces every match of the pattern in the project's own XML. The check that the text changed
  // keeps a case from testing an unaltered file when an attribute is renamed.
  auto ownWith = [&](const char* pattern, const QString& value) {
    QString text = QString::fromUtf8(own);
    text.replace(QRegularExpression(QLatin1String(pattern)), value);
    EXPECT_NE(text.toUtf8(), own) << pattern;
    return with(QStringLiteral("carstyler/project.xml"), text.toUtf8());
  };
  // A layer whose header declares 60000 x 60000 pixels, with a few bytes of data.
  QByteArray hugeLayer = Png(QImage(400, 300, QImage::Format_ARGB32));
  // A PNG has an 8-byte signature, then a 4-byte length and the 4 letters IHDR, so width and
  // height start at byte 16, high byte first. 0xEA60 is 60000. The length 8 is passed because the
  // bytes contain zeros, which would end a plain C string.
  hugeLayer.replace(16, 8, QByteArray("\x00\x00\xEA\x60\x00\x00\xEA\x60", 8));

  // One bad file: what names it in a failure message, bytes is the whole file, and detail is the
  // key of the reason expected for the refusal.
  struct Case {
    const char* what;
    QByteArray bytes;
    const char* detail;
  };
  // The number cases use values that still parse, such as 3e38, which fits a float, or 2147483647,
  // the largest 32-bit int. Reading them succeeds, so it takes a range check to turn them down.
  const Case cases[] = {
      {"truncated", good.left(good.size() / 2), "ProjektNieOra"},
      {"not a zip", QByteArray("just some text, not a zip at all"), "ProjektNieOra"},
      {"a zip of something else", MakeZip({{"readme.txt", "hello"}}), "ProjektNieOra"},
      {"wrong mimetype", with("mimetype", "image/png"), "ProjektNieOra"},
      {"mimetype compressed", MakeZip(entries, false), "ProjektNieOra"},
      {"no stack.xml", without("stack.xml"), "ProjektBrakWpisu"},
      {"malformed stack.xml", with("stack.xml", "<image w=\"300\" h=\"2"), "ProjektZlyOpis"},
      {"absurd size", with("stack.xml", absurd), "ProjektRozmiar"},
      {"no editor data", without("carstyler/project.xml"), "ProjektObcy"},
      {"malformed editor data", with("carstyler/project.xml", "<carstyler-project version=\"1\"><paint"),
       "ProjektZlyOpis"},
      {"layer of the wrong size", with("data/tint.png", Png(QImage(399, 300, QImage::Format_ARGB32))),
       "ProjektZlaWarstwa"},
      {"layer not a picture", with("data/paint.png", "garbage"), "ProjektZlaWarstwa"},
      {"missing layer", without("data/selection.png"), "ProjektBrakWpisu"},
      {"parent path", with("../outside.png", "x"), "ProjektSciezka"},
      {"absolute path", with("/etc/passwd", "x"), "ProjektSciezka"},
      {"bomb", MakeZip(bomb, true, "data/photo.png"), "ProjektZaDuzyWpis"},
      {"absurd mask", with("carstyler/mask2.png", Png(hugeMask)), "ProjektZlyOpis"},
      {"layer declaring a huge size", with("data/paint.png", hugeLayer), "ProjektZlaWarstwa"},
      {"huge view scale", ownWith("scale=\"[^\"]*\"", "scale=\"3e38\""), "ProjektZlyOpis"},
      {"zero view scale", ownWith("scale=\"[^\"]*\"", "scale=\"0\""), "ProjektZlyOpis"},
      {"hue marker past the bar", ownWith("huetop=\"[^\"]*\"", "huetop=\"2147483647\""),
       "ProjektZlyOpis"},
      {"square marker before the square",
       ownWith("squareleft=\"[^\"]*\"", "squareleft=\"-2147483648\""), "ProjektZlyOpis"},
      {"opacity above one", ownWith("<tint opacity=\"[^\"]*\"", "<tint opacity=\"7\""),
       "ProjektZlyOpis"},
      {"brush past the slider", ownWith("size=\"[^\"]*\"", "size=\"100000\""), "ProjektZlyOpis"},
      {"unknown paint model", ownWith("model=\"[^\"]*\"", "model=\"oil\""), "ProjektZlyOpis"},
      {"unknown old paint", ownWith("sourcepaint=\"[^\"]*\"", "sourcepaint=\"plaid\""), "ProjektZlyOpis"},
      {"light switch neither on nor off", ownWith("light=\"[^\"]*\"", "light=\"2\""),
       "ProjektZlyOpis"},
      {"corner far away", ownWith("<corner x=\"[^\"]*\"", "<corner x=\"1e30\""),
       "ProjektZlyOpis"},
  };
  // The comparison starts from what the first open left, and each refusal must leave that.
  const QByteArray before = StateDigest(session);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString bad = dir.filePath(QStringLiteral("bad.ora"));
    QFile out(bad);
    // The same file name serves every case, so it is truncated first. Otherwise the tail of a
    // longer case would remain after a shorter one.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(c.bytes);
    out.close();
    // Cleared for each case, so that a size of 1 below means this refusal was reported exactly
    // once.
    env.errors.clear();
    EXPECT_FALSE(OpenProjectFile(env, bad));
    ASSERT_EQ(env.errors.size(), 1u);
    EXPECT_EQ(env.errors[0].Key.toStdString(), "ProjektBlad");
    // The general key is the same for every case. The detail key shows that the file was refused
    // for the intended reason and not for some other fault met earlier.
    EXPECT_EQ(env.errors[0].DetailKey.toStdString(), c.detail);
    EXPECT_EQ(StateDigest(session), before);
  }

  // A named pipe is refused at once instead of waiting for a writer.
  const QString pipe = dir.filePath(QStringLiteral("pipe.ora"));
  // Opening a pipe for reading normally blocks until something opens it for writing. Nothing does
  // here, so a reader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  EXPECT_FALSE(IsProjectFile(pipe));
  env.errors.clear();
  EXPECT_FALSE(OpenProjectFile(env, pipe));
  EXPECT_EQ(env.errors.size(), 1u);
  EXPECT_EQ(StateDigest(session), before);
}

// Many inscriptions sharing one mask (as a project of copies holds them) open, and save back into
// a file that opens again: the mask is written once, not once per element.
TEST_F(ProjectFile, SharedMasksAreWrittenOnceSoWhatOpensSavesAndReopens) {
  Work(3);
  // Element 2 is the inscription, the one element Work gives a mask. Copies of a QImage share
  // their pixels until one is changed, so the 5000 elements below hold one mask between them.
  const QImage mask = session.Elements[2].Mask;
  for (int i = 0; i < 5000; ++i) {
    TPlacedElement& copy = AppendElement(session);
    copy = session.Elements[2];
    copy.Mask = mask;
  }
  ASSERT_TRUE(SaveProjectAs(env, path));
  // The first round opens a file saved from the copies made above, the second a file saved from
  // what the first round opened. Sharing lost while reading would show in the second save.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    env.errors.clear();
    ASSERT_TRUE(OpenProjectFile(env, path));
    ASSERT_TRUE(env.errors.empty());
    // Three elements from Work and 5000 copies make 5003, so the last index is 5002.
    ASSERT_EQ(session.LastElementIndex, 5002);
    // Two QImages have the same cacheKey when they share the same pixel data. Equal pixels decoded
    // twice would have different keys.
    EXPECT_EQ(session.Elements[5002].Mask.cacheKey(), session.Elements[2].Mask.cacheKey()) << "read once, shared";
    ASSERT_TRUE(SaveProjectAs(env, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadZip(f.readAll()).size(), 12u) << "eleven fixed entries (the paint record among them) and the one mask";
  }

  // Distinct masks beyond what a reader takes: the save is refused with its reason, the old
  // file stays.
  for (int i = 0; i < 4100; ++i) {
    TPlacedElement& e = AppendElement(session);
    e = session.Elements[2];
    // A new image for each element, filled with its own value, so these masks cannot be written as
    // one. At 2 x 2 pixels their number is what counts, not their size.
    e.Mask = QImage(2, 2, QImage::Format_RGB888);
    e.Mask.fill(i);
  }
  env.errors.clear();
  EXPECT_FALSE(SaveProjectAs(env, path));
  ASSERT_EQ(env.errors.size(), 1u);
  EXPECT_EQ(env.errors[0].DetailKey, "PowodZaDuzoNapisow");
  TProject reopened;
  // Reads the file into a separate project without going through the session. An empty key means
  // no error, so the earlier save is still complete after the refused one.
  EXPECT_TRUE(ReadProjectFile(path, reopened).Key.isEmpty());
}

// Layer and mask PNGs stuffed with compressed text (200 chunks, a megabyte each once inflated)
// open with their pixels: the text is skipped, not inflated.
TEST_F(ProjectFile, TextChunksInLayerAndMaskPngsAreSkipped) {
  Work(6);
  const TProject saved = CaptureProject(session);
  ASSERT_TRUE(SaveProjectAs(env, path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  TEntries entries = ReadZip(f.readAll());
  int stuffed = 0;
  // Changes the five layers and the masks. The merged picture, the thumbnail and the XML entries
  // go back into the zip as they were.
  for (auto& [name, data] : entries)
    if (name.startsWith("data/") || name.startsWith("carstyler/mask")) {
      data = png_chunks::WithTextChunks(data, 30, 1 << 20);
      ++stuffed;
    }
  // Makes sure the name prefixes still match something. If the entries were renamed, nothing would
  // be stuffed and the rest would pass without testing anything.
  ASSERT_GE(stuffed, 6);  // five layers and the inscription's mask
  const QString stuffedPath = dir.filePath(QStringLiteral("text.ora"));
  QFile out(stuffedPath);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(MakeZip(entries));
  out.close();

  // Other pixels and no elements, so whatever matches the saved project below must have come from
  // the stuffed file.
  Work(7);
  ClearElements(session);
  ASSERT_TRUE(OpenProjectFile(env, stuffedPath));
  EXPECT_TRUE(env.errors.empty());
  const auto layers = std::array{session.PhotoLayer.get(), session.SelectionLayer.get(), session.TintLayer.get(),
                                 session.PaintAreaLayer.get(), session.PaintLayer.get()};
  for (size_t i = 0; i < layers.size(); ++i)
    for (int y = 0; y < kH; ++y)
      ASSERT_EQ(std::memcmp(layers[i]->Pixel(0, y), saved.Layers[i].constScanLine(y), kW * 4), 0)
          << "layer " << i << " row " << y;
  ASSERT_EQ(session.LastElementIndex, 2);
  EXPECT_EQ(session.Elements[2].Mask.convertToFormat(QImage::Format_RGB888), saved.Elements[2].Mask);
}

TEST_F(ProjectFile, AFailedSaveKeepsTheOldFileAndThePhotoDialogOpensProjects) {
  Work(5);
  ASSERT_TRUE(SaveProjectAs(env, path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray old = f.readAll();
  // Closed before the failing save and opened again by name afterwards, so the second read sees
  // whatever file then stands at that path.
  f.close();
  // A folder of that name is in the way: the save fails and says why.
  EXPECT_FALSE(SaveProjectAs(env, dir.path()));
  ASSERT_EQ(env.errors.size(), 1u);
  EXPECT_EQ(env.errors[0].Key, "ProjektZapisNieudany");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), old);

  // Chosen in the photo dialog, a project opens as a project.
  ClearElements(session);
  // Drops the error from the failed save, so that the empty list expected below speaks for the
  // open alone.
  env.errors.clear();
  // The photo tool asks for a file through ChooseFile, which answers with this path. With the
  // elements just cleared, a last index of 2 shows that the project was opened.
  env.file = path;
  RunToolSlot(TMode::Photo, 2, true, env);
  EXPECT_TRUE(env.errors.empty());
  EXPECT_EQ(session.LastElementIndex, 2);
  EXPECT_EQ(session.Elements[2].Font, "Bebas Neue");
}

// The photo file rides along with the work: opened, mirrored, saved in the project and reopened,
// it still decodes at its own size to the pixels the layers were prepared from.
TEST_F(ProjectFile, KeepsThePhotoFileForTheFinishedPictureAtItsOwnSize) {
  const QString photo = dir.filePath(QStringLiteral("tall.jpg"));
  // The odd height tests the rounding: halving 3000 x 4001 gives 1500 x 2000, with the last row
  // left over.
  ASSERT_TRUE(textured_photo::Make(3000, 4001).save(photo, "JPEG", 92));
  ASSERT_TRUE(LoadPhoto(session, photo, true).Ok());
  QFile file(photo);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The session keeps the file's own bytes, not a picture encoded again, which would lose quality.
  EXPECT_EQ(session.Source.Bytes, file.readAll());
  EXPECT_EQ(session.Source.Size, QSize(3000, 4001));
  EXPECT_EQ(session.Source.PreparedSize(), QSize(1500, 2000));
  EXPECT_TRUE(session.Source.Mirrored);
  // One mirroring turns the flag off and a second turns it on again, so the project is saved with
  // the photo mirrored as it was loaded.
  MirrorPhotoAndElements(session);
  EXPECT_FALSE(session.Source.Mirrored);
  MirrorPhotoAndElements(session);

  ASSERT_TRUE(SaveProjectAs(env, path));
  // Emptied so that the size and the flag checked after the open must come from the project file.
  session.Source = TPhotoSource();
  ASSERT_TRUE(OpenProjectFile(env, path));
  EXPECT_TRUE(env.errors.empty());
  EXPECT_EQ(session.Source.Size, QSize(3000, 4001));
  EXPECT_TRUE(session.Source.Mirrored);
  QImage full;
  ASSERT_TRUE(DecodePhotoSource(session.Source, full).Ok());
  ASSERT_EQ(full.size(), QSize(3000, 4001));
  // Each prepared pixel is the source pixel its step lands on, counted from the mirrored edge.
  for (const QPoint p : {QPoint(0, 0), QPoint(1499, 1999), QPoint(700, 1234), QPoint(3, 1998)}) {
    const uint8_t* prepared = session.PhotoLayer->Pixel(p.x(), p.y());
    // Columns count back from the right edge in steps of 2. Prepared column 1499 is source column
    // 2999, column 700 is 2999 - 799 * 2 = 1401, and column 0 is 1. Row 1999 is source row 3998.
    // This holds because the full picture is decoded mirrored too.
    const uint8_t* source = full.constScanLine(p.y() * 2) + 3 * (2999 - (1499 - p.x()) * 2);
    EXPECT_EQ(std::memcmp(prepared, source, 3), 0) << p.x() << "," << p.y();
  }

  // A project whose photo entry declares another size opens without it.
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  TEntries entries = ReadZip(saved.readAll());
  for (auto& [name, bytes] : entries)
    if (name == QLatin1String("carstyler/project.xml"))
      bytes.replace("width=\"3000\"", "width=\"2000\"");
  TProject reopened;
  // Decodes from memory into a project of its own, so neither the file nor the session changes.
  // The photo bytes still decode 3000 wide, which disagrees with the edited 2000, so the photo is
  // left out while the layers keep their width of 1500.
  ASSERT_TRUE(DecodeProject(MakeZip(entries), path, reopened).Key.isEmpty());
  EXPECT_FALSE(reopened.Source.Present());
  EXPECT_EQ(reopened.Width, 1500);
}

}  // namespace

// A project naming thousands of missing pictures with long names: a few are named, shortened,
// then how many more, so the message stays the size of a message.
TEST(MissingPictures, AFewAreNamedShortenedThenHowManyMore) {
  QStringList missing;
  // Even the shortest of these names has 507 characters, so all 10000 together would run to over
  // five million.
  for (int i = 0; i < 10000; ++i) missing << QStringLiteral("felgi/") + QString(500, u'x') + QString::number(i);
  const TUserError many = MissingPicturesError(missing);
  EXPECT_EQ(many.Key, "ProjektBrakObrazkow");
  ASSERT_EQ(many.Args.size(), 1);
  // Names are joined by a comma and a space, so four commas mean five names.
  EXPECT_EQ(many.Args[0].count(u','), 4) << "five names";
  // The limit is 310 characters for all five names and their separators, less than a single name
  // at full length.
  EXPECT_LT(many.Args[0].size(), 5 * 62);
  EXPECT_TRUE(many.Args[0].startsWith(QStringLiteral("felgi/xx")));
  EXPECT_EQ(many.DetailKey, "ProjektBrakObrazkowWiecej");
  // 10000 missing less the 5 named leaves 9995, passed as text for the message to fill in.
  EXPECT_EQ(many.DetailArgs, QStringList{QStringLiteral("9995")});

  // A short list is given whole. With nobody left to count, the detail key stays empty and the
  // message ends after the names.
  const TUserError few = MissingPicturesError({QStringLiteral("felgi/a"), QStringLiteral("brewki/b")});
  EXPECT_EQ(few.Args, QStringList{QStringLiteral("felgi/a, brewki/b")});
  EXPECT_TRUE(few.DetailKey.isEmpty());
}
