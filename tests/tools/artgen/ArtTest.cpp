// The embedded pictures the program looks up by name, the runtime pictures and the texts of
// lang.ini: present, at the sizes the windows are laid out for, in the right pixel format.

#include "art.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <map>
#include <vector>

namespace {

struct Expect {
  QString name;
  int w, h;
  bool alpha;
};

QString Res(const QString& name) {
  return ":/res/" + name;
}

const QStringList kModes = {"ZDJECIE", "ZAZNACZANIE", "LAKIEROWANIE", "PRZYCIEMNIANIE", "FELGI",
                            "BREWKI",  "NAKLEJKI",    "NAPISY",       "KONIEC"};

// Tool slots that carry pictures in each mode; the others must stay blank.
const std::map<QString, std::vector<int>> kSlotsWithPictures = {
    {"ZDJECIE", {1, 2, 3, 4, 5}},
    {"ZAZNACZANIE", {1, 2, 3, 4, 5}},
    {"LAKIEROWANIE", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"PRZYCIEMNIANIE", {1, 2, 3, 4, 5, 6, 7}},
    {"FELGI", {1, 2, 3, 4, 5, 6, 7, 8, 11}},
    {"BREWKI", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}},
    {"NAKLEJKI", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"NAPISY", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}},
    {"KONIEC", {1, 2, 3, 4, 5}},
};

std::vector<Expect> ExpectedResources() {
  std::vector<Expect> e = {
      {"INTRO", 1024, 768, false},
      {"RES_EDITMAIN_BACK", 1024, 768, false},
      {"SUWNICA1", 142, 29, false},
      {"SUWNICA2", 142, 35, false},
      {"VOLUME_SCROOL", 130, 21, false},
      {"VOLUME_BAR", 29, 16, true},
      {"BAR", 9, 14, true},
      {"RES_EDITMAIN_TOOL_0", 72, 60, false},
      {"RES_EDITMAIN_TOOL_1", 70, 60, false},
      {"RES_PICK_COLOR1", 12, 10, true},
      {"RES_PICK_COLOR2", 11, 11, true},
      {"FELGI_BAR", 12, 21, true},
      {"FELGI_SELECTED", 97, 97, true},
      {"RES_COLOR_BACK", 300, 300, false},
      {"RES_COLOR_HUE", 36, 242, false},
      {"RES_FELGI_BACK", 320, 240, false},
      {"RES_NAPIS_BACK", 400, 160, false},
  };
  auto skin = [&](const QString& base, const QStringList& states, int w, int h) {
    for (const QString& s : states) e.push_back({base + "_" + s, w, h, false});
  };
  const QStringList all = {"HOVER", "ON", "OFF"};
  for (int i = 1; i <= 5; ++i)
    skin(QString("RES_EDITMAIN_PLAYER%1").arg(i), {"HOVER", "OFF"}, 35, 30);
  skin("RES_EDITMAIN_PLAYER6", {"HOVER", "OFF"}, 82, 49);
  for (const char* c : {"MZ", "ZL", "ML", "MP", "MN", "MA", "MF", "MB", "KN"})
    skin(QString("RES_EDITMAIN_") + c, {"HOVER", "ON"}, 55, 55);
  skin("RES_EDITMAIN_ZOOM", all, 72, 60);
  skin("RES_EDITMAIN_MOVE", all, 70, 60);
  // The two-way switches: the paint's shading and the polygon's edges.
  skin("RES_EDITMAIN_LAKIER", all, 140, 18);
  skin("RES_EDITMAIN_MAGNES", all, 140, 18);
  skin("RES_EDITMAIN_X1", {"HOVER", "OFF"}, 16, 16);
  skin("RES_EDITMAIN_X2", {"HOVER", "OFF"}, 16, 16);
  skin("RES_JEDEN", all, 27, 26);
  skin("RES_HELP", all, 24, 25);
  skin("RES_COLOR_OK", {"HOVER", "ON"}, 31, 25);
  skin("RES_COLOR_CANCEL", {"HOVER", "ON"}, 68, 25);
  skin("RES_FELGI_OK", {"HOVER", "ON"}, 31, 28);
  skin("RES_FELGI_CANCEL", {"HOVER", "ON"}, 71, 28);
  skin("RES_NAPIS_OK", {"HOVER", "ON"}, 38, 35);
  skin("RES_NAPIS_CANCEL", {"HOVER", "ON"}, 58, 38);
  for (const auto& [mode, withPictures] : kSlotsWithPictures) {
    for (int n : withPictures) {
      const QString base = QString("RES_EDITMAIN_%1%2_TOOLS").arg(mode).arg(n);
      const int w = n % 2 ? 70 : 72;
      if (n == 1) {
        skin(base, {"HOVER", "OFF"}, 162, 44);
      } else if (n >= 10) {
        skin(base, all, 142, 29);
      } else if (n == 2) {
        // The ON picture is one row taller; the button keeps the OFF size.
        skin(base, {"HOVER", "OFF"}, 72, 53);
        skin(base, {"ON"}, 72, 54);
      } else {
        skin(base, all, w, 58);
      }
    }
  }
  return e;
}

class ArtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitArtResources(); }
};

TEST_F(ArtTest, EveryResourceExistsWithItsSizeAndFormat) {
  const std::vector<Expect> expected = ExpectedResources();
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name.toStdString());
    QImage img(Res(e.name));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(e.w, e.h));
    EXPECT_EQ(img.hasAlphaChannel(), e.alpha);
  }
}

// A resource that should not exist would be picked up by the skinning and hide the blank
// slot picture or break the fallback to the bare caption.
TEST_F(ArtTest, BlankSlotsAndUnskinnedCaptionsHaveNoResource) {
  QStringList absent;
  for (const QString& mode : kModes) {
    const std::vector<int>& with = kSlotsWithPictures.at(mode);
    for (int n = 1; n <= 11; ++n)
      if (std::find(with.begin(), with.end(), n) == with.end())
        absent << QString("RES_EDITMAIN_%1%2_TOOLS").arg(mode).arg(n);
  }
  absent << "RES_EDITMAIN_TOOLS"
         << "RES_TOOLS"
         << "RES_EDITMAIN_HELP"
         << "RES_EDITMAIN_JEDEN";
  for (const QString& base : absent)
    for (const char* s : {"_HOVER", "_ON", "_OFF"})
      EXPECT_FALSE(QFile::exists(Res(base + s))) << (base + s).toStdString();
}

