/*
 * Decodes a photo on a background thread, and saves a finished picture with one thread finishing
 * bands while another encodes them. TFullSizePhoto has one current job, which Wait, Picture and
 * Status recognise by its source; replaced jobs stay in a list until their threads are joined.
 * SaveAtSourceSize passes a few band buffers round through TBandPipe: the calling thread takes a
 * free one and sends it filled, and the encoder writes it and gives it back. The pipe has to be
 * destroyed before the writer's failure is read and the file committed.
 */
#include "FullSizeSave.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The decoding thread uses the job through a raw pointer, so a job may be destroyed only after its
// thread is joined. Source is set before the thread starts and stays unchanged, which lets Holds
// read it without Lock; Lock guards Done, Picture and Status.
struct TFullSizePhoto::TJob {
  TPhotoSource Source;
  std::mutex Lock;
  std::condition_variable Decoded;
  bool Done = false;
  QImage Picture;
  TPhotoStatus Status;
  std::thread Thread;

  // Compares the address and length of the bytes, not their contents, so equal bytes in another
  // buffer count as a different photo.
  bool Holds(const TPhotoSource& source) const {
    return Source.Bytes.constData() == source.Bytes.constData() &&
           Source.Bytes.size() == source.Bytes.size() && Source.Mirrored == source.Mirrored &&
           Source.Size == source.Size;
  }
  bool IsDone() {
    const std::lock_guard<std::mutex> hold(Lock);
    return Done;
  }
};

TFullSizePhoto::TFullSizePhoto() = default;

TFullSizePhoto::~TFullSizePhoto() {
  // Moves the current job into ending_, so that the waiting reap joins it too; destroying a
  // joinable std::thread would terminate the program.
  Release();
  ReapEnded(true);
}

void TFullSizePhoto::Prepare(const TPhotoSource& source) {
  ReapEnded(false);
  if (current_ && current_->Holds(source)) return;
  Release();
  if (!source.Present()) return;
  auto job = std::make_shared<TJob>();
  job->Source = source;  // shares the bytes
  TJob* decoding = job.get();
  job->Thread = std::thread([decoding] {
    QImage picture;
    // Decoded outside the lock, so IsDone, Picture and Status do not block for the whole decode;
    // the results then appear together with Done.
    const TPhotoStatus status = DecodePhotoSource(decoding->Source, picture);
    const std::lock_guard<std::mutex> hold(decoding->Lock);
    decoding->Picture = std::move(picture);
    decoding->Status = status;
    decoding->Done = true;
    decoding->Decoded.notify_all();
  });
  current_ = std::move(job);
}

bool TFullSizePhoto::Wait(const TPhotoSource& source, std::chrono::milliseconds wait) {
  if (!current_ || !current_->Holds(source)) return true;
  std::unique_lock<std::mutex> hold(current_->Lock);
  // The predicate covers a decode that ended before the wait began as well as spurious wakeups; on
  // a timeout it returns Done as it stands.
  return current_->Decoded.wait_for(hold, wait, [this] { return current_->Done; });
}

QImage TFullSizePhoto::Picture(const TPhotoSource& source) const {
  if (!current_ || !current_->Holds(source)) return {};
  const std::lock_guard<std::mutex> hold(current_->Lock);
  return current_->Done ? current_->Picture : QImage();
}

TPhotoStatus TFullSizePhoto::Status(const TPhotoSource& source) const {
  if (!current_ || !current_->Holds(source)) return {TPhotoError::Damaged, QSize()};
  const std::lock_guard<std::mutex> hold(current_->Lock);
  return current_->Done ? current_->Status : TPhotoStatus{TPhotoError::Damaged, QSize()};
}

void TFullSizePhoto::Release() {
  if (!current_) return;
  ending_.push_back(std::move(current_));
  current_.reset();
  ReapEnded(false);
}

