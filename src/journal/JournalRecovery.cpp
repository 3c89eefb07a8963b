#include "JournalRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <optional>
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
  TStepInflater(const TJournalContents& contents, size_t first) : contents_(contents) {
    for (int i = 0; i < kBuffers; ++i) free_.emplace_back();
    thread_ = std::thread([this, first] { Run(first); });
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

  void Run(size_t first) {
    for (size_t i = first; i < contents_.Records.size(); ++i) {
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
  TJournalSnapshot snapshot;
  return DecodeJournalSnapshot(c.Records[size_t(start.Snapshot)].Payload, snapshot) &&
         snapshot.Unsaved;
}

TJournalScan FindLeftJournals(const QString& folder, const QString& own) {
  TJournalScan scan;
  const QFileInfoList files =
      QDir(folder).entryInfoList({QStringLiteral("*.journal")}, QDir::Files, QDir::Time);
  for (const QFileInfo& info : files) {
    const QString path = info.absoluteFilePath();
    if (!own.isEmpty() && QFileInfo(own).absoluteFilePath() == path) continue;
    auto lock = TJournalLock::Take(path + QStringLiteral(".lock"));
    if (!lock) continue;  // its editor is running
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    TLeftJournal left;
    left.Path = path;
    left.LastChanged = info.lastModified();
    left.Contents = ParseJournal(file.readAll());
    file.close();
    if (left.Contents.Header != TJournalHeader::Ours) {
      scan.Refused << path;  // the lock goes, the file stays
      continue;
    }
    left.Lock = std::move(lock);
    if (!HoldsUnsavedWork(left.Contents)) {
      DeleteJournal(left);
      continue;
    }
    scan.Recoverable.push_back(std::move(left));
  }
  return scan;
}

TJournalRestore RestoreJournal(TEditSession& session, const TJournalContents& c) {
  const TJournalStart start = StartOf(c);
  if (c.Header != TJournalHeader::Ours || start.Snapshot < 0) return TJournalRestore::Failed;
  // The steps inflate while the snapshot decodes.
  TStepInflater steps(c, size_t(start.Snapshot) + 1);
  TPhotoSource source;
  TJournalSnapshot snapshot;
  TProject project;
  if (!DecodeJournalSource(c.Records[size_t(start.Source)].Payload, source) ||
      !DecodeJournalSnapshot(c.Records[size_t(start.Snapshot)].Payload, snapshot) ||
      !DecodeProject(snapshot.Project, QString(), project).Key.isEmpty())
    return TJournalRestore::Failed;
  source.Mirrored = snapshot.Mirrored;
  if (source.Present()) project.Source = std::move(source);

  if (session.History) session.History->Clear();
  ApplyProject(session, project);
  bool damaged = c.Damage == TJournalDamage::Damaged;
  TKnownColors known;
  size_t replayed = 0;
  TJournalStep step;
  while (steps.Next(step)) {
    Replay(session, step, known);
    ++replayed;
  }
  if (size_t(start.Snapshot) + 1 + replayed < c.Records.size()) damaged = true;
  // Nothing armed or half drawn comes back.
  AbandonPolygon(session.Polygon);
  session.ActiveElement = -1;
  return damaged ? TJournalRestore::UpToDamage : TJournalRestore::Whole;
}

void DeleteJournal(TLeftJournal& journal) {
  QFile::remove(journal.Path);
  if (journal.Lock) journal.Lock->Remove();
  journal.Lock.reset();
}
