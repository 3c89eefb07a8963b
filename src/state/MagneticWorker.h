#pragma once

// The magnetic polygon's searching off the interface thread. One worker thread prepares the
// photo's cost map and answers the newest request only: a new corner replaces the search, a new
// pointer position replaces the target. The interface thread only posts and collects, never waits
// for a search.

#include <QImage>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "MagneticPath.h"

struct TMagneticResult {
  uint64_t Generation = 0;  // which corner's search it came from (see StartAt)
  TPolygonPoint Source;
  TPolygonPoint Target;
  std::vector<TPolygonPoint> Path;  // source to target, pixel by pixel
};

class TMagneticWorker {
 public:
  // posted runs on the worker thread whenever a new path is ready (e.g. to wake the interface).
  explicit TMagneticWorker(std::function<void()> posted = {});
  ~TMagneticWorker();
  TMagneticWorker(const TMagneticWorker&) = delete;
  TMagneticWorker& operator=(const TMagneticWorker&) = delete;

  // A new photo: its cost map is prepared in the background; searches wait for it.
  void SetPicture(const QImage& picture);
  // A new corner: the search from it replaces the old one; its paths keep off avoid (the polygon's
  // corners so far, see TEdgeSearch). Returns its generation.
  uint64_t StartAt(TPolygonPoint source, std::vector<TPolygonPoint> avoid = {});
  // The pointer moved: the path to it is wanted.
  void Aim(TPolygonPoint target);
  // Forgets the corner: no search until the next StartAt.
  void Stop();

  // The newest path found, if any, for the current corner.
  bool Latest(TMagneticResult& result) const;
  bool MapReady() const;
  // The prepared map (null until ready), for a path wanted at once on the caller's thread.
  std::shared_ptr<const TEdgeCostMap> Map() const;

 private:
  void Run();
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> posted_;
  // Requests, guarded by mutex_.
  QImage picture_;
  bool pictureWanted_ = false;
  uint64_t generation_ = 0;
  bool searching_ = false;
  TPolygonPoint source_;
  std::vector<TPolygonPoint> avoid_;
  TPolygonPoint target_;
  bool targetWanted_ = false;
  bool quit_ = false;
  // Results, guarded by mutex_.
  std::shared_ptr<const TEdgeCostMap> map_;
  TMagneticResult latest_;
  bool haveLatest_ = false;
  std::thread thread_;  // last: starts after the members it uses
};
