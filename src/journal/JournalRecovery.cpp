#include "JournalRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "EditSession.h"
#include "Elements.h"
#include "History.h"
#include "Polygon.h"
#include "TiledLayer.h"

namespace {

// The steps replayed claim at most this many history budgets of bytes.
constexpr int kReplayBudgets = 4;

// The record numbers of the source and of the last snapshot; -1 when missing.
struct TJournalStart {
  int Source = -1;
  int Snapshot = -1;
};
TJournalStart StartOf(const TJournalContents& c) {
  TJournalStart s;
  for (int i = 0; i < int(c.Records.size()); ++i) {
    if (c.Records[size_t(i)].Type == TJournalRecordType::Source && s.Snapshot < 0) s.Source = i;
    if (c.Records[size_t(i)].Type == TJournalRecordType::Snapshot && s.Source >= 0) s.Snapshot = i;
  }
  return s;
}

// The tiles whose pixels the replay knows to be of one colour, by layer and tile: the colour.
using TKnownColors = std::array<std::optional<uint32_t>, size_t(kLayerCount) * TTiledLayer::TilesPerSide *
                                                              TTiledLayer::TilesPerSide>;
std::optional<uint32_t>& KnownColor(TKnownColors& known, const TJournalTile& t) {
  return known[size_t(t.Layer) * TTiledLayer::TilesPerSide * TTiledLayer::TilesPerSide + size_t(t.Index)];
}

void WriteTiles(TEditSession& session, const TJournalStep& step, TKnownColors& known) {
  const auto layers = session.Layers();
  for (const TJournalTile& t : step.Tiles) {
    TTiledLayer& layer = *layers[size_t(t.Layer)];
    const TJournalTileRect g = JournalTileRect(t.Index);
    for (int y = 0; y < g.H; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(layer.Pixel(g.X0, g.Y0 + y));
      if (t.Uniform)
        std::fill_n(row, g.W, t.Value);
      else
        std::memcpy(row, &t.Pixels[size_t(y) * g.W], size_t(g.W) * 4);
    }
    layer.MarkTileDirty(t.Index % TTiledLayer::TilesPerSide, t.Index / TTiledLayer::TilesPerSide);
    KnownColor(known, t) = t.Uniform ? std::optional<uint32_t>(t.Value) : std::nullopt;
  }
}

void Replay(TEditSession& session, TJournalStep& step, TKnownColors& known) {
  THistory* history = session.History.get();
  if (step.Kind == TJournalStepKind::Step) {
    if (history) {
      // The journal holds the tiles as the step left them, the layers as they were before it,
      // which is what undo keeps; a tile the replay left of one colour needs no reading.
      std::vector<THistoryTileChange> changes(step.Tiles.size());
      for (size_t i = 0; i < step.Tiles.size(); ++i) {
        std::optional<uint32_t>& color = KnownColor(known, step.Tiles[i]);
        changes[i].UniformBefore = color;
        color = step.Tiles[i].Uniform ? std::optional<uint32_t>(step.Tiles[i].Value) : std::nullopt;
        changes[i].After = std::move(step.Tiles[i]);
      }
      history->AddStep(std::move(changes), step.State);
    } else {
      WriteTiles(session, step, known);
      ApplyEditState(session, step.State);
    }
  } else {
    // Undo and redo go through the history while it can follow them (it may not reach a step
    // from before the snapshot); the recorded tiles and state make the picture exact either way.
    const bool followed = history && (step.Kind == TJournalStepKind::Undo ? history->Undo()
                                                                           : history->Redo());
    WriteTiles(session, step, known);
    ApplyEditState(session, step.State);
    if (history && !followed) history->Clear();
  }
  ApplyProjectView(session, step.View);
}

// Inflates the step records in order on a thread of its own while the replay parses and applies
// the ones before: inflating costs about as much as applying. A few buffers go back and forth,
// so neither thread maps fresh memory for them (buffers made on another thread would come from
// its own allocator arena, which hands memory back to the system as soon as it is freed).
class TStepInflater {
 public:
  // Inflates the records from first up to (not including) end.
  TStepInflater(const TJournalContents& contents, size_t first, size_t end) : contents_(contents) {
    for (int i = 0; i < kBuffers; ++i) free_.emplace_back();
    thread_ = std::thread([this, first, end] { Run(first, end); });
  }
  ~TStepInflater() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  TStepInflater(const TStepInflater&) = delete;
  TStepInflater& operator=(const TStepInflater&) = delete;

