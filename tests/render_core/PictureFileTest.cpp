#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QtEndian>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <csignal>
#include <map>
#include <random>
#include <cstdlib>
#include <unistd.h>

#include <sys/mount.h>
#include <sys/resource.h>

#include "ColourProfile.h"
#include "PictureFile.h"

namespace {

using F = TPictureFormat;

// Hard colour edges and fine detail: what the formats must keep.
QImage Sample(int w = 96, int h = 64) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, x < w / 2 ? qRgb(200, 20, 30) : qRgb((x * 5) % 256, (y * 7) % 256, 180));
  return img;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

int MaxDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

TEST(PictureFile, FormatFromTheNameElseFromTheFilter) {
  const QString jpeg = "JPEG (*.jpg *.jpeg)", png = "PNG (*.png)", bmp = "Bitmapy (*.bmp)";
  struct Case {
    const char* name;
    QString filter;
    F format;
    const char* saved;
  } cases[] = {
      {"auto", png, F::Png, "auto.png"},
      {"auto", bmp, F::Bmp, "auto.bmp"},
      {"auto", jpeg, F::Jpeg, "auto.jpg"},
      {"auto.", png, F::Png, "auto.png"},
      {"auto.JPEG", png, F::Jpeg, "auto.JPEG"},  // the name's extension wins, in any case
      {"auto.Bmp", jpeg, F::Bmp, "auto.Bmp"},
      {"dir.v2/auto.png", bmp, F::Png, "dir.v2/auto.png"},
      {"dir.v2/auto", bmp, F::Bmp, "dir.v2/auto.bmp"},
      // An extension of another format, or of none we write, gets the written one after it.
      {"golf.gti", png, F::Png, "golf.gti.png"},
      {"auto.gif", jpeg, F::Jpeg, "auto.gif.jpg"},
      {"auto.gif", png, F::Png, "auto.gif.png"},
      {"auto.webp", bmp, F::Bmp, "auto.webp.bmp"},
      {"auto", "", F::Jpeg, "auto.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const F f = PictureFormatFor(c.name, c.filter);
    EXPECT_EQ(f, c.format);
    EXPECT_EQ(WithPictureExtension(c.name, f), QString(c.saved));
  }
}

// What a save writes is what its name says: the bytes' own format (read from the content) is the
// one the file's extension names, whatever was typed and whichever filter was chosen.
TEST(PictureFile, SavedBytesAreTheFormatTheNameSays) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString filters[] = {"JPEG (*.jpg *.jpeg)", "PNG (*.png)", "Bitmapy (*.bmp)"};
  const char* typed[] = {"a.gif", "b.tif", "c.PNG", "d", "e.jpeg", "f.bmp.gif", "g.heic"};
  const std::map<QString, QByteArray> contentOf = {
      {"jpg", "jpeg"}, {"jpeg", "jpeg"}, {"png", "png"}, {"bmp", "bmp"}};
  for (const QString& filter : filters)
    for (const char* name : typed) {
      SCOPED_TRACE(filter.toStdString() + " " + name);
      const QString chosen = dir.filePath(filter.left(3) + "-" + name);
      const F format = PictureFormatFor(chosen, filter);
      const QString saved = WithPictureExtension(chosen, format);
      ASSERT_EQ(SavePicture(Sample(), saved, format), TSaveFailure::None);
      const auto known = contentOf.find(QFileInfo(saved).suffix().toLower());
      ASSERT_NE(known, contentOf.end()) << saved.toStdString();
      EXPECT_EQ(QImageReader::imageFormat(saved), known->second);
      if (saved != chosen) {
        EXPECT_FALSE(QFileInfo::exists(chosen));
      }
    }
}

TEST(PictureFile, EachFormatReadsBack) {
  const QImage picture = Sample();
  // JPEG: quality 92 without colour subsampling, so the red half's edge stays sharp.
  const QByteArray jpeg = EncodePicture(picture, F::Jpeg);
  const int sof = jpeg.indexOf("\xFF\xC0");
  ASSERT_GT(sof, 0);
  ASSERT_EQ(uint8_t(jpeg[sof + 9]), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(uint8_t(jpeg[sof + 11 + 3 * k]), 0x11) << "component " << k;
  const QImage fromJpeg = QImage::fromData(jpeg, "JPEG");
  ASSERT_EQ(fromJpeg.size(), picture.size());
  EXPECT_LE(MaxDifference(fromJpeg, picture), 24);
  const QRgb edge = fromJpeg.pixel(picture.width() / 2 - 1, 20);  // last red column
  EXPECT_NEAR(qRed(edge), 200, 12);
  EXPECT_NEAR(qGreen(edge), 20, 12);

  QImage fromPng = QImage::fromData(EncodePicture(picture, F::Png), "PNG");
  EXPECT_EQ(fromPng.colorSpace(), QColorSpace(QColorSpace::SRgb));
  fromPng.setColorSpace(QColorSpace());  // the pixels alone
  EXPECT_EQ(fromPng.convertToFormat(QImage::Format_RGB888), picture);

  const QByteArray bmp = EncodePicture(picture, F::Bmp);
  ASSERT_GT(bmp.size(), 30);
  EXPECT_EQ(bmp.left(2), QByteArray("BM"));
  EXPECT_EQ(uint8_t(bmp[28]), 24);  // bits per pixel
  EXPECT_EQ(QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB888), picture);

  EXPECT_TRUE(EncodePicture(QImage(), F::Jpeg).isEmpty());
}

