#include "WorkJournal.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>

#include "EditSession.h"
#include "History.h"
#include "PendingSnapshot.h"
#include "TiledLayer.h"

namespace {

constexpr auto kSyncInterval = std::chrono::seconds(1);
constexpr int kWriterNice = 10;
// Tile buffers kept for reuse: a whole layer's worth.
constexpr size_t kKeptBuffers = size_t(TTiledLayer::TilesPerSide) * TTiledLayer::TilesPerSide;

bool WriteAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::array<QString, kLayerCount> LayerNames() {
  std::array<QString, kLayerCount> names;
  for (int i = 0; i < kLayerCount; ++i) names[size_t(i)] = QLatin1String(kLayerNameKeys[size_t(i)]);
  return names;
}

}  // namespace

QString DefaultJournalFolder() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  const QString base = QStandardPaths::writableLocation(QStandardPaths::StateLocation);
#else
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
  return base + QStringLiteral("/journal");
}

std::unique_ptr<TJournalLock> TJournalLock::Take(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TJournalLock>(new TJournalLock(path, fd));
}

TJournalLock::~TJournalLock() {
  if (fd_ >= 0) ::close(fd_);
}

void TJournalLock::Remove() {
  if (fd_ < 0) return;
  QFile::remove(path_);
  ::close(fd_);
  fd_ = -1;
}

TWorkJournal::TWorkJournal(TEditSession& session, QString folder, size_t budget)
    : session_(session), folder_(std::move(folder)) {
  budget_ = budget ? budget : (session_.History ? session_.History->Budget() : THistory::DefaultBudget);
  // Two editors at once each keep their own file: the name holds the time and the process.
  path_ = folder_ + QStringLiteral("/work-%1-%2-%3.journal")
                        .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmsszzz")))
                        .arg(QCoreApplication::applicationPid())
                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  if (QDir().mkpath(folder_)) lock_ = TJournalLock::Take(path_ + QStringLiteral(".lock"));
  if (!lock_) failed_ = true;
  lastSync_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] { Run(); });
  if (session_.History) session_.History->SetObserver([this](const THistoryChange& c) { Observe(c); });
}

TWorkJournal::~TWorkJournal() {
  if (session_.History) session_.History->SetObserver({});
  if (pending_) pending_->Cancel();
  CancelSteps();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  Close();
  QFile::remove(path_);
  if (lock_) lock_->Remove();
}

void TWorkJournal::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TWorkJournal::Flush() {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  Post([this, done] {
    SyncNow();
    done->set_value();
  });
  finished.wait();
}

void TWorkJournal::Run() {
  // Below the interface thread: on a busy machine the writer waits, the user does not.
  ::setpriority(PRIO_PROCESS, ::gettid(), kWriterNice);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      if (stopping_) break;
      if (unsynced_) {
        // Nothing more to write: sync once the interval since the last sync is over.
        if (!wake_.wait_until(lock, lastSync_ + kSyncInterval,
                              [this] { return !jobs_.empty() || stopping_; })) {
          lock.unlock();
          SyncNow();
          lock.lock();
        }
      } else {
        wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      }
      continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    if (unsynced_ && std::chrono::steady_clock::now() - lastSync_ >= kSyncInterval) SyncNow();
    lock.lock();
  }
  lock.unlock();
  SyncNow();
}

void TWorkJournal::SyncNow() {
  if (fd_ >= 0 && unsynced_ && ::fdatasync(fd_) != 0) Fail();
  unsynced_ = false;
  lastSync_ = std::chrono::steady_clock::now();
}

void TWorkJournal::Fail() {
  failed_ = true;
  Close();
}

void TWorkJournal::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TWorkJournal::WriteStart(const QString& path, const QByteArray& start) {
  if (failed_) return;
  // The new start is written beside the old file and put in its place only once it is on the
  // disk: a crash in between leaves the old journal whole.
  Close();
  const QString fresh = path + QStringLiteral(".new");
  const QByteArray freshName = QFile::encodeName(fresh);
  const int fd = ::open(freshName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail();
  const bool ok = WriteAll(fd, start) && ::fdatasync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(freshName.constData(), QFile::encodeName(path).constData()) != 0) {
    ::unlink(freshName.constData());
    return Fail();
  }
  SyncFolder(folder_);
  fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) return Fail();
  unsynced_ = false;
}