  // The next record's step; false at the end, or at a record that is not a step or does not
  // decode (the inflater stops there).
  bool Next(TJournalStep& step) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    if (ready_.empty()) return false;
    TInflated inflated = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    const bool ok = inflated.Ok && ParseJournalStep(inflated.Raw, step);
    lock.lock();
    free_.push_back(std::move(inflated.Raw));
    lock.unlock();
    changed_.notify_all();
    return ok;
  }

 private:
  static constexpr int kBuffers = 3;
  struct TInflated {
    bool Ok = false;
    QByteArray Raw;
  };

  void Run(size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
      TInflated inflated;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
        if (stopping_) break;
        inflated.Raw = std::move(free_.front());
        free_.pop_front();
      }
      const TJournalRecord& record = contents_.Records[i];
      inflated.Ok = record.Type == TJournalRecordType::Step &&
                    InflateJournalStep(record.Payload, inflated.Raw);
      const bool ok = inflated.Ok;
      {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(inflated));
      }
      changed_.notify_all();
      if (!ok) break;
    }
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }

  const TJournalContents& contents_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QByteArray> free_;
  std::deque<TInflated> ready_;
  bool stopping_ = false;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace

bool HoldsUnsavedWork(const TJournalContents& c) {
  if (c.Header != TJournalHeader::Ours) return false;
  const TJournalStart start = StartOf(c);
  if (start.Snapshot < 0) return false;
  if (int(c.Records.size()) > start.Snapshot + 1) return true;
  // What followed the snapshot is unknown: it may have been work.
  if (c.Damage == TJournalDamage::Damaged || c.Damage == TJournalDamage::TooLarge) return true;
  TJournalSnapshot snapshot;
  return DecodeJournalSnapshot(c.Records[size_t(start.Snapshot)].Payload, snapshot) &&
         snapshot.Unsaved;
}

qint64 LeftJournalReadBound(size_t historyBudget) {
  return 2 * qint64(historyBudget) + (qint64(512) << 20);
}

QString DamagedJournalFolder(const QString& journalFolder) {
  return journalFolder + QStringLiteral("/damaged");
}

namespace {

// A journal file read with pread, its holes found with lseek.
class TFileInput final : public TJournalInput {
 public:
  TFileInput(int fd, qint64 size) : fd_(fd), size_(size) {}
  qint64 Size() const override { return size_; }
  bool Read(qint64 at, char* out, qint64 n) override {
    while (n > 0) {
      const ssize_t got = ::pread(fd_, out, size_t(std::min<qint64>(n, qint64(1) << 30)), off_t(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      at += got;
      n -= got;
    }
    return true;
  }
  qint64 NextData(qint64 at) override {
    const off_t found = ::lseek(fd_, off_t(at), SEEK_DATA);
    if (found < 0) return errno == ENXIO ? size_ : at;
    return std::min<qint64>(found, size_);
  }
  qint64 NextHole(qint64 at) override {
    const off_t found = ::lseek(fd_, off_t(at), SEEK_HOLE);
    return found < 0 ? size_ : std::min<qint64>(found, size_);
  }

 private:
  int fd_;
  qint64 size_;
};

// Reads path if it is a regular file itself (a link is not followed, a pipe or device not
// opened for long). False when it is anything else.
bool ReadRegularJournal(const QString& path, qint64 bound, TLeftJournal& left) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // The entry may have been replaced since it was looked at: what was opened is what counts.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  TFileInput input(fd, qint64(st.st_size));
  left.Contents = ReadJournal(input, bound);
  ::close(fd);
  left.LastChanged = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                                    st.st_mtim.tv_nsec / 1000000);
  return true;
}

// Whether the journal has a source and a snapshot that decode: the work can start from them.
bool HasUsableStart(const TJournalContents& c, TLeftJournal& left) {
  const TJournalStart start = StartOf(c);
  if (start.Snapshot < 0) return false;
  TJournalSourceHead source;
  TJournalSnapshot snapshot;
  // The source's head alone: the photo's bytes are not copied for this.
  if (!DecodeJournalSourceHead(c.Records[size_t(start.Source)].Payload, source) ||
      !DecodeJournalSnapshot(c.Records[size_t(start.Snapshot)].Payload, snapshot))
    return false;
  left.PhotoSize = source.Size;
  left.WorkName = source.WorkName;
  return true;
}

// A lock file older than this whose journal is missing belongs to no editor that is starting.
constexpr int kStaleLockSeconds = 10;

}  // namespace

