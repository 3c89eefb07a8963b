#pragma once

// The work's journal: every completed history step, undo and redo goes to a file in the user's
// state folder, so a crash, a kill or a power cut loses at most the step in progress. The
// interface thread hands over copies of the tiles the step changed and its small state; a
// background thread encodes, writes and syncs them (at most about once a second). A new photo or
// project, a mirror and a journal grown past the history's budget start the file again with a
// snapshot (written beside it and put in its place). A lock held for the editor's lifetime tells
// a running editor's journal from one left behind. No widgets and no OpenGL.

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "JournalFormat.h"

class TEditSession;
class TTiledLayer;
struct TPendingSnapshot;
struct TPendingStep;

// An exclusive lock on a file beside a journal, held while its editor runs; the system lets go
// of it when the process ends, however it ends.
class TJournalLock {
 public:
  // Takes the lock at path (made if missing) without waiting; null when another process (or
  // another lock in this one) holds it or it cannot be made.
  static std::unique_ptr<TJournalLock> Take(const QString& path);
  ~TJournalLock();
  // Lets go and deletes the lock file.
  void Remove();
  TJournalLock(const TJournalLock&) = delete;
  TJournalLock& operator=(const TJournalLock&) = delete;

 private:
  TJournalLock(QString path, int fd) : path_(std::move(path)), fd_(fd) {}
  QString path_;
  int fd_;
};

// The folder journals live in: the user's state folder for this program.
QString DefaultJournalFolder();

class TWorkJournal {
 public:
  // Watches session's history (which must exist) and writes into folder; a folder that cannot be
  // written makes the journal fail (Failed) and stay quiet. budget bounds the file before it is
  // started again from a snapshot; 0 takes the history's budget.
  TWorkJournal(TEditSession& session, QString folder, size_t budget = 0);
  // A clean end: the file and its lock go.
  ~TWorkJournal();
  TWorkJournal(const TWorkJournal&) = delete;
  TWorkJournal& operator=(const TWorkJournal&) = delete;

  // Continues a journal recovered into the session (its lock already taken): the records after
  // goodBytes are cut off and new ones follow.
  void Adopt(const QString& path, std::unique_ptr<TJournalLock> lock, qint64 goodBytes);

  // Called once, on the interface thread, at the first event after writing failed.
  std::function<void()> OnFailure;
  bool Failed() const { return failed_.load(); }

  // Waits until everything handed over is written and synced (tests, benchmarks, before a
  // deliberate kill).
  void Flush();
  QString Path() const { return path_; }
  QString Folder() const { return folder_; }

 private:
  void Observe(const THistoryChange& change);
  void Restart(bool unsaved);
  // The layers are about to change wholesale or the steps' records are not wanted: returns once
  // the writer reads the layers for them no more.
  void CancelSteps();
  std::vector<uint32_t> TakeBuffer();
  void GiveBackBuffer(std::vector<uint32_t> buffer);
  void Post(std::function<void()> job);
  void Run();
  // Writer thread only.
  void WriteStart(const QString& path, const QByteArray& start);
  void Append(const QByteArray& record);
  void Close();
  void SyncNow();
  void Fail();

  TEditSession& session_;
  QString folder_;
  QString path_;
  std::unique_ptr<TJournalLock> lock_;
  size_t budget_;
  bool started_ = false;      // the file holds a source and a snapshot of this work
  bool disabled_ = false;     // failed and told: nothing more is written
  bool failureTold_ = false;
  // The tiles' bytes handed over since the journal last started: past the budget it starts again.
  // Each step counts all its tiles when handed over; the writer takes off those it finds to be one
  // colour. Restarting sets it to 0, so a late correction may leave it a little below the truth.
  std::atomic<int64_t> handedOver_{0};
  // Tells the writer whether its correction is for the journal as it stands.
  std::atomic<uint64_t> journalGeneration_{0};
  // The snapshot the writer is copying the layers for, while its tiles may still be claimed.
  std::shared_ptr<TPendingSnapshot> pending_;
  // The steps handed to the writer whose tiles it may not have read yet.
  std::vector<std::shared_ptr<TPendingStep>> steps_;
  // The last snapshot made, kept for the next.
  std::shared_ptr<TPendingSnapshot> reusable_;
  // Writer thread only: the snapshot's layers while it is made; let go once it is encoded.
  std::array<QImage, kLayerCount> snapshotLayers_;

  std::mutex buffersMutex_;
  std::vector<std::vector<uint32_t>> buffers_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  bool busy_ = false;
  std::atomic<bool> failed_{false};
  // Writer thread only.
  int fd_ = -1;
  bool unsynced_ = false;
  std::chrono::steady_clock::time_point lastSync_;
  std::thread thread_;
};
