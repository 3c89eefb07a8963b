// Saving the finished picture at the photo's own size: the file the streamed save writes against
// the picture finished whole and encoded at once, its progress, and cancelling it at each stage.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cmath>
#include <memory>

#include <sys/resource.h>

#include "ColourProfile.h"
#include "FullSizeSave.h"
#include "TexturedPhoto.h"
#include "TiledLayer.h"

namespace {

using F = TPictureFormat;

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A photo larger than the editing size (it halves once) as a JPEG, restyled at the editing size:
// a painted and marked body with a soft edge and a tinted window. No elements: they need GL.
class FullSizeSave : public ::testing::Test {
 protected:
  static constexpr int kW = 2600, kH = 1100;

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(textured_photo::Make(kW, kH).save(&buffer, "JPEG", 92));
    source_ = TPhotoSource{buffer.data(), false, QSize(kW, kH)};
    ASSERT_EQ(source_.Step(), 2);
    QImage prepared;
    ASSERT_TRUE(PreparePhotoBytes(source_.Bytes, false, prepared).Ok());
    const int w = prepared.width(), h = prepared.height();
    for (auto* l : {&photo_, &paint_, &tint_}) *l = std::make_unique<TTiledLayer>();
    photo_->LoadFromBitmap(prepared);
    for (auto* l : {photo_.get(), paint_.get(), tint_.get()}) l->Width = w, l->Height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float dx = (x - 0.5f * w) / (0.3f * w), dy = (y - 0.6f * h) / (0.25f * h);
        const float r = std::sqrt(dx * dx + dy * dy);
        const auto coverage = uint8_t(r < 1 ? std::min((1 - r) * 30.0f, 1.0f) * 255 : 0);
        uint8_t* p = photo_->Pixel(x, y);
        p[3] = uint8_t(255 - coverage);
        uint8_t* paint = paint_->Pixel(x, y);
        paint[0] = 200, paint[1] = 40, paint[2] = uint8_t((p[0] + p[1] + p[2]) / 6);
        paint[3] = coverage;
        if (y > h / 4 && y < h / 3 && x > w / 3 && x < 2 * w / 3) {
          uint8_t* t = tint_->Pixel(x, y);
          t[0] = 10, t[1] = 20, t[2] = 30, t[3] = 180;
        }
      }
    layers_ = TFinishLayers{photo_.get(), paint_.get(), tint_.get(), w, h, 1.0f, 0.8f, true};
    map_ = LayerToSource(source_);
    ASSERT_TRUE(DecodePhotoSource(source_, decoded_).Ok());
  }

  // The picture finished whole, in place.
  QImage FinishedWhole() const {
    QImage picture = decoded_;
    EXPECT_TRUE(FinishAtSourceSize(picture, layers_, map_, {}));
    return picture;
  }

  TFullSizeSaveOutcome Save(const QString& path, F format, const TSaveProgress& progress) {
    return SaveAtSourceSize(decoded_, layers_, map_, {}, {}, path, format, progress);
  }

  QTemporaryDir dir_;
  TPhotoSource source_;
  std::unique_ptr<TTiledLayer> photo_, paint_, tint_;
  TFinishLayers layers_;
  TLayerToSource map_;
  QImage decoded_;
};

// The streamed file holds the picture finished whole: the same bytes as encoding it at once for
// JPEG and BMP, the same pixels for PNG. The progress rises with the rows in the file up to all
// of them, never reaching 1 (the caller's end), and the finished picture leaves the photo as it
// was.
TEST_F(FullSizeSave, WritesThePictureFinishedWholeWithProgressFromTheRowsWritten) {
  const QImage whole = FinishedWhole();
  ASSERT_FALSE(whole == decoded_);
  const QImage photoBefore = decoded_.copy();
  for (const F format : {F::Jpeg, F::Png, F::Bmp}) {
    SCOPED_TRACE(int(format));
    const QString path = dir_.filePath("car." + PictureExtension(format));
    std::vector<double> reports;
    const auto outcome = Save(path, format, [&](double done) {
      reports.push_back(done);
      return true;
    });
    ASSERT_EQ(outcome.Result, TFullSizeSaveResult::Done);
    const QByteArray bytes = ReadAll(path);
    if (format == F::Png) {
      QImage read = QImage::fromData(bytes, "PNG");
      read.setColorSpace(QColorSpace());  // the pixels alone
      EXPECT_EQ(read.convertToFormat(QImage::Format_RGB888), whole);
      EXPECT_FALSE(PngIccProfile(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size())
                       .isEmpty());
    } else {
      EXPECT_EQ(bytes, EncodePicture(whole, format));
    }
    ASSERT_GE(reports.size(), 5u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_LT(reports.back(), 1.0);
    EXPECT_EQ(reports.back(), 0.999);
  }
  EXPECT_EQ(decoded_, photoBefore);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files),
            (QStringList{"car.bmp", "car.jpg", "car.png"}));  // no temporary file left
}