TJournalScan FindLeftJournals(const QString& folder, const QString& own, size_t historyBudget) {
  TJournalScan scan;
  const qint64 bound = LeftJournalReadBound(historyBudget);
  const QString ownPath = own.isEmpty() ? QString() : QFileInfo(own).absoluteFilePath();
  const QDir dir(folder);
  // Links and special files are listed too (QDir::System), to be set aside rather than read.
  const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.journal")},
                                                QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  for (const QFileInfo& info : files) {
    const QString path = info.absoluteFilePath();
    if (path == ownPath) continue;
    auto lock = TJournalLock::Take(path + QStringLiteral(".lock"));
    if (!lock) {
      ++scan.Running;  // its editor is running
      continue;
    }
    TLeftJournal left;
    left.Path = path;
    left.Lock = std::move(lock);
    if (!ReadRegularJournal(path, bound, left)) {
      const QString moved = SetAsideJournal(left);
      if (!moved.isEmpty()) scan.SetAside << moved;
      continue;
    }
    const TJournalContents& c = left.Contents;
    // Nothing was ever written, or all the work in it was saved: nothing to keep.
    const bool empty = c.Header == TJournalHeader::Empty ||
                       (c.Header == TJournalHeader::Ours && c.Records.empty() &&
                        c.Damage == TJournalDamage::None);
    if (empty || (HasUsableStart(c, left) && !HoldsUnsavedWork(c))) {
      DeleteJournal(left);
      continue;
    }
    if (c.Header != TJournalHeader::Ours || !HasUsableStart(c, left)) {
      const QString moved = SetAsideJournal(left);
      if (!moved.isEmpty()) scan.SetAside << moved;
      continue;
    }
    scan.Recoverable.push_back(std::move(left));
  }
  std::stable_sort(scan.Recoverable.begin(), scan.Recoverable.end(),
                   [](const TLeftJournal& a, const TLeftJournal& b) { return a.LastChanged > b.LastChanged; });
  // Editors running that have written no journal yet hold only their lock.
  const QFileInfoList locks =
      dir.entryInfoList({QStringLiteral("*.journal.lock")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& info : locks) {
    const QString path = info.absoluteFilePath();
    const QString journal = path.chopped(5);
    if (journal == ownPath || QFileInfo::exists(journal) || QFileInfo(journal).isSymLink()) continue;
    // One just made may not be locked yet by the editor making it: taking it then would fail
    // that editor's journal.
    if (info.lastModified().secsTo(QDateTime::currentDateTime()) < kStaleLockSeconds) {
      ++scan.Running;
      continue;
    }
    if (auto lock = TJournalLock::Take(path))
      lock->Remove();  // left by an editor that ended before writing anything
    else
      ++scan.Running;
  }
  return scan;
}
TJournalRestore RestoreJournal(TEditSession& session, const TJournalContents& c, qint64* usedBytes) {
  const TJournalStart start = StartOf(c);
  if (c.Header != TJournalHeader::Ours || start.Snapshot < 0) return TJournalRestore::Failed;
  // The steps replayed stop where their claimed sizes pass the bound: known before inflating any.
  const size_t budget = session.History ? session.History->Budget() : THistory::DefaultBudget;
  const uint64_t bound = uint64_t(kReplayBudgets) * budget;
  const size_t first = size_t(start.Snapshot) + 1;
  size_t end = first;
  uint64_t claimed = 0;
  for (; end < c.Records.size(); ++end) {
    claimed += JournalStepClaimedBytes(c.Records[end].Payload);
    if (claimed > bound) break;
  }
  const bool tooLong = end < c.Records.size();
  // The steps inflate while the snapshot decodes.
  TStepInflater steps(c, first, end);
  TPhotoSource source;
  QString workName;
  TJournalSnapshot snapshot;
  TProject project;
  if (!DecodeJournalSource(c.Records[size_t(start.Source)].Payload, source, &workName) ||
      !DecodeJournalSnapshot(c.Records[size_t(start.Snapshot)].Payload, snapshot) ||
      !DecodeProject(snapshot.Project, QString(), project).Key.isEmpty())
    return TJournalRestore::Failed;
  source.Mirrored = snapshot.Mirrored;
  if (source.Present()) project.Source = std::move(source);

  if (session.History) session.History->Clear();
  ApplyProject(session, project);
  // The name goes on into the journal's next snapshots.
  session.Files.RememberRecoveredWork(workName);
  TKnownColors known;
  size_t replayed = 0;
  TJournalStep step;
  while (steps.Next(step)) {
    Replay(session, step, known);
    ++replayed;
  }
  if (usedBytes) *usedBytes = c.Records[first + replayed - 1].End;
  // Nothing armed or half drawn comes back.
  AbandonPolygon(session.Polygon);
  session.ActiveElement = -1;
  if (first + replayed < end) return TJournalRestore::UpToDamage;  // a step that does not decode
  if (tooLong) return TJournalRestore::TooLong;
  return c.Damage == TJournalDamage::Damaged || c.Damage == TJournalDamage::TooLarge
             ? TJournalRestore::UpToDamage
             : TJournalRestore::Whole;
}

void DeleteJournal(TLeftJournal& journal) {
  QFile::remove(journal.Path);
  if (journal.Lock) journal.Lock->Remove();
  journal.Lock.reset();
}

namespace {

// Writes the first bytes of the file from to a new file to; false when it cannot.
bool CopyStart(const QByteArray& from, const QByteArray& to, qint64 bytes) {
  const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> piece(size_t(1) << 20);
  qint64 done = 0;
  bool ok = true;
  while (ok && done < bytes) {
    const ssize_t got = ::read(in, piece.data(), size_t(std::min<qint64>(qint64(piece.size()), bytes - done)));
    if (got < 0 && errno == EINTR) continue;
    ok = got > 0;
    for (ssize_t written = 0; ok && written < got;) {
      const ssize_t n = ::write(out, piece.data() + written, size_t(got - written));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      written += std::max<ssize_t>(n, 0);
    }
    done += std::max<ssize_t>(got, 0);
  }
  ok = ok && ::fdatasync(out) == 0;
  ::close(out);
  ::close(in);
  if (!ok) ::unlink(to.constData());
  return ok;
}

}  // namespace

QString SetAsideJournal(TLeftJournal& journal, qint64 keepBytes) {
  const QFileInfo info(journal.Path);
  const QString folder = DamagedJournalFolder(info.absolutePath());
  if (!QDir().mkpath(folder)) return {};
  // A name not taken yet: the journal's own, numbered when another of that name is kept.
  QString target = folder + u'/' + info.fileName();
  for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
    target = folder + u'/' + info.completeBaseName() + QStringLiteral("-%1.").arg(n) + info.suffix();
  const QByteArray from = QFile::encodeName(journal.Path), to = QFile::encodeName(target);
  // The entry itself moves: a link is moved, not what it points to.
  if (std::rename(from.constData(), to.constData()) != 0) return {};
  if (keepBytes > 0) {
    CopyStart(to, from, keepBytes);
  } else if (journal.Lock) {
    journal.Lock->Remove();
    journal.Lock.reset();
  }
  return target;
}
