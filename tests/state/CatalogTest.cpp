// Reading the element catalog from small catalogs written by the tests: whatever is missing or
// broken, the reading ends quietly with what it had, and never leaves the catalog's folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "Catalog.h"
#include "EditSession.h"

namespace {

// Runs ReadCatalog, and through LoadCatalog the session's own copy, on catalogs written into a
// temporary folder. CatalogFiles owns that folder and puts the main file, the group files and the
// thumbnails below its data/ subfolder. A test writes its files first, then passes Main() to the
// reader and compares the groups and pictures by index. The CatalogFiles object has to outlive the
// reading, since QTemporaryDir deletes the folder on destruction. Pixel widths of thumbnails serve
// as marks that show which picture file ended up in which entry.
class CatalogFiles {
 public:
  // The root sits one level below the temporary folder, so a file written to "../outside" is
  // outside the catalog but still gets deleted with the rest.
  CatalogFiles() : root_(dir_.path() + "/data/") { QDir().mkpath(root_); }
  QString Main() const { return root_ + "data.ini"; }
  QString Root() const { return root_; }

  // Creates the folders on the way and replaces a file that is already there, which lets a test
  // write a general file first and a special one over it. A failed ASSERT leaves only this helper;
  // the test itself runs on.
  void Text(const QString& relative, const QByteArray& text) const {
    const QString path = root_ + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // A thumbnail whose size tells the pictures apart.
  void Thumbnail(const QString& group, const QString& picture, int size) const {
    // Picture "p2" of group "felgi" becomes felgi/small/p2m.png. An empty group name puts the file
    // into the small folder beside the main file.
    const QString path = root_ + group + "/small/" + picture + "m.png";
    QDir().mkpath(QFileInfo(path).path());
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path, "PNG"));
  }
  // A group of pictures p1, p2, ... with thumbnails 10, 11, ... pixels wide.
  void Group(const QString& name, int pictures) const {
    QByteArray ini = "[data]\nNbPics=" + QByteArray::number(pictures) + "\n[pics]\n";
    for (int j = 1; j <= pictures; ++j) {
      ini += "pic" + QByteArray::number(j) + "=p" + QByteArray::number(j) + "\n";
      Thumbnail(name, "p" + QString::number(j), 9 + j);
    }
    Text(name + "/data.ini", ini);
  }

 private:
  // Must stay declared before root_: members are initialised in this order, and root_ is built
  // from the folder's path.
  QTemporaryDir dir_;
  QString root_;
};

const QByteArray kThreeGroups = "[data]\nNbGroups=3\n[groups]\ngroup1=felgi\ngroup2=naklejki\n"
                                "group3=brewki\n";

}  // namespace

TEST(Catalog, MissingMainFileGivesNoGroups) {
  TEditSession session;
  CatalogFiles files;
  EXPECT_TRUE(ReadCatalog(files.Main()).empty());
  session.LoadCatalog(files.Main());
  EXPECT_TRUE(session.Catalog.empty());
}

TEST(Catalog, ReadsGroupsAndPicturesInKeyOrderWithDefaultSizes) {
  TEditSession session;
  CatalogFiles files;
  files.Text("data.ini", kThreeGroups);
  // Numbering starts at 1, so pic0 must not show up. The width of pic2 is left out on purpose to
  // bring out the default.
  files.Text("felgi/data.ini",
             "[data]\nNbPics=2\n[pics]\npic0=never\npic1=alu5\npic1w=400\npic1h=300\n"
             "pic2=mesh\npic2h=256\n");
  files.Thumbnail("felgi", "alu5", 96);
  files.Thumbnail("felgi", "mesh", 90);
  // Wanted here for its ten thumbnails; the group file it writes is replaced by the next call,
  // which adds place sizes.
  files.Group("naklejki", 10);
  // The keys pic1w and pic10w differ only by a digit and stand in reverse order, so a reader that
  // matched by prefix or position would mix up 64 and 128.
  files.Text("naklejki/data.ini", "[data]\nNbPics=10\n[pics]\npic1=p1\npic2=p2\npic3=p3\npic4=p4\n"
                                  "pic5=p5\npic6=p6\npic7=p7\npic8=p8\npic9=p9\npic10=p10\n"
                                  "pic10w=128\npic1w=64\n");
  files.Group("brewki", 1);
  const std::vector<CatalogGroup> c = ReadCatalog(files.Main());
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].Name, "felgi");
  ASSERT_EQ(c[0].PictureCount, 2);
  EXPECT_EQ(c[0].Pictures[0].Name, "alu5");
  EXPECT_EQ(c[0].Pictures[0].PlaceWidth, 400);
  EXPECT_EQ(c[0].Pictures[0].PlaceHeight, 300);
  EXPECT_EQ(c[0].Pictures[0].Thumbnail.width(), 96);
  EXPECT_EQ(c[0].Pictures[1].Name, "mesh");
  EXPECT_EQ(c[0].Pictures[1].PlaceWidth, 512) << "missing width key";
  EXPECT_EQ(c[0].Pictures[1].PlaceHeight, 256);
  EXPECT_EQ(c[0].Pictures[1].Thumbnail.width(), 90);
  EXPECT_FALSE(c[0].Pictures[1].Loaded);
  EXPECT_EQ(c[1].Pictures[9].PlaceWidth, 128) << "pic10w";
  // Group made the tenth thumbnail 9 + 10 = 19 pixels wide.
  EXPECT_EQ(c[1].Pictures[9].Thumbnail.width(), 19);
  EXPECT_EQ(c[1].Pictures[0].PlaceWidth, 64);
  EXPECT_EQ(c[2].Name, "brewki");
  EXPECT_EQ(c[2].PictureCount, 1);
  EXPECT_EQ(c[2].SavedTopIndex, 0);

  session.LoadCatalog(files.Main());
  EXPECT_EQ(session.Catalog.size(), 3u);
  // Canonical paths are compared because a trailing slash or a symbolic link in the temporary path
  // would make equal folders differ as text.
  EXPECT_EQ(QDir(session.CatalogFolder).canonicalPath(), QDir(files.Root()).canonicalPath());
}