// Other programs show a saved picture as the editor did: each file says its colours are sRGB.
TEST(PictureFile, SavedPicturesSayTheyAreSrgb) {
  const QImage picture = Sample(4000, 3000);
  const QByteArray jpeg = EncodePicture(picture, F::Jpeg);
  EXPECT_EQ(JpegIccProfile(reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size()),
            SrgbIccProfile());
  EXPECT_EQ(QImage::fromData(jpeg, "JPEG").colorSpace(), QColorSpace(QColorSpace::SRgb));
  const QByteArray png = EncodePicture(picture, F::Png);
  const QByteArray pngProfile =
      PngIccProfile(reinterpret_cast<const uchar*>(png.constData()), png.size());
  EXPECT_EQ(QColorSpace::fromIccProfile(pngProfile), QColorSpace(QColorSpace::SRgb));
  const QByteArray bmp = EncodePicture(picture, F::Bmp);
  ASSERT_GT(bmp.size(), 14 + 124);
  EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 14), 124u);     // the header with a colour space
  EXPECT_EQ(bmp.mid(14 + 56, 4), QByteArray("BGRs"));                     // 'sRGB', little-endian
  const QImage fromBmp = QImage::fromData(bmp, "BMP");
  EXPECT_EQ(fromBmp.convertToFormat(QImage::Format_RGB888), picture);
}

// A failed save leaves the file that was there byte for byte and says why.
TEST(PictureFile, FailedSavesKeepTheOldFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray old("the picture saved last time");
  const QString existing = dir.filePath("car.jpg");
  WriteAll(existing, old);
  const QImage picture = Sample(400, 300);

  EXPECT_EQ(SavePicture(picture, dir.filePath("gone/car.jpg"), F::Jpeg),
            TSaveFailure::FolderMissing);
  ASSERT_TRUE(QDir(dir.path()).mkdir("car.png"));
  EXPECT_EQ(SavePicture(picture, dir.filePath("car.png"), F::Png), TSaveFailure::TargetIsFolder);

  // The disk fills up while the new file is written (a file size limit, which holds for every
  // user, root included).
  {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const TSaveFailure failure = SavePicture(picture, existing, F::Jpeg);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(failure, TSaveFailure::WriteFailed);
    EXPECT_EQ(ReadAll(existing), old);
  }

}

// A full disk is named as such, although the short write comes without an error code. Needs a
// small file system of its own, which only a user allowed to mount gets.
TEST(PictureFile, AFullDiskIsSaidToBeFull) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no small file system can be mounted here";
  const QString existing = dir.filePath("car.png");
  WriteAll(existing, "the picture saved last time");
  QImage noise(600, 600, QImage::Format_RGB888);
  std::mt19937 random(7);  // noise: PNG cannot make it smaller than the disk
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width() * 3; ++x) noise.scanLine(y)[x] = uchar(random());
  const TSaveFailure failure = SavePicture(noise, existing, F::Png);
  const QByteArray kept = ReadAll(existing);
  ::umount(QFile::encodeName(dir.path()).constData());
  EXPECT_EQ(failure, TSaveFailure::DiskFull);
  EXPECT_EQ(kept, "the picture saved last time");
}

// A save killed between writing its temporary file and renaming it left "NAME.XXXXXX": the next
// successful save to that name removes it, but leaves other files and fresh ones alone.
TEST(PictureFile, ASuccessfulSaveRemovesLeftoversOfKilledSaves) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("car.png");
  const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
  for (const char* name : {"car.png.aB3xY9", "car.png.Zz0000", "car.png.abc", "car.png.aB3xY9.x",
                           "other.png.aB3xY9", "car.png.fresh1"}) {
    WriteAll(dir.filePath(name), "partial");
    if (QByteArray(name) != "car.png.fresh1") {
      QFile f(dir.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
  }
  ASSERT_EQ(SavePicture(Sample(), path, F::Png), TSaveFailure::None);
  QStringList left = QDir(dir.path()).entryList(QDir::Files);
  left.sort();
  EXPECT_EQ(left, (QStringList{"car.png", "car.png.aB3xY9.x", "car.png.abc", "car.png.fresh1",
                               "other.png.aB3xY9"}));
}

TEST(PictureFile, ReadOnlyFolderKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root, which writes into read-only folders";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray old("the picture saved last time");
  const QString existing = dir.filePath("car.jpg");
  WriteAll(existing, old);
  const QImage picture = Sample(400, 300);
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
  const TSaveFailure failure = SavePicture(picture, existing, F::Jpeg);
  QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(failure, TSaveFailure::NotWritable);
  EXPECT_EQ(ReadAll(existing), old);
}

TEST(PictureFile, SaveReplacesTheFileWhenItSucceeds) {
  QTemporaryDir dir;
  const QString path = dir.filePath("car.bmp");
  WriteAll(path, "old");
  ASSERT_EQ(SavePicture(Sample(), path, F::Bmp), TSaveFailure::None);
  EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB888), Sample());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"car.bmp"});  // no leftovers
}

TEST(PictureFile, PictureFitsThePageCentred) {
  struct Case {
    QSizeF picture;
    QRectF page, fitted;
  } cases[] = {
      {{1280, 960}, {0, 0, 1100, 800}, {16.6666667, 0, 1066.6666667, 800}},
      {{300, 600}, {10, 20, 400, 400}, {110, 20, 200, 400}},
      {{100, 50}, {0, 0, 1000, 1000}, {0, 250, 1000, 500}},  // enlarged to the page
  };
  for (const Case& c : cases) {
    const QRectF r = FitPictureRect(c.picture, c.page);
    EXPECT_NEAR(r.x(), c.fitted.x(), 1e-3);
    EXPECT_NEAR(r.y(), c.fitted.y(), 1e-3);
    EXPECT_NEAR(r.width(), c.fitted.width(), 1e-3);
    EXPECT_NEAR(r.height(), c.fitted.height(), 1e-3);
  }
  EXPECT_TRUE(FitPictureRect({0, 0}, {0, 0, 10, 10}).isEmpty());
}

}  // namespace
