#pragma once

// The magnetic polygon's edge following: a per-pixel cost that is low on the photo's strong edges,
// and the cheapest 8-connected path over it between two photo pixels (the intelligent-scissors
// idea). The search from a corner grows only as far as the pointer needs, and keeps what it has
// found, so later targets near the path already searched cost nothing more.
//
// Plain data and functions, no globals: the caller passes the picture and the points, and may run
// every call here on any thread (one search object on one thread at a time).

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

#include "Polygon.h"

// The cost of stepping onto each pixel, 1 ... kMaxEdgeCost, row by row.
struct TEdgeCostMap {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Cost;
  // The colour gradient's magnitude at each pixel, halved and capped at 255 (empty in a map made
  // by hand: then no edge counts as stronger than another).
  std::vector<uint8_t> Strength;
  uint8_t At(int x, int y) const { return Cost[static_cast<size_t>(y) * Width + x]; }
};

inline constexpr int kMaxEdgeCost = 64;

// The cost map of a picture (any QImage format; the editing-size photo). Pixels on edges the
// Canny detector finds, and pixels of strong gradient, are cheap; flat areas cost the most, so a
// path across a flat picture is straight. An empty picture gives an empty map.
TEdgeCostMap PrepareEdgeCostMap(const QImage& picture);

// The cheapest path from one source pixel to any target, by Dijkstra's search with a bucket queue,
// grown on demand: PathTo settles pixels in order of cost until the target is settled, and keeps
// the search for the next target.
//
// The search learns from the polygon's last run (the end of avoid) how strong the edge it follows
// is: edges many times stronger cost more, so a run along a faint boundary (a dark body against a
// dark tyre, a roof against dark glass) does not jump to a strong neighbour that happens to be
// shorter (the tyre against its rim, the roof against the sky).
class TEdgeSearch {
 public:
  // avoid: a polyline (e.g. the polygon's edges so far) whose pixels cost as much as flat ground,
  // so a new run does not go back along the runs before it when a weaker edge leads on.
  TEdgeSearch(std::shared_ptr<const TEdgeCostMap> map, TPolygonPoint source,
              const std::vector<TPolygonPoint>& avoid = {});
  TPolygonPoint Source() const { return source_; }
  // The pixels from the source to the target, both included, each a neighbour of the one before
  // (targets outside the map are clamped onto it). A map-less search returns the straight pair.
  std::vector<TPolygonPoint> PathTo(TPolygonPoint target);
  // True when the target's path is known already, so PathTo returns at once.
  bool Settled(TPolygonPoint target) const;

 private:
  void GrowUntil(int targetIndex);
  std::shared_ptr<const TEdgeCostMap> map_;
  TPolygonPoint source_;
  std::vector<uint32_t> distance_;
  std::vector<uint8_t> avoided_;  // empty, or one flag per pixel
  uint8_t strongerEdgeCost_[256] = {};  // by Strength: what the learnt edge strength adds
  std::vector<uint8_t> from_;  // the step that reached the pixel: 0 ... 7, 8 none yet, 9 source
  std::vector<std::vector<int32_t>> buckets_;  // pixels by distance modulo the bucket count
  uint32_t current_ = 0;                       // the distance being settled
  size_t queued_ = 0;
};

// How strong the edge is that the polyline (the polygon's corners so far, in order) followed
// last: the median, over its last pixels, of the strongest Strength within a pixel of each; 0
// when the polyline is too short to tell or the map has no strengths.
int FollowedEdgeStrength(const TEdgeCostMap& map, const std::vector<TPolygonPoint>& polyline);

// One path from one point to another over the map (a fresh search).
std::vector<TPolygonPoint> EdgePath(std::shared_ptr<const TEdgeCostMap> map, TPolygonPoint from,
                                    TPolygonPoint to, const std::vector<TPolygonPoint>& avoid = {});

// The corners that stand for a path: the turning points that keep every pixel of it within
// tolerance pixels of the polyline (Douglas and Peucker). The first and last pixels are kept.
std::vector<TPolygonPoint> PathCorners(const std::vector<TPolygonPoint>& path,
                                       float tolerance = 0.75f);