// The English pictures: a copy of every picture with words, at the Polish one's size and format,
// and none of a picture without words (the lookup falls back to the Polish one).
TEST_F(ArtTest, EnglishCopiesOfThePicturesWithWords) {
  QStringList withWords = {"INTRO", "RES_EDITMAIN_BACK", "RES_COLOR_BACK", "RES_FELGI_BACK",
                           "RES_NAPIS_BACK"};
  QStringList withoutWords = {"SUWNICA1", "VOLUME_SCROOL", "BAR", "RES_COLOR_HUE",
                              "RES_EDITMAIN_TOOL_0", "FELGI_SELECTED"};
  for (const char* s : {"HOVER", "ON"}) {
    for (const char* c : {"MZ", "ZL", "ML", "MP", "MN", "MA", "MF", "MB", "KN"})
      withWords << QString("RES_EDITMAIN_%1_%2").arg(c, s);
    for (const char* picker : {"COLOR", "FELGI", "NAPIS"}) {
      withWords << QString("RES_%1_CANCEL_%2").arg(picker, s);
      withoutWords << QString("RES_%1_OK_%2").arg(picker, s);
    }
  }
  for (const char* s : {"HOVER", "OFF"}) {
    withWords << QString("RES_EDITMAIN_PLAYER6_%1").arg(s);
    for (int i = 1; i <= 5; ++i) withoutWords << QString("RES_EDITMAIN_PLAYER%1_%2").arg(i).arg(s);
    withoutWords << QString("RES_EDITMAIN_X1_%1").arg(s) << QString("RES_EDITMAIN_X2_%1").arg(s);
  }
  for (const char* s : {"HOVER", "ON", "OFF"}) {
    withWords << QString("RES_EDITMAIN_ZOOM_%1").arg(s) << QString("RES_EDITMAIN_MOVE_%1").arg(s)
              << QString("RES_EDITMAIN_LAKIER_%1").arg(s);
    for (const char* b : {"JEDEN", "HELP", "COFNIJ", "PONOW"})
      withoutWords << QString("RES_%1_%2").arg(b, s);
  }
  for (const auto& [mode, withPictures] : kSlotsWithPictures)
    for (int n : withPictures)
      withWords << QString("RES_EDITMAIN_%1%2_TOOLS_HOVER").arg(mode).arg(n);
  for (const QString& name : withWords) {
    SCOPED_TRACE(name.toStdString());
    const QImage polish(Res(name)), english(Res("en/" + name));
    ASSERT_FALSE(english.isNull());
    EXPECT_EQ(english.size(), polish.size());
    EXPECT_EQ(english.hasAlphaChannel(), polish.hasAlphaChannel());
    EXPECT_NE(english.convertToFormat(QImage::Format_RGB32),
              polish.convertToFormat(QImage::Format_RGB32));
  }
  for (const QString& name : withoutWords) {
    EXPECT_TRUE(QFile::exists(Res(name))) << name.toStdString();
    EXPECT_FALSE(QFile::exists(Res("en/" + name))) << name.toStdString();
  }
}

TEST_F(ArtTest, HueBarRunsFromRedThroughBlueAndGreenBackToRed) {
  const QImage bar = QImage(Res("RES_COLOR_HUE")).convertToFormat(QImage::Format_RGB32);
  struct Row {
    int y;
    QRgb rgb;
  } rows[] = {{0, qRgb(255, 0, 0)},     {40, qRgb(255, 0, 255)}, {80, qRgb(0, 0, 255)},
              {120, qRgb(0, 255, 255)}, {160, qRgb(0, 255, 0)},  {200, qRgb(255, 255, 0)},
              {241, qRgb(255, 0, 0)}};
  for (const Row& r : rows) {
    for (int x : {0, 2, 35}) {
      const QRgb got = bar.pixel(x, r.y);
      EXPECT_NEAR(qRed(got), qRed(r.rgb), 8) << "row " << r.y;
      EXPECT_NEAR(qGreen(got), qGreen(r.rgb), 8) << "row " << r.y;
      EXPECT_NEAR(qBlue(got), qBlue(r.rgb), 8) << "row " << r.y;
    }
  }
}

TEST_F(ArtTest, CommittedAssetsAreEmbeddedUnderTheirBaseName) {
  const QFileInfoList files =
      QDir(CARSTYLER_SOURCE_DIR "/assets/resources").entryInfoList(QDir::Files);
  for (const QFileInfo& fi : files) {
    QFile embedded(Res(fi.completeBaseName()));
    QFile source(fi.absoluteFilePath());
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly)) << fi.fileName().toStdString();
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(embedded.readAll(), source.readAll()) << fi.fileName().toStdString();
  }
}

TEST(RuntimePictures, CursorsCarryTheirHotSpotAndA32PixelImage) {
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 21, 22, 30, 31, 32}) {
    SCOPED_TRACE(n);
    QFile f(QString(CARSTYLER_BIN_DIR "/data/cursors/%1.ico").arg(n));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GE(bytes.size(), 22);
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 2), 2);  // a cursor, not an icon
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 4), 1);
    EXPECT_LT(qFromLittleEndian<quint16>(d + 6 + 4), 32);
    EXPECT_LT(qFromLittleEndian<quint16>(d + 6 + 6), 32);
    const QImage img = QImage::fromData(bytes);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(32, 32));
    EXPECT_TRUE(img.hasAlphaChannel());
  }
}