void TWorkJournal::Append(const QByteArray& record) {
  if (fd_ < 0 || failed_) return;
  if (!WriteAll(fd_, record)) return Fail();
  unsynced_ = true;
}

void TWorkJournal::Restart(bool unsaved) {
  TProject project = CaptureProjectWithoutLayers(session_);
  if (project.Width == 0) return;
  TPhotoSource source = std::move(project.Source);
  project.Source = {};
  started_ = true;
  ++journalGeneration_;
  handedOver_ = 0;
  // The layers are copied by the writer; the tiles the work changes meanwhile are claimed first.
  if (pending_) pending_->Cancel();
  pending_.reset();
  // The last snapshot's claimed tiles are reused once the writer has let go of it.
  std::shared_ptr<TPendingSnapshot> pending;
  if (reusable_ && reusable_.use_count() == 1) {
    pending = std::move(reusable_);
    pending->Reset();
  } else {
    pending = std::make_shared<TPendingSnapshot>();
  }
  reusable_ = pending;
  const auto layers = session_.Layers();
  for (int i = 0; i < kLayerCount; ++i) pending->Layers[size_t(i)] = layers[size_t(i)];
  pending->Width = project.Width;
  pending->Height = project.Height;
  pending_ = pending;
  Post([this, project = std::move(project), source = std::move(source), unsaved, path = path_,
        pending]() mutable {
    if (!pending->CopyInto(snapshotLayers_)) return;
    project.Layers = snapshotLayers_;
    QByteArray start = JournalHeader();
    AppendJournalRecord(start, TJournalRecordType::Source, EncodeJournalSource(source));
    const TJournalSnapshot snapshot{unsaved, source.Mirrored,
                                    EncodeProject(project, QImage(), LayerNames())};
    AppendJournalRecord(start, TJournalRecordType::Snapshot, EncodeJournalSnapshot(snapshot));
    // The copies are encoded: five pictures of the photo's size are not kept for the next
    // snapshot, which maps its memory afresh, nor are the tiles claimed while they were made.
    project.Layers = {};
    snapshotLayers_ = {};
    pending->ReleaseClaimedPixels();
    malloc_trim(0);
    WriteStart(path, start);
  });
}

void TWorkJournal::CancelSteps() {
  for (const auto& step : steps_) step->Cancel();
  steps_.clear();
}

