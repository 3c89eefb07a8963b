#pragma once

// The work's journal: every completed history step, undo and redo goes to a file in the user's
// state folder, so a crash, a kill or a power cut loses at most the step in progress. The
// interface thread hands over copies of the tiles the step changed and its small state; a
// background thread encodes, writes and syncs them (at most about once a second). A new photo or
// project, a mirror and a journal grown past the history's budget start the file again with a
// snapshot (written beside it and put in its place). A lock held for the editor's lifetime tells
// a running editor's journal from one left behind. The file keeps room allocated ahead of its
// end, so that a disk filling up does not stop the next records and snapshot at once. When a
// write fails anyway the interface is told at once; the writer keeps trying (at the next step and
// on a slow timer) and, once the disk takes writes again, the journal starts afresh from a
// snapshot. No widgets and no OpenGL.

#include <QObject>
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
  // written makes the journal fail (Failed) until it can. budget bounds the file before it is
  // started again from a snapshot; 0 takes the history's budget. Made on the interface thread.
  TWorkJournal(TEditSession& session, QString folder, size_t budget = 0);
  // A clean end: the file and its lock go.
  ~TWorkJournal();
  TWorkJournal(const TWorkJournal&) = delete;
  TWorkJournal& operator=(const TWorkJournal&) = delete;

  // Continues a journal recovered into the session (its lock already taken): the records after
  // goodBytes are cut off and new ones follow.
  void Adopt(const QString& path, std::unique_ptr<TJournalLock> lock, qint64 goodBytes);

  // Called on the interface thread once writing fails (the work since is not protected), from
  // its event loop as soon as the writer finds out; without an event loop, at the next history
  // event. Once for each failure the journal comes back from.
  std::function<void()> OnFailure;
  // Called likewise once the journal is written again after OnFailure: a fresh snapshot holds the
  // work.
  std::function<void()> OnResumed;
  // True while the work's changes do not reach the disk.
  bool Failed() const { return failed_.load(); }
  // Tests: while non-zero, every write, allocation and sync of the journal fails with this error
  // number, as on a full disk.
  std::atomic<int> InjectedWriteError{0};

  // Waits until everything handed over is written and synced (tests, benchmarks, before a
  // deliberate kill).
  void Flush();
  QString Path() const { return path_; }
  QString Folder() const { return folder_; }

 private:
  void Observe(const THistoryChange& change);
  // Interface thread: follows what the writer found (failed, writable again, resumed); atEvent
  // when a history event follows, which itself starts the journal again.
  void FollowWriter(bool atEvent);
  void CallOwedHooks();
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
  // Tries whether the folder takes a new start again; tells the interface when it does.
  void Probe();
  bool FolderTakesWrites();
  // Asks the interface thread's event loop to follow the writer.
  void TellInterface();
  bool Write(int fd, const QByteArray& bytes);
  bool Sync(int fd);
  // Allocates [offset, offset + length) without changing the file's size.
  bool AllocateAhead(int fd, int64_t offset, int64_t length);
  int64_t ReserveBytes() const;
  // Allocates ReserveBytes() past the file's end; on a full disk the room already allocated is all
  // there is.
  void AllocateRoomAhead();

  TEditSession& session_;
  QString folder_;
  QString path_;
  std::unique_ptr<TJournalLock> lock_;
  size_t budget_;
  bool started_ = false;      // the file holds a source and a snapshot of this work
  // Interface thread: the writer failed and has not found the disk writable since; no steps are
  // handed over.
  bool suspended_ = false;
  uint32_t seenFailures_ = 0;
  bool failureTold_ = false;  // OnFailure was owed and OnResumed is not yet
  bool failureOwed_ = false, resumeOwed_ = false;
  // The writer's side: failures so far, and the failure after which the disk was found writable
  // again and a start written.
  std::atomic<uint32_t> failures_{0};
  std::atomic<uint32_t> writableAfter_{0};
  std::atomic<uint32_t> resumedAfter_{0};
  // A lock the writer took for a journal whose folder could not be written at first.
  std::mutex lockMutex_;
  std::unique_ptr<TJournalLock> takenLock_;
  // Lives on the interface thread: the writer's news are queued to it.
  std::unique_ptr<QObject> interface_;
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
  QString writerPath_;
  bool lockHeld_ = true;
  bool probing_ = false;  // failed: writing waits until a probe finds the folder writable
  std::chrono::steady_clock::time_point nextProbe_;
  int64_t fileEnd_ = 0, allocatedEnd_ = 0;  // the file's length and how far it is allocated
  int64_t lastStartBytes_ = 0;
  std::thread thread_;
};