TEST(Catalog, MissingGroupKeyReadsTheMainFileAsItsGroupFile) {
  // The same gap, no group2 key, is tried with a main file that lists no pictures and with one
  // that lists its own.
  for (const bool mainHasPictures : {false, true}) {
    CatalogFiles files;
    QByteArray main = "[data]\nNbGroups=3\n[groups]\ngroup1=felgi\ngroup3=brewki\n";
    if (mainHasPictures) {
      main = "[data]\nNbGroups=3\nNbPics=1\n[groups]\ngroup1=felgi\ngroup3=brewki\n[pics]\n"
             "pic1=root\n";
      files.Thumbnail("", "root", 12);
    }
    files.Text("data.ini", main);
    files.Group("felgi", 1);
    files.Group("brewki", 2);
    const std::vector<CatalogGroup> c = ReadCatalog(files.Main());
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[1].Name, "");
    EXPECT_EQ(c[1].PictureCount, mainHasPictures ? 1 : 0);
    if (mainHasPictures) {
      EXPECT_EQ(c[1].Pictures[0].Thumbnail.width(), 12);
    }
    EXPECT_EQ(c[2].PictureCount, 2) << "the groups after it are read";
  }
}

TEST(Catalog, AMissingOrBrokenThumbnailLeavesOutOnlyItsPicture) {
  struct Case {
    const char* what;
    const char* groupFile;
    bool brokenSecond;
    bool fifo = false;
  };
  const Case cases[] = {
      {"more pictures claimed than listed", "[data]\nNbPics=4\n[pics]\npic1=p1\npic2=p2\n", false},
      {"a broken thumbnail", "[data]\nNbPics=4\n[pics]\npic1=p1\npic2=p2\npic3=p3\npic4=p4\n",
       true},
      // Reading a FIFO would block until a writer comes.
      {"a named pipe as thumbnail",
       "[data]\nNbPics=4\n[pics]\npic1=p1\npic2=p2\npic3=p3\npic4=p4\n", true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CatalogFiles files;
    files.Text("data.ini", kThreeGroups);
    files.Group("brewki", 1);
    files.Group("naklejki", 1);
    files.Text("felgi/data.ini", k.groupFile);
    // All four files exist in every case. In the first one p3 and p4 are left out only because no
    // key names them, although NbPics claims four.
    for (int j = 1; j <= 4; ++j) files.Thumbnail("felgi", "p" + QString::number(j), 20);
    const QString second = files.Root() + "felgi/small/p2m.png";
    // Starts with a genuine PNG signature, so the file is taken for a PNG and fails only when it
    // is decoded.
    if (k.brokenSecond && !k.fifo) files.Text("felgi/small/p2m.png", "\x89PNG\r\n\x1a\nnot a picture");
    if (k.fifo) {
      // mkfifo fails on a path that exists, so the good thumbnail has to go first.
      ASSERT_TRUE(QFile::remove(second));
      ASSERT_EQ(::mkfifo(QFile::encodeName(second).constData(), 0600), 0);
    }
    const std::vector<CatalogGroup> c = ReadCatalog(files.Main());
    ASSERT_EQ(c.size(), 3u);
    // Later pictures close the gap: without p2, p3 is found at index 1 and p4 at index 2.
    const QStringList kept = k.brokenSecond ? QStringList{"p1", "p3", "p4"} : QStringList{"p1", "p2"};
    ASSERT_EQ(c[0].PictureCount, kept.size());
    ASSERT_EQ(c[0].Pictures.size(), size_t(kept.size()));
    for (int j = 0; j < kept.size(); ++j) {
      EXPECT_EQ(c[0].Pictures[size_t(j)].Name, kept[j]) << j;
      EXPECT_EQ(c[0].Pictures[size_t(j)].Thumbnail.width(), 20) << j;
    }
    for (int i : {1, 2}) {
      EXPECT_EQ(c[i].Name, i == 1 ? "naklejki" : "brewki") << "the groups after it are read";
      EXPECT_EQ(c[i].PictureCount, 1) << "group " << i;
    }
  }
}

TEST(Catalog, NamesLeadingOutOfTheFolderAreMissingEntries) {
  // Each bad name is used twice below, once as a group and once as a picture of a good group.
  for (const char* bad : {"../outside", "sub/dir", "sub\\dir", "..", "/abs"}) {
    SCOPED_TRACE(bad);
    CatalogFiles files;
    // A complete group outside the catalog's folder, which must never be read.
    files.Text("../outside/data.ini", "[data]\nNbPics=1\n[pics]\npic1=p1\n");
    files.Thumbnail("../outside", "p1", 30);
    files.Text("data.ini", QByteArray("[data]\nNbGroups=2\n[groups]\ngroup1=") + bad +
                               "\ngroup2=felgi\n");
    files.Text("felgi/data.ini",
               QByteArray("[data]\nNbPics=2\n[pics]\npic1=ok\npic2=") + bad + "\n");
    files.Thumbnail("felgi", "ok", 14);
    const std::vector<CatalogGroup> c = ReadCatalog(files.Main());
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].Name, "");
    // A refused group name counts as an empty one, so the main file is read as the group file and
    // gives 0 pictures. Had the outside group been followed, the count could be 1.
    EXPECT_EQ(c[0].PictureCount, 0) << "the main file has no pictures";
    ASSERT_EQ(c[1].PictureCount, 1) << "the bad name is left out";
    EXPECT_EQ(c[1].Pictures[0].Thumbnail.width(), 14);
  }
  // Spaces and a single dot within a name remain allowed.
  EXPECT_TRUE(SafeCatalogName("alu 5.spoke"));
}

