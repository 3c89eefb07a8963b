#pragma once

// Finding the journals left by editors that are no longer running, and bringing one back into
// a session: the snapshot as an opened project, then every step replayed through the session's
// history, so the undo history comes back as far as the journal kept it.

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "History.h"
#include "JournalFormat.h"
#include "WorkJournal.h"

class TEditSession;

struct TLeftJournal {
  QString Path;
  std::unique_ptr<TJournalLock> Lock;  // held: no other editor takes it meanwhile
  QDateTime LastChanged;
  QSize PhotoSize;  // the photo's own size, as the journal's source record tells it
  QString WorkName;  // the photo's or project's file name it tells; empty when it has none
  TJournalContents Contents;
};

struct TJournalScan {
  // Journals holding work to offer, the most recently changed first.
  std::vector<TLeftJournal> Recoverable;
  // Journals that cannot be used (not a regular file, a newer version's, not a journal, no
  // photo or snapshot to start from), moved into the damaged folder: their new paths.
  QStringList SetAside;
  // Other editors running now with this folder (their journals are theirs and not offered).
  int Running = 0;
};

// True when the journal has a photo and a snapshot and holds work that was never saved, or may
// hold some: a damaged journal is never judged empty.
bool HoldsUnsavedWork(const TJournalContents& contents);

// The most of a left journal that is read: twice the history's budget for the steps (the writer
// starts afresh past one) and room for the photo's file and the snapshot.
qint64 LeftJournalReadBound(size_t historyBudget);

// Looks through folder for journals whose editor is gone (their lock is free), skipping own.
// Only regular files are opened (a link, device or pipe is not followed or read), each read as
// a stream up to LeftJournalReadBound(historyBudget). A journal that holds nothing (no bytes,
// only zeros, or work that was saved) is deleted quietly; one that cannot be used is moved into
// the damaged folder beside it.
TJournalScan FindLeftJournals(const QString& folder, const QString& own = {},
                              size_t historyBudget = THistory::DefaultBudget);

// The folder beside the journals where those that cannot be used or were not read whole are kept.
QString DamagedJournalFolder(const QString& journalFolder);

enum class TJournalRestore : uint8_t {
  Whole,       // every record brought back (a torn last record is dropped quietly)
  UpToDamage,  // a damaged record stopped the replay: the work is as of the step before it
  TooLong,     // the steps claim more than the history's budget allows: replayed up to there
  Failed,      // nothing usable: the session is as it was
};
// Brings the journal's work into session (whose layers and history exist), known by the name the
// journal kept (session.Files has no work file then). Element textures are
// left for the caller to make (ElementTextures->Restore). The history is cleared first. The
// steps replayed claim at most four times the history's budget in pixels and small state (a
// journal the writer keeps never comes near), so the time taken follows the work's size and
// not what a journal claims. usedBytes, when given, receives where the records brought back end.
TJournalRestore RestoreJournal(TEditSession& session, const TJournalContents& contents,
                               qint64* usedBytes = nullptr);

// Deletes a journal and lets go of its lock.
void DeleteJournal(TLeftJournal& journal);

// Moves a journal into the damaged folder (returning its new path, empty when it could not be
// moved). With keepBytes, the file's first keepBytes are written again at the old path for the
// recovered work's journal to carry on in; the lock stays held.
QString SetAsideJournal(TLeftJournal& journal, qint64 keepBytes = 0);