// Cancelled before the first row is written (while the first bands are finished) or midway
// through the file, in each format: nothing new in the folder and the old file byte for byte.
TEST_F(FullSizeSave, CancelLeavesNoFileAndKeepsTheOldOne) {
  const struct {
    const char* stage;
    double cancelFrom;  // the first report at or past this is answered with Cancel
  } stages[] = {{"finishing", 0.0}, {"encoding", 0.4}};
  for (const F format : {F::Jpeg, F::Png, F::Bmp})
    for (const auto& stage : stages) {
      SCOPED_TRACE(std::string(stage.stage) + " " + PictureExtension(format).toStdString());
      const QString path = dir_.filePath("kept." + PictureExtension(format));
      {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the picture saved last time");
      }
      double last = -1;
      int afterCancel = 0;
      bool cancelled = false;
      const auto outcome = Save(path, format, [&](double done) {
        if (cancelled) ++afterCancel;
        last = done;
        cancelled = cancelled || done >= stage.cancelFrom;
        return !cancelled;
      });
      EXPECT_EQ(outcome.Result, TFullSizeSaveResult::Cancelled);
      EXPECT_EQ(afterCancel, 0) << "asked again after the cancel";
      if (stage.cancelFrom > 0) {
        EXPECT_LT(last, 0.9);
      }
      EXPECT_EQ(ReadAll(path), QByteArray("the picture saved last time"));
      EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
      QFile::remove(path);
    }
}

// A folder that is gone is said so, and nothing is written. A file that stops growing partway
// (a file size limit, which holds for every user, root included) fails the save in each format
// and keeps the old file.
TEST_F(FullSizeSave, AFailedWriteIsReportedAndKeepsTheOldFile) {
  const auto outcome = Save(dir_.filePath("gone/car.jpg"), F::Jpeg, {});
  EXPECT_EQ(outcome.Result, TFullSizeSaveResult::WriteFailed);
  EXPECT_EQ(outcome.Failure, TSaveFailure::FolderMissing);

  for (const F format : {F::Jpeg, F::Png, F::Bmp}) {
    SCOPED_TRACE(int(format));
    const QString path = dir_.filePath("kept." + PictureExtension(format));
    {
      QFile old(path);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("the picture saved last time");
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 << 10;  // a fraction of each file
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failed = Save(path, format, {});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(failed.Result, TFullSizeSaveResult::WriteFailed);
    EXPECT_NE(failed.Failure, TSaveFailure::None);
    EXPECT_EQ(ReadAll(path), QByteArray("the picture saved last time"));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    QFile::remove(path);
  }
}

// The background decode gives DecodePhotoSource's picture, for the source it was asked for only;
// another source starts again, a damaged one says so, and a dropped one is gone.
TEST_F(FullSizeSave, TheBackgroundDecodeIsThePhotoAtItsOwnSize) {
  TFullSizePhoto full;
  // Nothing asked yet: nothing to wait for, and nothing there.
  EXPECT_TRUE(full.Wait(source_, std::chrono::milliseconds(0)));
  EXPECT_FALSE(full.Status(source_).Ok());
  EXPECT_TRUE(full.Picture(source_).isNull());
  full.Prepare(source_);
  ASSERT_TRUE(full.Wait(source_, std::chrono::seconds(30)));
  ASSERT_TRUE(full.Status(source_).Ok());
  EXPECT_EQ(full.Picture(source_), decoded_);
  full.Prepare(source_);  // the same photo: kept
  EXPECT_TRUE(full.Wait(source_, std::chrono::milliseconds(0)));
  EXPECT_EQ(full.Picture(source_), decoded_);

  TPhotoSource mirrored = source_;
  mirrored.Mirrored = true;
  EXPECT_TRUE(full.Picture(mirrored).isNull());
  full.Prepare(mirrored);
  ASSERT_TRUE(full.Wait(mirrored, std::chrono::seconds(30)));
  QImage expected;
  ASSERT_TRUE(DecodePhotoSource(mirrored, expected).Ok());
  EXPECT_EQ(full.Picture(mirrored), expected);
  EXPECT_TRUE(full.Picture(source_).isNull());

  TPhotoSource damaged = source_;
  damaged.Bytes = source_.Bytes.left(source_.Bytes.size() / 2);
  full.Prepare(damaged);
  ASSERT_TRUE(full.Wait(damaged, std::chrono::seconds(30)));
  EXPECT_FALSE(full.Status(damaged).Ok());
  EXPECT_TRUE(full.Picture(damaged).isNull());
  full.Prepare(source_);
  full.Release();
  EXPECT_TRUE(full.Picture(source_).isNull());
  // Dropped while decoding: the destructor waits for it.
  full.Prepare(mirrored);
  EXPECT_TRUE(TFullSizePhoto::Keeps(QSize(4000, 3000)));
  EXPECT_FALSE(TFullSizePhoto::Keeps(QSize(32768, 32768)));
}

}  // namespace