struct CursorFile {
  QImage image;
  QPoint hotspot;
};

CursorFile ReadCursor(int n) {
  QFile f(QString(CARSTYLER_BIN_DIR "/data/cursors/%1.ico").arg(n));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  if (bytes.size() < 22) return {};
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  return {QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32),
          QPoint(qFromLittleEndian<quint16>(d + 10), qFromLittleEndian<quint16>(d + 12))};
}

// The pixels (alpha > 0) 8-connected to the seed.
std::vector<QPoint> Component(const QImage& img, QPoint seed) {
  std::vector<QPoint> out, todo{seed};
  QSet<int> seen{seed.y() * img.width() + seed.x()};
  while (!todo.empty()) {
    const QPoint p = todo.back();
    todo.pop_back();
    out.push_back(p);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QPoint q(p.x() + dx, p.y() + dy);
        if (!img.rect().contains(q) || qAlpha(img.pixel(q)) == 0) continue;
        if (seen.contains(q.y() * img.width() + q.x())) continue;
        seen.insert(q.y() * img.width() + q.x());
        todo.push_back(q);
      }
  }
  return out;
}

// The panel's tools act at the reported pointer, the hot spot, so every cursor of a tool that acts
// at the pointer centres its mark on the hot spot's pixel. The mark is everything drawn apart from
// the badge in the lower right corner (the shape holding the last opaque pixel); its centre is
// its alpha-weighted centroid, and along the hot spot's row and column it reaches equally far to
// either side.
TEST(RuntimePictures, ToolCursorsCentreTheirMarkOnTheHotSpot) {
  // Element tools (1 ... 7, 30, 31), brush and eraser (10, 11), polygon (12 ... 14).
  for (int n : {1, 2, 3, 4, 5, 7, 10, 11, 12, 13, 14, 30, 31}) {
    SCOPED_TRACE(n);
    const CursorFile c = ReadCursor(n);
    ASSERT_FALSE(c.image.isNull());
    const QImage& img = c.image;
    QPoint last(-1, -1);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) > 0) last = QPoint(x, y);
    ASSERT_NE(last, QPoint(-1, -1));
    QSet<int> badge;
    if (n != 12)  // the plain polygon crosshair has no badge
      for (QPoint p : Component(img, last)) badge.insert(p.y() * img.width() + p.x());
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const int a = qAlpha(img.pixel(x, y));
        if (a == 0 || badge.contains(y * img.width() + x)) continue;
        sum += a;
        sx += a * x;
        sy += a * y;
      }
    EXPECT_GT(sum, 255 * 20) << "a visible mark beside the badge";
    if (sum == 0) continue;
    EXPECT_NEAR(sx / sum, c.hotspot.x(), 0.3);
    EXPECT_NEAR(sy / sum, c.hotspot.y(), 0.3);
    // The ink's extent through the hot spot: first and last pixel of at least half opacity.
    auto inked = [&](QPoint p) {
      return img.rect().contains(p) && qAlpha(img.pixel(p)) >= 128 &&
             !badge.contains(p.y() * img.width() + p.x());
    };
    for (QPoint step : {QPoint(1, 0), QPoint(0, 1)}) {
      SCOPED_TRACE(step.x() ? "row" : "column");
      int before = 0, after = 0;
      for (int k = 1; k < 32; ++k)
        if (inked(c.hotspot - step * k)) before = k;
      for (int k = 1; k < 32; ++k)
        if (inked(c.hotspot + step * k)) after = k;
      EXPECT_GE(before, 4) << "the mark reaches across the hot spot";
      EXPECT_EQ(before, after) << "the hot spot is the mark's middle pixel";
    }
  }
  // Pure pointers keep their tip, the first pixel drawn, at the hot spot.
  for (int n : {6, 32}) {
    SCOPED_TRACE(n);
    const CursorFile c = ReadCursor(n);
    ASSERT_FALSE(c.image.isNull());
    QPoint first(-1, -1);
    for (int y = 0; y < c.image.height() && first.x() < 0; ++y)
      for (int x = 0; x < c.image.width() && first.x() < 0; ++x)
        if (qAlpha(c.image.pixel(x, y)) >= 128) first = QPoint(x, y);
    EXPECT_LE((first - c.hotspot).manhattanLength(), 2);
  }
}