void TWorkJournal::Observe(const THistoryChange& change) {
  if (failed_ && !failureTold_) {
    failureTold_ = disabled_ = true;
    CancelSteps();
    if (OnFailure) OnFailure();
  }
  if (disabled_) return;
  switch (change.Event) {
    case THistoryEvent::Changing:
      if (pending_ && !pending_->Finished.load())
        for (const auto& [layer, index] : change.Tiles) pending_->Claim(layer, index);
      // Steps the writer has read are done with; the others get their copies of these tiles.
      std::erase_if(steps_, [](const auto& step) { return step->Finished.load(); });
      for (const auto& step : steps_)
        for (const auto& [layer, index] : change.Tiles)
          step->Claim(layer, index, [this] { return TakeBuffer(); });
      return;
    case THistoryEvent::Opening:
      // The work as it stands before the step: a new journal's snapshot, or a compacted one.
      if (!started_ || handedOver_.load() > int64_t(budget_)) Restart(session_.History->Modified());
      return;
    case THistoryEvent::Cleared:
      // A new photo or project (its snapshot is taken at its first step): the work before it was
      // saved or given up.
    case THistoryEvent::Saved:
      // The work is in its file: nothing is left to recover until it changes again.
      started_ = false;
      if (pending_) pending_->Cancel();
      pending_.reset();  // reusable_ keeps it for the next snapshot
      CancelSteps();     // their records would go into the file about to be removed
      Post([this, path = path_] {
        Close();
        QFile::remove(path);
        SyncFolder(folder_);
      });
      return;
    case THistoryEvent::Step:
    case THistoryEvent::Undone:
    case THistoryEvent::Redone:
      break;
  }
  // A mirror's tiles do not say what changed, and a journal not started has no snapshot to build
  // on: the work as it is now starts the journal.
  if (!started_ || change.SelfInverse) {
    Restart(true);
    return;
  }
  auto step = std::make_shared<TJournalStep>();
  step->Kind = change.Event == THistoryEvent::Step     ? TJournalStepKind::Step
               : change.Event == THistoryEvent::Undone ? TJournalStepKind::Undo
                                                       : TJournalStepKind::Redo;
  if (change.State) step->State = *change.State;
  for (TPlacedElement& e : step->State.Elements) e.Texture = e.GrayTexture = 0;
  step->View = CaptureProjectView(session_);
  // The writer reads the changed tiles (one colour, or copied into buffers handed back so a step
  // does not wait for fresh memory to be mapped); the interface copies aside only those it
  // changes again before the writer has read them.
  auto tiles = std::make_shared<TPendingStep>();
  const auto layers = session_.Layers();
  for (int i = 0; i < kLayerCount; ++i) tiles->Layers[size_t(i)] = layers[size_t(i)];
  tiles->Tiles.reserve(change.Tiles.size());
  for (size_t i = 0; i < change.Tiles.size(); ++i) {
    const auto [layerIndex, index] = change.Tiles[i];
    if (layerIndex < 0 || layerIndex >= kLayerCount || !layers[size_t(layerIndex)]) continue;
    TJournalTile& t = tiles->Tiles.emplace_back();
    t.Layer = layerIndex;
    t.Index = index;
    // A tile the history knows to be of one colour is not read again: the writer's reading would
    // take the tile's memory into the other core's cache, and the next edit pays to take it back.
    if (i < change.Colors.size() && change.Colors[i]) {
      t.Uniform = true;
      t.Value = *change.Colors[i];
    }
  }
  tiles->Begin();
  // Tiles of pixels count until the writer finds them of one colour.
  for (const TJournalTile& t : tiles->Tiles) {
    const TJournalTileRect g = JournalTileRect(t.Index);
    if (!t.Uniform) handedOver_ += int64_t(g.W) * g.H * 4;
  }
  std::erase_if(steps_, [](const auto& s) { return s->Finished.load(); });
  steps_.push_back(tiles);
  Post([this, step, tiles, generation = journalGeneration_.load()] {
    const bool read = tiles->ReadTiles([this] { return TakeBuffer(); },
                                       [this](std::vector<uint32_t> b) { GiveBackBuffer(std::move(b)); });
    if (!read) return;
    step->Tiles = std::move(tiles->Tiles);
    if (journalGeneration_.load() == generation)
      for (size_t i = 0; i < step->Tiles.size(); ++i)
        if (step->Tiles[i].Uniform && !tiles->KnownAtHandOver(i)) {
          const TJournalTileRect g = JournalTileRect(step->Tiles[i].Index);
          handedOver_ -= int64_t(g.W) * g.H * 4;
        }
    QByteArray record;
    AppendJournalRecord(record, TJournalRecordType::Step, EncodeJournalStep(*step));
    Append(record);
    for (TJournalTile& t : step->Tiles)
      if (!t.Pixels.empty()) GiveBackBuffer(std::move(t.Pixels));
  });
}

std::vector<uint32_t> TWorkJournal::TakeBuffer() {
  std::lock_guard lock(buffersMutex_);
  if (buffers_.empty()) return {};
  std::vector<uint32_t> buffer = std::move(buffers_.back());
  buffers_.pop_back();
  return buffer;
}

void TWorkJournal::GiveBackBuffer(std::vector<uint32_t> buffer) {
  std::lock_guard lock(buffersMutex_);
  if (buffers_.size() < kKeptBuffers) buffers_.push_back(std::move(buffer));
}

void TWorkJournal::Adopt(const QString& path, std::unique_ptr<TJournalLock> lock, qint64 goodBytes) {
  // Whatever this journal had begun goes; the recovered file carries the work on.
  Post([this, old = path_, path, goodBytes] {
    Close();
    if (old != path) QFile::remove(old);
    const QByteArray name = QFile::encodeName(path);
    if (::truncate(name.constData(), goodBytes) != 0) return Fail();
    fd_ = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) return Fail();
    unsynced_ = true;
  });
  Flush();
  if (lock_) lock_->Remove();
  lock_ = std::move(lock);
  path_ = path;
  started_ = true;
  ++journalGeneration_;
  handedOver_ = goodBytes;
}
