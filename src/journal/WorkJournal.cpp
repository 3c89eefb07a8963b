#include "WorkJournal.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
// How often a journal that failed tries the disk again while the work does not change.
constexpr auto kRetryInterval = std::chrono::seconds(2);
// Room kept allocated ahead of the file's end: the next start (its last size, up to a bound)
// and some steps.
constexpr int64_t kMaxStartReserve = int64_t(64) << 20;
constexpr int64_t kStepReserve = int64_t(2) << 20;
constexpr int kWriterNice = 10;
// Tile buffers kept for reuse: a whole layer's worth.
constexpr size_t kKeptBuffers = size_t(TTiledLayer::TilesPerSide) * TTiledLayer::TilesPerSide;

bool WriteAllBytes(int fd, const QByteArray& bytes) {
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

// Frees what a file has allocated past its end (truncating to its own length does).
void GiveUpRoomAhead(int fd) {
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0) (void)!::ftruncate(fd, st.st_size);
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
  writerPath_ = path_;
  interface_ = std::make_unique<QObject>();
  lastSync_ = std::chrono::steady_clock::now();
  if (!lock_) {
    // Told at once; the writer tries the folder again.
    failed_ = true;
    failures_ = 1;
    lockHeld_ = false;
    probing_ = true;
    nextProbe_ = lastSync_ + kRetryInterval;
  }
  thread_ = std::thread([this] { Run(); });
  if (session_.History) session_.History->SetObserver([this](const THistoryChange& c) { Observe(c); });
  if (!lock_) TellInterface();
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
  interface_.reset();  // news not yet followed go with it
  Close();
  QFile::remove(path_);
  QFile::remove(path_ + QStringLiteral(".new"));
  if (!lock_) lock_ = std::move(takenLock_);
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
      // Nothing more to write: sync once the interval since the last sync is over, and try a
      // failed journal's folder again now and then.
      const auto woken = [this] { return !jobs_.empty() || stopping_; };
      if (unsynced_ || probing_) {
        auto until = probing_ ? nextProbe_ : lastSync_ + kSyncInterval;
        if (unsynced_) until = std::min(until, lastSync_ + kSyncInterval);
        if (!wake_.wait_until(lock, until, woken)) {
          lock.unlock();
          const auto now = std::chrono::steady_clock::now();
          if (unsynced_ && now >= lastSync_ + kSyncInterval) SyncNow();
          if (probing_ && now >= nextProbe_) Probe();
          lock.lock();
        }
      } else {
        wake_.wait(lock, woken);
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
  if (fd_ >= 0 && unsynced_ && !Sync(fd_)) Fail();
  unsynced_ = false;
  lastSync_ = std::chrono::steady_clock::now();
}

bool TWorkJournal::Write(int fd, const QByteArray& bytes) {
  if (const int error = InjectedWriteError.load()) {
    errno = error;
    return false;
  }
  return WriteAllBytes(fd, bytes);
}

bool TWorkJournal::Sync(int fd) {
  if (const int error = InjectedWriteError.load()) {
    errno = error;
    return false;
  }
  return ::fdatasync(fd) == 0;
}

bool TWorkJournal::AllocateAhead(int fd, int64_t offset, int64_t length) {
  if (const int error = InjectedWriteError.load()) {
    errno = error;
    return false;
  }
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(length)) == 0;
}

int64_t TWorkJournal::ReserveBytes() const {
  return std::min(lastStartBytes_, kMaxStartReserve) + kStepReserve;
}

void TWorkJournal::Fail() {
  Close();
  failed_ = true;
  if (probing_) return;
  // The records from here on are dropped until a new start: the file stays as it was, the work up
  // to the failure recoverable from it.
  probing_ = true;
  nextProbe_ = std::chrono::steady_clock::now() + kRetryInterval;
  ++failures_;
  TellInterface();
}

bool TWorkJournal::FolderTakesWrites() {
  if (!lockHeld_) {
    if (!QDir().mkpath(folder_)) return false;
    auto lock = TJournalLock::Take(writerPath_ + QStringLiteral(".lock"));
    if (!lock) return false;
    std::lock_guard guard(lockMutex_);
    takenLock_ = std::move(lock);
    lockHeld_ = true;
  }
  // The room the next start needs, taken in the file it is written to (and kept for it).
  const QByteArray name = QFile::encodeName(writerPath_ + QStringLiteral(".new"));
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, 0) == 0 && AllocateAhead(fd, 0, lastStartBytes_ + ReserveBytes());
  if (!ok && errno == EOPNOTSUPP) {
    // A file system that cannot allocate ahead: whether a block can be written is all to know.
    ok = Write(fd, QByteArray(4096, '\0')) && Sync(fd);
    ok = ::ftruncate(fd, 0) == 0 && ok;
  }
  ::close(fd);
  if (!ok) ::unlink(name.constData());
  return ok;
}

void TWorkJournal::Probe() {
  nextProbe_ = std::chrono::steady_clock::now() + kRetryInterval;
  if (!probing_ || !FolderTakesWrites()) return;
  probing_ = false;
  writableAfter_ = failures_.load();
  TellInterface();
}

void TWorkJournal::TellInterface() {
  // Without an event loop the news wait for the next history event.
  if (!QCoreApplication::instance()) return;
  QMetaObject::invokeMethod(
      interface_.get(),
      [this] {
        FollowWriter(false);
        CallOwedHooks();
      },
      Qt::QueuedConnection);
}

