// The shipped element catalog: every group and picture its ini files list is there, at the sizes
// the chooser and the placement need, and nothing unlisted lies beside them.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QStringList>

#include <cmath>
#include <string>

#include "IniFile.h"

namespace {

const QString kData = QStringLiteral(CARSTYLER_BIN_DIR "/data/");

struct GroupSpec {
  const char* folder;
  int minPictures;
  bool gray;  // stickers carry a grey picture for colouring
};
// Position matters: group 1 rims, 2 stickers, 3 headlight covers.
const GroupSpec kGroups[] = {{"felgi", 12, false}, {"naklejki", 12, true}, {"brewki", 8, false}};

struct Picture {
  QString name;
  int w = 0, h = 0;
};

std::vector<Picture> ReadGroup(const QString& folder) {
  const TIniFile ini = TIniFile::FromFile(kData + folder + "/data.ini");
  std::vector<Picture> pics;
  const int n = ini.ReadString("data", "NbPics", "0").toInt();
  for (int j = 1; j <= n; ++j) {
    const QString key = QString("pic%1").arg(j);
    pics.push_back({ini.ReadString("pics", key), ini.ReadString("pics", key + "w").toInt(),
                    ini.ReadString("pics", key + "h").toInt()});
  }
  return pics;
}

// Sorted and joined, so a mismatch prints the file names.
std::string Joined(QStringList names) {
  names.sort();
  return names.join(' ').toStdString();
}
std::string Files(const QString& dir) {
  return Joined(QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot));
}

TEST(CatalogData, MainFileNamesTheThreeGroupsInOrder) {
  const TIniFile ini = TIniFile::FromFile(kData + "data.ini");
  ASSERT_EQ(ini.ReadString("data", "NbGroups").toInt(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ini.ReadString("groups", QString("group%1").arg(i + 1)), kGroups[i].folder);
}

TEST(CatalogData, EveryListedPictureIsThereAtItsSize) {
  for (const GroupSpec& g : kGroups) {
    SCOPED_TRACE(g.folder);
    const QString dir = kData + g.folder + "/";
    const std::vector<Picture> pics = ReadGroup(g.folder);
    EXPECT_GE(int(pics.size()), g.minPictures);
    QStringList big, small, gray, names;
    for (const Picture& p : pics) {
      SCOPED_TRACE(p.name.toStdString());
      ASSERT_FALSE(p.name.isEmpty());
      EXPECT_FALSE(p.name.contains('/') || p.name.contains('\\') || p.name.contains(".."));
      EXPECT_FALSE(names.contains(p.name)) << "listed twice";
      names << p.name;

      const QImage thumb(dir + "small/" + p.name + "m.png");
      EXPECT_EQ(thumb.size(), QSize(96, 96));
      const QImage pic(dir + "big/" + p.name + ".png");
      ASSERT_FALSE(pic.isNull());
      EXPECT_TRUE(pic.hasAlphaChannel());
      // the shown part is the centred w x h of the big picture
      EXPECT_GT(p.w, 0);
      EXPECT_GT(p.h, 0);
      EXPECT_LE(p.w, pic.width());
      EXPECT_LE(p.h, pic.height());
      big.append(p.name + ".png");
      small.append(p.name + "m.png");

      if (g.gray) {
        const QImage grey = QImage(dir + "gray/" + p.name + ".png").convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(grey.size(), pic.size());
        const QImage colour = pic.convertToFormat(QImage::Format_ARGB32);
        // same shape, neutral and light where it covers, so a colour multiplied in stays clean
        long long sum = 0, count = 0;
        bool sameShape = true, neutral = true;
        for (int y = 0; y < grey.height(); ++y) {
          for (int x = 0; x < grey.width(); ++x) {
            const QRgb c = grey.pixel(x, y);
            sameShape &= qAlpha(c) == qAlpha(colour.pixel(x, y));
            if (qAlpha(c) == 0) continue;
            neutral &= qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
            if (qAlpha(c) == 255) sum += qRed(c), ++count;
          }
        }
        EXPECT_TRUE(sameShape);
        EXPECT_TRUE(neutral);
        ASSERT_GT(count, 0);
        EXPECT_GE(sum / count, 150) << "grey picture too dark to colour";
        gray.append(p.name + ".png");
      }
    }
    // nothing unlisted: a stale file would be a picture nobody can choose
    EXPECT_EQ(Files(dir + "big"), Joined(big));
    EXPECT_EQ(Files(dir + "small"), Joined(small));
    EXPECT_EQ(Files(dir + "gray"), Joined(gray));
  }
}

// A rim covers the old wheel completely: its whole disc is opaque, the corners outside the lip
// are clear, and the lip's edge is anti-aliased rather than cut.
TEST(CatalogData, RimsAreOpaqueDiscsWithASoftEdge) {
  for (const Picture& p : ReadGroup("felgi")) {
    SCOPED_TRACE(p.name.toStdString());
    const QImage rim = QImage(kData + "felgi/big/" + p.name + ".png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(rim.isNull());
    const double cx = rim.width() / 2.0, cy = rim.height() / 2.0, r = rim.width() / 2.0;
    int holes = 0, soft = 0, outside = 0;
    for (int y = 0; y < rim.height(); ++y) {
      for (int x = 0; x < rim.width(); ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
        const int a = qAlpha(rim.pixel(x, y));
        if (d < 0.9 && a != 255) ++holes;
        if (d > 1.0 && a != 0) ++outside;
        if (a > 0 && a < 255) ++soft;
      }
    }
    EXPECT_EQ(holes, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(soft, 200);
  }
}

}  // namespace
