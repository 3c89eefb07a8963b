/*
 * Checks how LoadCursors turns the numbered .ico files of the program directory into screen
 * cursors, and what ScreenCursor gives for a number without a usable file. The fixture points the
 * program at a fresh temporary directory; a test writes its files there, calls LoadCursors and
 * then asks by number. The files must be in place before that call. ResetCursors runs before and
 * after each test because the loaded cursors live outside the fixture.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>
#include <sys/stat.h>

#include "Device.h"

namespace {

// An icon container of the given type holding one 32x32 PNG image; for type 2 the entry's two
// 16-bit fields carry the hotspot.
QByteArray IcoFile(quint16 type, int hotX, int hotY, QRgb color) {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(color);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  // 6 bytes of header and 16 of the single entry; bytes not set below stay zero. The PNG follows
  // directly, so the offset stored at d + 18 is 6 + 16 = 22.
  QByteArray out(6 + 16, '\0');
  auto* d = reinterpret_cast<uchar*>(out.data());
  qToLittleEndian<quint16>(type, d + 2);
  qToLittleEndian<quint16>(1, d + 4);
  d[6] = 32;
  d[7] = 32;
  qToLittleEndian<quint16>(hotX, d + 10);
  qToLittleEndian<quint16>(hotY, d + 12);
  qToLittleEndian<quint32>(png.size(), d + 14);
  qToLittleEndian<quint32>(22, d + 18);
  return out + png;
}

class Cursors : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCursors();
    SetProgramDir(dir_.path());
    QDir(dir_.path()).mkpath("data/cursors");
  }
  void TearDown() override { ResetCursors(); }
  void Write(int n, const QByteArray& bytes) {
    QFile f(dir_.filePath(QString("data/cursors/%1.ico").arg(n)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QTemporaryDir dir_;
};

TEST_F(Cursors, LoadsPresentSkipsMissingAndBroken) {
  Write(13, IcoFile(2, 5, 7, qRgba(255, 0, 0, 255)));
  Write(10, "not an icon at all, just some bytes of text");
  QByteArray truncated = IcoFile(2, 1, 1, qRgba(0, 0, 255, 255));
  // The entry still states the full PNG size, so the data it promises runs 20 bytes past the end
  // of the file.
  truncated.chop(20);
  Write(11, truncated);
  LoadCursors();
  ASSERT_TRUE(HasCustomCursor(13));
  EXPECT_EQ(ScreenCursor(13).hotSpot(), QPoint(5, 7));
  EXPECT_FALSE(HasCustomCursor(10));
  EXPECT_FALSE(HasCustomCursor(11));
  EXPECT_FALSE(HasCustomCursor(32));
  EXPECT_EQ(ScreenCursor(10).shape(), Qt::ArrowCursor);  // broken: the default cursor
}

TEST_F(Cursors, NumberZeroReplacesTheDefault) {
  Write(0, IcoFile(2, 3, 4, qRgba(0, 255, 0, 255)));
  LoadCursors();
  // No 32.ico exists, so the number gets the default, which file 0 has replaced.
  EXPECT_EQ(ScreenCursor(32).shape(), Qt::BitmapCursor);
  EXPECT_EQ(ScreenCursor(32).hotSpot(), QPoint(3, 4));
}

TEST_F(Cursors, NumberZeroIsTheDefaultOfEveryWindowShown) {
  Write(0, IcoFile(2, 3, 4, qRgba(0, 255, 0, 255)));
  LoadCursors();
  QWidget window;  // like the backdrop during the intro, or a message box
  QWidget own;
  // A widget's own cursor must win over the replaced default.
  own.setCursor(Qt::CrossCursor);
  window.show();
  own.show();
  EXPECT_EQ(window.cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(window.cursor().hotSpot(), QPoint(3, 4));
  EXPECT_EQ(own.cursor().shape(), Qt::CrossCursor);
}

TEST_F(Cursors, PipesCountAsMissing) {
  // A FIFO without a writer would block a plain open forever: the start must go on.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath("data/cursors/5.ico")).constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath("lang.ini")).constData(), 0600), 0);
  // An ordinary file beside the pipe shows that loading still works for the others.
  Write(6, IcoFile(2, 1, 2, qRgba(0, 0, 0, 255)));
  OpenLangIni();
  LoadCursors();
  EXPECT_EQ(LangString("A"), QString());
  FreeLangIni();
  EXPECT_FALSE(HasCustomCursor(5));
  EXPECT_TRUE(HasCustomCursor(6));
}

TEST_F(Cursors, PlainIconHasHotspotAtOrigin) {
  // In a type 1 container the same two fields are no hotspot, so 9, 9 must be ignored.
  Write(8, IcoFile(1, 9, 9, qRgba(0, 0, 0, 255)));
  LoadCursors();
  ASSERT_TRUE(HasCustomCursor(8));
  EXPECT_EQ(ScreenCursor(8).hotSpot(), QPoint(0, 0));
}

}  // namespace