void TWorkJournal::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TWorkJournal::WriteStart(const QString& path, const QByteArray& start) {
  writerPath_ = path;
  // A failed journal starts again once a probe has found the folder writable.
  if (probing_) return;
  // The new start is written beside the old file and put in its place only once it is on the
  // disk: a crash in between leaves the old journal whole. The old file's room ahead is given
  // up first: on a full disk it is the room the new start goes into.
  GiveUpRoomAhead(fd_);
  Close();
  const QString fresh = path + QStringLiteral(".new");
  const QByteArray freshName = QFile::encodeName(fresh);
  // Not truncated on opening: the room a probe allocated in it stays (a file left by a crash is
  // emptied).
  const int fd = ::open(freshName.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail();
  lastStartBytes_ = start.size();
  const int64_t reserve = ReserveBytes();
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && (st.st_size == 0 || ::ftruncate(fd, 0) == 0);
  const bool allocated = ok && AllocateAhead(fd, 0, start.size() + reserve);
  ok = ok && Write(fd, start) && Sync(fd);
  ::close(fd);
  if (!ok || std::rename(freshName.constData(), QFile::encodeName(path).constData()) != 0) {
    ::unlink(freshName.constData());
    return Fail();
  }
  SyncFolder(folder_);
  fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) return Fail();
  fileEnd_ = start.size();
  allocatedEnd_ = allocated ? fileEnd_ + reserve : fileEnd_;
  unsynced_ = false;
  if (failed_.exchange(false)) {
    resumedAfter_ = failures_.load();
    TellInterface();
  }
}

void TWorkJournal::Append(const QByteArray& record) {
  if (fd_ < 0) return;
  if (!Write(fd_, record)) return Fail();
  unsynced_ = true;
  fileEnd_ += record.size();
  // The room ahead is topped up once half of it is used; on a full disk it shrinks instead.
  if (allocatedEnd_ - fileEnd_ < ReserveBytes() / 2) AllocateRoomAhead();
}

void TWorkJournal::AllocateRoomAhead() {
  const int64_t reserve = ReserveBytes();
  if (AllocateAhead(fd_, fileEnd_, reserve)) allocatedEnd_ = fileEnd_ + reserve;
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
        pending, workName = session_.Files.WorkName()]() mutable {
    if (!pending->CopyInto(snapshotLayers_)) return;
    if (probing_) return;  // nothing to write it to; the journal starts again once it can
    project.Layers = snapshotLayers_;
    QByteArray start = JournalHeader();
    AppendJournalRecord(start, TJournalRecordType::Source, EncodeJournalSource(source, workName));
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

void TWorkJournal::FollowWriter(bool atEvent) {
  if (!lock_) {
    std::lock_guard guard(lockMutex_);
    lock_ = std::move(takenLock_);
  }
  const uint32_t failures = failures_.load();
  if (failures != seenFailures_) {
    seenFailures_ = failures;
    if (!suspended_) {
      // What the writer was given since is not written: the journal starts afresh when it can.
      suspended_ = true;
      started_ = false;
      if (pending_) pending_->Cancel();
      pending_.reset();
      CancelSteps();
    }
    if (!failureTold_) failureTold_ = failureOwed_ = true;
  }
  if (suspended_ && writableAfter_.load() == seenFailures_) {
    suspended_ = false;
    started_ = false;
    // A history event starts the journal itself; otherwise the work as it stands does, if it holds
    // anything unsaved.
    if (!atEvent && session_.History && session_.History->Modified()) Restart(true);
  }
  if (failureTold_ && !suspended_ && resumedAfter_.load() == seenFailures_) {
    failureTold_ = false;
    resumeOwed_ = true;
  }
}

void TWorkJournal::CallOwedHooks() {
  if (failureOwed_) {
    failureOwed_ = false;
    if (OnFailure) OnFailure();
  }
  if (resumeOwed_) {
    resumeOwed_ = false;
    if (OnResumed) OnResumed();
  }
}

void TWorkJournal::Observe(const THistoryChange& change) {
  if (change.Event != THistoryEvent::Changing) {
    FollowWriter(true);
    // With an event loop the hooks wait for it: a message shown inside a history step would run
    // the loop in the middle of the step.
    if (!QCoreApplication::instance()) CallOwedHooks();
  }
  if (suspended_) {
    switch (change.Event) {
      case THistoryEvent::Step:
      case THistoryEvent::Undone:
      case THistoryEvent::Redone:
        // The work changed while it is not protected: the disk is tried again at once.
        Post([this] { Probe(); });
        return;
      case THistoryEvent::Cleared:
      case THistoryEvent::Saved:
        break;  // the file is removed as usual
      default:
        return;
    }
  }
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
    QFile::remove(old + QStringLiteral(".new"));
    const QByteArray name = QFile::encodeName(path);
    writerPath_ = path;
    lockHeld_ = true;
    // A failed journal leaves the recovered file as it is until it starts afresh.
    if (probing_) return;
    // Cutting the file frees the room its writer had allocated ahead too: it is taken again as
    // after a start, so a disk filling up does not stop the next records and snapshot at once.
    if (::truncate(name.constData(), goodBytes) != 0) return Fail();
    fd_ = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) return Fail();
    unsynced_ = true;
    fileEnd_ = allocatedEnd_ = goodBytes;
    // The start and the steps after it: never less room than its start needs.
    lastStartBytes_ = goodBytes;
    AllocateRoomAhead();
  });
  Flush();
  if (!lock_) {
    std::lock_guard guard(lockMutex_);
    lock_ = std::move(takenLock_);
  }
  if (lock_) lock_->Remove();
  lock_ = std::move(lock);
  path_ = path;
  started_ = true;
  ++journalGeneration_;
  handedOver_ = goodBytes;
}