TEST(RuntimePictures, CreditsAre24BitBitmapOfTheScreenSize) {
  QImage pictures[2];
  int i = 0;
  for (const char* name : {"credits.bmp", "credits-en.bmp"}) {
    SCOPED_TRACE(name);
    QFile f(QString(CARSTYLER_BIN_DIR "/data/") + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 28), 24);
    pictures[i] = QImage::fromData(bytes, "BMP");
    EXPECT_EQ(pictures[i++].size(), QSize(1024, 768));
  }
  EXPECT_NE(pictures[0], pictures[1]);  // each says thank you in its own language
}

QStringList RequiredKeys() {
  QStringList keys = {"Glosnosc",     "Wielkosc",     "Miekkosc",
                      "Pytanie",      "Wyjscie",      "ZakonczycEdycjeZaznaczenia",
                      "COLOR_OK",     "COLOR_CANCEL", "FELGI_OK",
                      "FELGI_CANCEL", "NAPIS_OK",     "NAPIS_CANCEL",
                      "OK",           "CANCEL",
                      // Errors and the open-photo dialog's file types.
                      "BladZdjecia", "ZdjecieNieOtwiera", "ZdjeciePuste", "ZdjecieFormat",
                      "ZdjecieBezRozmiaru", "ZdjecieZerowe", "ZdjecieZaDuze", "ZdjecieUszkodzone",
                      "ZdjecieBrakPamieci", "ZdjecieNieobslugiwane", "BladPliku", "FiltrZdjec",
                      // The file reader's own reasons.
                      "PlikBezNazwy", "PlikNieZwykly", "PlikZaDuzy"};
  QStringList captions = {"TOOLS", "ZOOM", "MOVE", "X1", "X2", "JEDEN", "HELP", "MZ",
                          "ZL",    "ML",   "MP",   "MN", "MA", "MF",    "MB",   "KN"};
  for (int i = 1; i <= 6; ++i) captions << QString("PLAYER%1").arg(i);
  for (const QString& c : captions) keys << "EDITMAIN_" + c << c;
  // Every slot with a command (the ones with pictures) and every mode's header.
  for (const auto& [mode, withPictures] : kSlotsWithPictures)
    for (int n : withPictures) keys << QString("EDITMAIN_%1%2_TOOLS").arg(mode).arg(n);
  return keys;
}

TEST(LangIni, IsUtf8AndHasATextForEveryKey) {
  QFile f(CARSTYLER_SOURCE_DIR "/runtime/lang.ini");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(bytes);
  ASSERT_FALSE(utf8.hasError());
  EXPECT_TRUE(text.contains(QString::fromUtf8("ę"))) << "Polish letters expected";

  std::map<QString, QString> strings;  // keys compare without case, the first one wins
  bool inStrings = false;
  for (QString line : text.split(QRegularExpression("\r?\n"))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(';')) continue;
    if (line.startsWith('[')) {
      inStrings = line.compare("[Strings]", Qt::CaseInsensitive) == 0;
      continue;
    }
    const int eq = line.indexOf('=');
    if (!inStrings || eq <= 0) continue;
    strings.try_emplace(line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
  }
  for (const QString& key : RequiredKeys()) {
    auto it = strings.find(key.toUpper());
    ASSERT_NE(it, strings.end()) << key.toStdString();
    EXPECT_FALSE(it->second.isEmpty()) << key.toStdString();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // image plug-ins only; no platform needed
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