// Without wait, joins just the jobs whose Done is set, where the thread has little left to do;
// with wait, blocks until each decode ends.
void TFullSizePhoto::ReapEnded(bool wait) {
  for (auto it = ending_.begin(); it != ending_.end();) {
    if (wait || (*it)->IsDone()) {
      (*it)->Thread.join();
      it = ending_.erase(it);
    } else {
      ++it;
    }
  }
}

bool TFullSizePhoto::Keeps(QSize size) {
  // Widened to 64 bits before multiplying: 20000 x 15000 pixels take 900,000,000 bytes, which is
  // over kMaxKeptBytes (805,306,368), so that picture is not kept whatever the memory.
  const qint64 bytes = qint64{size.width()} * size.height() * 3;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // When sysconf cannot tell, 4 GiB is assumed, which makes the limit 512 MiB.
  const qint64 memory = pages > 0 && pageSize > 0 ? qint64{pages} * pageSize : qint64{1} << 32;
  return bytes <= std::min(memory / 8, kMaxKeptBytes);
}

namespace {

// Rows encoded between looks at the cancel flag: a few milliseconds of work.
constexpr int kRowsBetweenChecks = 16;
// How often the waiting thread reports progress.
constexpr std::chrono::milliseconds kProgressInterval(40);
// Bands in flight: one being finished, one being encoded, one waiting between them.
constexpr int kBands = 3;

// The bands between the finishing thread and the encoding one.
class TBandPipe {
 public:
  TBandPipe(TPictureFileWriter& writer, int width, int rows) : writer_(writer) {
    for (auto& band : bands_) {
      band = QImage(width, rows, QImage::Format_RGB888);
      // Leaves made_ false and starts no encoder, so the caller has to check Made before using the
      // pipe.
      if (band.isNull()) return;
      free_.push_back(&band);
    }
    made_ = true;
    encoder_ = std::thread([this] { Encode(); });
  }
  ~TBandPipe() {
    // Wakes the encoder if it is waiting; after the join nothing uses writer_ or the bands any
    // more.
    Stop();
    if (encoder_.joinable()) encoder_.join();
  }
  bool Made() const { return made_; }

  // A free band, waiting for one up to interval; null when none came or the pipe stopped.
  QImage* Free(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, interval, [this] { return !free_.empty() || stopped_; });
    if (free_.empty() || stopped_) return nullptr;
    QImage* band = free_.front();
    free_.pop_front();
    return band;
  }
  void Send(QImage* band, int rows) {
    const std::lock_guard<std::mutex> hold(lock_);
    ready_.push_back({band, rows});
    changed_.notify_all();
  }
  // No more bands: the encoder ends once the last is written.
  void Close() {
    const std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    changed_.notify_all();
  }
  void Stop() {
    // The atomic lets Encode notice a stop between groups of rows without the lock. stopped_ is
    // its counterpart under the lock, where the wait predicates read it, so no wakeup is missed.
    stop_ = true;
    const std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
    changed_.notify_all();
  }
  // Waits up to interval for the encoder to end; true once it has.
  bool WaitEnded(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, interval, [this] { return ended_; });
  }
  bool Stopped() const { return stop_; }
  bool Failed() const { return failed_; }
  int RowsWritten() const { return rows_; }

 private:
  struct TReady {
    QImage* Band;
    int Rows;
  };
  void Encode() {
    for (;;) {
      TReady next{};
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return !ready_.empty() || closed_ || stopped_; });
        // After Close the queue is still drained, as the loop ends only once ready_ is empty;
        // after Stop the queued bands are dropped.
        if (stopped_ || ready_.empty()) break;
        next = ready_.front();
        ready_.pop_front();
      }
      // Runs without the lock, so Free and Send can go on meanwhile; the band is the encoder's
      // alone until it returns to free_. A band of 40 rows is written as 16, 16 and 8.
      for (int r = 0; r < next.Rows && !stop_; r += kRowsBetweenChecks) {
        const int count = std::min(kRowsBetweenChecks, next.Rows - r);
        if (!writer_.WriteRows(next.Band->constScanLine(r), next.Band->bytesPerLine(), count)) {
          failed_ = true;
          stop_ = true;
          break;
        }
        rows_ += count;
      }
      const std::lock_guard<std::mutex> hold(lock_);
      // Carries a failed write over to stopped_, so a thread waiting in Free wakes and gets null.
      if (stop_) stopped_ = true;
      free_.push_back(next.Band);
      changed_.notify_all();
    }
    const std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
    changed_.notify_all();
  }

  TPictureFileWriter& writer_;
  QImage bands_[kBands];
  bool made_ = false;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<QImage*> free_;
  std::deque<TReady> ready_;
  bool closed_ = false, stopped_ = false, ended_ = false;
  std::atomic<bool> stop_{false}, failed_{false};
  std::atomic<int> rows_{0};
  std::thread encoder_;
};

}  // namespace

