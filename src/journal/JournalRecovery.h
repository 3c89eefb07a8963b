#pragma once

// Finding the journals left by editors that are no longer running, and bringing one back into
// a session: the snapshot as an opened project, then every step replayed through the session's
// history, so the undo history comes back as far as the journal kept it.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "JournalFormat.h"
#include "WorkJournal.h"

class TEditSession;

struct TLeftJournal {
  QString Path;
  std::unique_ptr<TJournalLock> Lock;  // held: no other editor takes it meanwhile
  QDateTime LastChanged;
  TJournalContents Contents;
};

struct TJournalScan {
  // Journals holding work to offer, the most recently changed first.
  std::vector<TLeftJournal> Recoverable;
  // Journals written by a newer version or not journals of this program: kept, not read.
  QStringList Refused;
};

// True when the journal has a photo and a snapshot and holds work that was never saved.
bool HoldsUnsavedWork(const TJournalContents& contents);

// Looks through folder for journals whose editor is gone (their lock is free), skipping own.
// Journals of ours that hold nothing to recover are deleted.
TJournalScan FindLeftJournals(const QString& folder, const QString& own = {});

enum class TJournalRestore : uint8_t {
  Whole,     // every record brought back (a torn last record is dropped quietly)
  UpToDamage,  // a damaged record stopped the replay: the work is as of the step before it
  Failed,    // nothing usable: the session is as it was
};
// Brings the journal's work into session (whose layers and history exist). Element textures are
// left for the caller to make (ElementTextures->Restore). The history is cleared first.
TJournalRestore RestoreJournal(TEditSession& session, const TJournalContents& contents);

// Deletes a journal and lets go of its lock.
void DeleteJournal(TLeftJournal& journal);
