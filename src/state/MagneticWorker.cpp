/*
 * Runs the edge search on one background thread that shares its state with callers under a single
 * mutex. Callers store the newest request and wake the thread, which takes up a new photo first,
 * then a new corner, then a target, and lets go of the lock for each long computation. StartAt and
 * Stop raise a generation number, and a path is kept and handed out only while its number is still
 * the current one.
 */
#include "MagneticWorker.h"

TMagneticWorker::TMagneticWorker(std::function<void()> posted)
    : posted_(std::move(posted)), thread_([this] { Run(); }) {}

TMagneticWorker::~TMagneticWorker() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  // A map or path being computed is finished first, since Run looks at quit_ only between its
  // steps.
  thread_.join();
}

void TMagneticWorker::SetPicture(const QImage& picture) {
  {
    std::lock_guard lock(mutex_);
    picture_ = picture;
    pictureWanted_ = true;
    // Without a map the wait in Run holds searches back until the new photo is prepared.
    map_.reset();
    haveLatest_ = false;
  }
  wake_.notify_all();
}

uint64_t TMagneticWorker::StartAt(TPolygonPoint source, std::vector<TPolygonPoint> avoid) {
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    generation = ++generation_;
    searching_ = true;
    source_ = source;
    avoid_ = std::move(avoid);
    target_ = source;
    targetWanted_ = false;
    haveLatest_ = false;
  }
  wake_.notify_all();
  return generation;
}

void TMagneticWorker::Aim(TPolygonPoint target) {
  {
    std::lock_guard lock(mutex_);
    if (!searching_) return;
    target_ = target;
    targetWanted_ = true;
  }
  wake_.notify_all();
}

void TMagneticWorker::Stop() {
  std::lock_guard lock(mutex_);
  searching_ = false;
  targetWanted_ = false;
  haveLatest_ = false;
  // A path still being computed now carries an old number, so Run drops it instead of publishing
  // it.
  ++generation_;
}

bool TMagneticWorker::Latest(TMagneticResult& result) const {
  std::lock_guard lock(mutex_);
  if (!haveLatest_ || latest_.Generation != generation_) return false;
  result = latest_;
  return true;
}

bool TMagneticWorker::MapReady() const {
  std::lock_guard lock(mutex_);
  return map_ != nullptr;
}

std::shared_ptr<const TEdgeCostMap> TMagneticWorker::Map() const {
  std::lock_guard lock(mutex_);
  return map_;
}

void TMagneticWorker::Run() {
  std::unique_ptr<TEdgeSearch> search;
  uint64_t searchGeneration = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this, &searchGeneration] {
      return quit_ || pictureWanted_ ||
             (map_ && searching_ && (targetWanted_ || searchGeneration != generation_));
    });
    if (quit_) return;
    if (pictureWanted_) {
      const QImage picture = std::move(picture_);
      picture_ = QImage();
      pictureWanted_ = false;
      search.reset();
      // StartAt hands out numbers from 1 up, so 0 makes the current corner get a fresh search on
      // the new map.
      searchGeneration = 0;
      lock.unlock();
      auto map = std::make_shared<const TEdgeCostMap>(PrepareEdgeCostMap(picture));
      lock.lock();
      // A newer photo asked meanwhile prepares next; this map is then out of date.
      if (!pictureWanted_) map_ = std::move(map);
      continue;
    }
    // A new corner: its search starts here; the first target is the corner itself.
    if (searchGeneration != generation_) {
      searchGeneration = generation_;
      const auto map = map_;
      const TPolygonPoint source = source_;
      const std::vector<TPolygonPoint> avoid = avoid_;
      lock.unlock();
      search = std::make_unique<TEdgeSearch>(map, source, avoid);
      lock.lock();
      continue;
    }
    const TPolygonPoint target = target_;
    targetWanted_ = false;
    lock.unlock();
    TMagneticResult result;
    result.Generation = searchGeneration;
    result.Source = search->Source();
    result.Target = target;
    result.Path = search->PathTo(target);
    lock.lock();
    if (result.Generation == generation_) {
      latest_ = std::move(result);
      haveLatest_ = true;
      if (posted_) {
        // Called without the lock, so posted_ can itself call Latest or Aim, which take the same
        // mutex.
        lock.unlock();
        posted_();
        lock.lock();
      }
    }
  }
}