TFullSizeSaveOutcome SaveAtSourceSize(const QImage& photo, const TFinishLayers& layers,
                                      const TLayerToSource& map,
                                      const TDrawElementsOverRows& drawElements,
                                      const TElementsCoverRows& elementsCover,
                                      const QString& fileName, TPictureFormat format,
                                      const TSaveProgress& progress) {
  using R = TFullSizeSaveResult;
  TPictureFileWriter writer;
  if (const TSaveFailure failure = writer.Begin(fileName, format, photo.size());
      failure != TSaveFailure::None)
    return {R::WriteFailed, failure};
  const int height = photo.height();
  bool cancelled = false;
  const auto report = [&](const TBandPipe& pipe) {
    // Once progress has returned false, it is not called again and every later report is false
    // too. An empty progress function cannot cancel.
    if (cancelled) return false;
    const double written = std::min(double(pipe.RowsWritten()) / height, 0.999);
    cancelled = progress && !progress(written);
    return !cancelled;
  };
  bool finished = false;
  {
    TBandPipe pipe(writer, photo.width(), std::min(kFinishBandRows, height));
    if (!pipe.Made()) return {R::WriteFailed, TSaveFailure::WriteFailed};
    TBandFlow flow;
    flow.Next = [&]() -> QImage* {
      for (;;) {
        if (!report(pipe) || pipe.Stopped()) return nullptr;
        // Free also returns null when the interval passes without a band, so the loop reports and
        // tries again; progress and cancelling keep working while the encoder is behind.
        if (QImage* band = pipe.Free(kProgressInterval)) return band;
      }
    };
    flow.Done = [&](QImage& band, int, int rows) {
      // From here the band belongs to the encoder and must not be drawn on until Free hands it out
      // again.
      pipe.Send(&band, rows);
      return report(pipe) && !pipe.Stopped();
    };
    finished = FinishBandsAtSourceSize(photo, layers, map, drawElements, elementsCover, flow);
    if (finished) {
      // Needed before the pipe is destroyed, whose Stop would drop bands still queued. The wait
      // below also ends after a failed write, since Encode sets ended_ however it leaves its loop.
      pipe.Close();
      while (!pipe.WaitEnded(kProgressInterval))
        if (!report(pipe)) break;
      if (!cancelled && !pipe.Failed()) report(pipe);  // every row is in

    }
    if (!finished || cancelled) pipe.Stop();
  }  // the encoder has ended
  if (cancelled) return {R::Cancelled, TSaveFailure::None};
  // Checked before finished: a failed write stops the pipe and can leave finished false, which
  // would otherwise be reported as DrawingFailed.
  if (writer.Failure() != TSaveFailure::None) return {R::WriteFailed, writer.Failure()};
  if (!finished) return {R::DrawingFailed, TSaveFailure::None};
  if (const TSaveFailure failure = writer.Commit(); failure != TSaveFailure::None)
    return {R::WriteFailed, failure};
  return {R::Done, TSaveFailure::None};
}