TEST(Catalog, WildCountsAreBounded) {
  CatalogFiles files;
  files.Text("data.ini", "[data]\nNbGroups=-4\n");
  EXPECT_TRUE(ReadCatalog(files.Main()).empty());
  files.Text("data.ini", "[data]\nNbGroups=1\n[groups]\ngroup1=g\n");
  // No picture is listed, so the exact count is left open; what matters is that the claimed two
  // thousand million neither passes through nor separates the count from the list's size.
  files.Text("g/data.ini", "[data]\nNbPics=2000000000\n[pics]\n");
  const std::vector<CatalogGroup> c = ReadCatalog(files.Main());
  ASSERT_EQ(c.size(), 1u);
  EXPECT_LE(c[0].PictureCount, 10000);
  EXPECT_EQ(int(c[0].Pictures.size()), c[0].PictureCount);
}

// Counts that are each within bounds multiply: the pictures of all the groups together are
// bounded, the first groups keeping theirs in full.
TEST(Catalog, PicturesOfAllGroupsTogetherAreBounded) {
  struct Case {
    const char* what;
    QByteArray main;
    int keptPerGroup;  // in the groups before the bound is reached
  };
  // Unnamed groups read the main file as their group file: ten thousand groups each list its
  // pictures (none in the 38-byte file, three real ones in the other).
  const Case cases[] = {
      {"a 38-byte main file of 10000 groups of 10000 entries",
       "[data]\r\nNbGroups=10000\r\nNbPics=10000\r\n", 0},
      {"10000 groups of three real pictures",
       "[data]\nNbGroups=10000\nNbPics=3\n[pics]\npic1=a\npic2=b\npic3=c\n", 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CatalogFiles files;
    files.Text("data.ini", k.main);
    // Only the second case names these pictures. In the first they lie unused, which is why its
    // total is 0.
    for (const char* name : {"a", "b", "c"}) files.Thumbnail("", name, 4);
    const std::vector<CatalogGroup> c = ReadCatalog(files.Main());
    // Groups beyond the picture bound are not dropped; they stay in the list without pictures.
    ASSERT_EQ(c.size(), 10000u);
    size_t total = 0;
    for (const CatalogGroup& g : c) {
      EXPECT_EQ(int(g.Pictures.size()), g.PictureCount);
      total += g.Pictures.size();
    }
    // Number of groups filled completely. With a bound of 10, for example, 10 / 3 = 3 groups would
    // hold three pictures, the next 10 % 3 = 1, and those after it none.
    const int fullGroups = k.keptPerGroup ? kMaxCatalogPictures / k.keptPerGroup : 0;
    EXPECT_EQ(total, k.keptPerGroup ? size_t(kMaxCatalogPictures) : 0u);
    if (k.keptPerGroup) {
      EXPECT_EQ(c[0].PictureCount, 3);
      EXPECT_EQ(c[size_t(fullGroups) - 1].PictureCount, 3);
      EXPECT_EQ(c[size_t(fullGroups)].PictureCount, kMaxCatalogPictures % 3) << "the last one in part";
      EXPECT_EQ(c[size_t(fullGroups) + 1].PictureCount, 0);
    }
  }
}
