#pragma once

// Saving the finished picture at the photo's own size: the photo decoded at full size ahead of
// time on a thread of its own, and the save itself, which finishes the picture band by band and
// hands each band to a thread that encodes it into the file while the next is being finished.

#include <QImage>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "FinishedPicture.h"
#include "Photo.h"
#include "PictureFile.h"

// The photo at its own size (DecodePhotoSource), decoded in the background and kept for the saves
// to come. One photo at a time: preparing another drops the first. Used from one thread.
class TFullSizePhoto {
 public:
  TFullSizePhoto();
  ~TFullSizePhoto();  // waits for decodes still running
  TFullSizePhoto(const TFullSizePhoto&) = delete;
  TFullSizePhoto& operator=(const TFullSizePhoto&) = delete;

  // Starts decoding source unless its picture is here or on the way.
  void Prepare(const TPhotoSource& source);
  // Waits at most wait for source's picture; true once it is decoded, well or not (Status says
  // which), and at once when no decode of source was started.
  bool Wait(const TPhotoSource& source, std::chrono::milliseconds wait);
  // Source's picture and how its decode went, once Wait has said it is decoded; a null picture
  // and a failure when it is not here.
  QImage Picture(const TPhotoSource& source) const;
  TPhotoStatus Status(const TPhotoSource& source) const;
  // Drops the picture; a decode under way is left to end by itself.
  void Release();
  // Whether a picture of this size is kept between saves: at most an eighth of the memory, and at
  // most kMaxKeptBytes.
  static bool Keeps(QSize size);
  static constexpr qint64 kMaxKeptBytes = qint64{768} << 20;

 private:
  struct TJob;
  std::shared_ptr<TJob> current_;
  std::vector<std::shared_ptr<TJob>> ending_;  // dropped while decoding: joined once done
  void ReapEnded(bool wait);
};

// How a save at the source's size ended.
enum class TFullSizeSaveResult { Done, Cancelled, DrawingFailed, WriteFailed };
struct TFullSizeSaveOutcome {
  TFullSizeSaveResult Result = TFullSizeSaveResult::Done;
  TSaveFailure Failure = TSaveFailure::None;  // with WriteFailed
};

// Told the fraction of the picture's rows in the file so far (below 1 until every row is in),
// from the calling thread, after each band and every few tens of milliseconds while the file is
// written; false cancels.
using TSaveProgress = std::function<bool(double written)>;

// Finishes photo (the source at its own size, Format_RGB888) as FinishBandsAtSourceSize does and
// writes it to fileName through TPictureFileWriter, the bands encoded in order on a thread of
// their own. The element drawing runs on the calling thread. Cancelled or failed, no file is left
// and an existing one stays as it was.
TFullSizeSaveOutcome SaveAtSourceSize(const QImage& photo, const TFinishLayers& layers,
                                      const TLayerToSource& map,
                                      const TDrawElementsOverRows& drawElements,
                                      const TElementsCoverRows& elementsCover,
                                      const QString& fileName, TPictureFormat format,
                                      const TSaveProgress& progress);
