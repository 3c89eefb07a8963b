#include "JournalRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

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

void WriteTiles(TEditSession& session, const TJournalStep& step) {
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
  }
}

void Replay(TEditSession& session, const TJournalStep& step) {
  THistory* history = session.History.get();
  if (step.Kind == TJournalStepKind::Step) {
    if (history) history->Begin();
    for (const TJournalTile& t : step.Tiles) {
      const TJournalTileRect g = JournalTileRect(t.Index);
      if (history) history->TouchRect(t.Layer, g.X0, g.Y0, g.X0 + g.W, g.Y0 + g.H);
    }
    WriteTiles(session, step);
    ApplyEditState(session, step.State);
    if (history) history->Commit();
  } else {
    // Undo and redo go through the history while it can follow them (it may not reach a step
    // from before the snapshot); the recorded tiles and state make the picture exact either way.
    const bool followed = history && (step.Kind == TJournalStepKind::Undo ? history->Undo()
                                                                           : history->Redo());
    WriteTiles(session, step);
    ApplyEditState(session, step.State);
    if (history && !followed) history->Clear();
  }
  ApplyProjectView(session, step.View);
}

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
  for (size_t i = size_t(start.Snapshot) + 1; i < c.Records.size(); ++i) {
    TJournalStep step;
    if (c.Records[i].Type != TJournalRecordType::Step || !DecodeJournalStep(c.Records[i].Payload, step)) {
      damaged = true;
      break;
    }
    Replay(session, step);
  }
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
