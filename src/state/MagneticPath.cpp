#include "MagneticPath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

namespace {

// Canny's hysteresis thresholds on the L2 gradient of the 3x3 Sobel operator, and the gradient at
// which a pixel counts as fully on an edge (a step of about 40 grey levels).
constexpr double kCannyLow = 16;
constexpr double kCannyHigh = 48;
constexpr float kFullGradient = 100;
// How the cost divides between lying off a detected edge and a weak gradient.
constexpr float kNonEdgeWeight = 0.45f;
constexpr float kWeakGradientWeight = 0.55f;

// A step's length in fifths of a pixel: 5 along a row or column, 7 diagonally (1.4). The bucket
// queue needs more buckets than the dearest step.
constexpr uint32_t kStraightStep = 5;
constexpr uint32_t kDiagonalStep = 7;
// An edge more than 2^kStrongerFrom times as strong as the one followed last costs more per step,
// up to kStrongerEdgeCost at 2^(kStrongerFrom + 1) times; learnt from the last kLearntPixels of
// the polygon's edges, if there are at least kLeastLearntPixels.
constexpr float kStrongerFrom = 2;
constexpr int kStrongerEdgeCost = 16;
constexpr size_t kLearntPixels = 100;
constexpr size_t kLeastLearntPixels = 20;
constexpr size_t kBucketCount = 1024;
static_assert(kBucketCount > kDiagonalStep * (kMaxEdgeCost + kStrongerEdgeCost));

constexpr int kStepX[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kStepY[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr uint8_t kUnreached = 8;
constexpr uint8_t kSourceMark = 9;
constexpr uint32_t kNoDistance = std::numeric_limits<uint32_t>::max();

uint32_t StepLength(int dx, int dy) { return dx && dy ? kDiagonalStep : kStraightStep; }

TPolygonPoint Clamped(const TEdgeCostMap& map, TPolygonPoint p) {
  return {std::clamp(p.x, 0, std::max(map.Width - 1, 0)),
          std::clamp(p.y, 0, std::max(map.Height - 1, 0))};
}

// The 8-connected line from a to b (both included) and the cost of walking it.
void LinePixels(TPolygonPoint a, TPolygonPoint b, std::vector<TPolygonPoint>& out) {
  out.clear();
  const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx - dy;
  TPolygonPoint p = a;
  for (;;) {
    out.push_back(p);
    if (p == b) break;
    const int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      p.x += sx;
    }
    if (e2 < dx) {
      err += dx;
      p.y += sy;
    }
  }
}

// pixelCost(x, y): what stepping onto the pixel costs the search.
template <class PixelCost>
uint64_t WalkCost(const PixelCost& pixelCost, const TPolygonPoint* p, size_t count) {
  uint64_t sum = 0;
  for (size_t i = 1; i < count; ++i)
    sum += uint64_t(StepLength(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y)) * pixelCost(p[i].x, p[i].y);
  return sum;
}

// Among the many cheapest paths a flat stretch allows, the search returns some staircase; where
// the straight line between two of its pixels costs no more than the stretch between them, the
// line replaces the stretch. Each run is tried whole first, then halved, so a flat picture gives
// one straight line and an edge keeps its bends.
template <class PixelCost>
std::vector<TPolygonPoint> Straightened(const PixelCost& map, const std::vector<TPolygonPoint>& path) {
  if (path.size() < 3) return path;
  std::vector<uint64_t> prefix(path.size(), 0);
  for (size_t i = 1; i < path.size(); ++i)
    prefix[i] = prefix[i - 1] + WalkCost(map, &path[i - 1], 2);
  std::vector<TPolygonPoint> out{path.front()}, line;
  size_t i = 0;
  while (i + 1 < path.size()) {
    size_t j = path.size() - 1;
    for (;;) {
      if (j == i + 1) {
        out.push_back(path[j]);
        break;
      }
      LinePixels(path[i], path[j], line);
      if (WalkCost(map, line.data(), line.size()) <= prefix[j] - prefix[i]) {
        out.insert(out.end(), line.begin() + 1, line.end());
        break;
      }
      j = i + (j - i) / 2;
    }
    i = j;
  }
  return out;
}

void Simplify(const std::vector<TPolygonPoint>& path, size_t first, size_t last, float tolerance,
              std::vector<TPolygonPoint>& out) {
  const float ax = float(path[first].x), ay = float(path[first].y);
  const float dx = float(path[last].x) - ax, dy = float(path[last].y) - ay;
  const float length = std::hypot(dx, dy);
  float worst = -1;
  size_t worstAt = first;
  for (size_t k = first + 1; k < last; ++k) {
    const float px = float(path[k].x) - ax, py = float(path[k].y) - ay;
    const float d = length > 0 ? std::abs(px * dy - py * dx) / length : std::hypot(px, py);
    if (d > worst) {
      worst = d;
      worstAt = k;
    }
  }
  if (worst > tolerance) {
    Simplify(path, first, worstAt, tolerance, out);
    Simplify(path, worstAt, last, tolerance, out);
  } else {
    out.push_back(path[last]);
  }
}

}  // namespace

TEdgeCostMap PrepareEdgeCostMap(const QImage& picture) {
  TEdgeCostMap map;
  if (picture.isNull() || picture.width() < 1 || picture.height() < 1) return map;
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const cv::Mat image(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                      static_cast<size_t>(rgb.bytesPerLine()));
  cv::Mat smooth, edges, gx, gy;
  cv::GaussianBlur(image, smooth, cv::Size(5, 5), 1.0);
  cv::Canny(smooth, edges, kCannyLow, kCannyHigh, 3, true);
  cv::Sobel(smooth, gx, CV_16S, 1, 0, 3);
  cv::Sobel(smooth, gy, CV_16S, 0, 1, 3);
  map.Width = rgb.width();
  map.Height = rgb.height();
  map.Cost.resize(static_cast<size_t>(map.Width) * map.Height);
  map.Strength.resize(map.Cost.size());
  for (int y = 0; y < map.Height; ++y) {
    const auto* e = edges.ptr<uint8_t>(y);
    const auto* rx = gx.ptr<int16_t>(y);
    const auto* ry = gy.ptr<int16_t>(y);
    uint8_t* out = &map.Cost[static_cast<size_t>(y) * map.Width];
    uint8_t* strength = &map.Strength[static_cast<size_t>(y) * map.Width];
    for (int x = 0; x < map.Width; ++x) {
      // The strongest of the three colour channels' gradients: a silver body against a pale sky
      // differs more in hue than in grey.
      int strongest = 0;
      for (int c = 0; c < 3; ++c) {
        const int a = rx[3 * x + c], b = ry[3 * x + c];
        strongest = std::max(strongest, a * a + b * b);
      }
      const float magnitude = std::sqrt(float(strongest));
      strength[x] = static_cast<uint8_t>(std::min(magnitude / 2, 255.0f));
      const float g = std::min(magnitude / kFullGradient, 1.0f);
      const float cost = kNonEdgeWeight * (e[x] ? 0.0f : 1.0f) + kWeakGradientWeight * (1 - g) * (1 - g);
      out[x] = static_cast<uint8_t>(1 + std::lround(cost * (kMaxEdgeCost - 1)));
    }
  }
  return map;
}

int FollowedEdgeStrength(const TEdgeCostMap& map, const std::vector<TPolygonPoint>& polyline) {
  if (map.Strength.size() != map.Cost.size() || map.Cost.empty()) return 0;
  std::vector<int> along;
  std::vector<TPolygonPoint> line;
  for (size_t k = polyline.size(); k-- > 1 && along.size() < kLearntPixels;) {
    LinePixels(Clamped(map, polyline[k]), Clamped(map, polyline[k - 1]), line);
    for (size_t i = 0; i + 1 < line.size() && along.size() < kLearntPixels; ++i) {
      // The polygon's corners lie within a pixel of the path they stand for.
      const TPolygonPoint p = line[i];
      int strongest = 0;
      for (int y = std::max(p.y - 1, 0); y <= std::min(p.y + 1, map.Height - 1); ++y)
        for (int x = std::max(p.x - 1, 0); x <= std::min(p.x + 1, map.Width - 1); ++x)
          strongest = std::max<int>(strongest, map.Strength[static_cast<size_t>(y) * map.Width + x]);
      along.push_back(strongest);
    }
  }
  if (along.size() < kLeastLearntPixels) return 0;
  std::nth_element(along.begin(), along.begin() + long(along.size() / 2), along.end());
  return std::max(along[along.size() / 2], 1);
}

TEdgeSearch::TEdgeSearch(std::shared_ptr<const TEdgeCostMap> map, TPolygonPoint source,
                         const std::vector<TPolygonPoint>& avoid)
    : map_(std::move(map)) {
  if (!map_ || map_->Cost.empty()) {
    source_ = source;
    return;
  }
  source_ = Clamped(*map_, source);
  const size_t n = map_->Cost.size();
  distance_.assign(n, kNoDistance);
  from_.assign(n, kUnreached);
  buckets_.resize(kBucketCount);
  if (avoid.size() > 1) {
    avoided_.assign(n, 0);
    std::vector<TPolygonPoint> line;
    for (size_t k = 1; k < avoid.size(); ++k) {
      LinePixels(Clamped(*map_, avoid[k - 1]), Clamped(*map_, avoid[k]), line);
      for (TPolygonPoint p : line) avoided_[static_cast<size_t>(p.y) * map_->Width + p.x] = 1;
    }
    if (const int followed = FollowedEdgeStrength(*map_, avoid))
      for (int g = 0; g < 256; ++g) {
        const float times = std::log2(float(std::max(g, 1)) / float(followed));
        strongerEdgeCost_[g] = static_cast<uint8_t>(
            std::lround(kStrongerEdgeCost * std::clamp(times - kStrongerFrom, 0.0f, 1.0f)));
      }
  }
  const int s = source_.y * map_->Width + source_.x;
  distance_[s] = 0;
  from_[s] = kSourceMark;
  buckets_[0].push_back(s);
  queued_ = 1;
}

bool TEdgeSearch::Settled(TPolygonPoint target) const {
  if (distance_.empty()) return true;
  const TPolygonPoint t = Clamped(*map_, target);
  const size_t i = static_cast<size_t>(t.y) * map_->Width + t.x;
  return distance_[i] != kNoDistance && distance_[i] < current_;
}

void TEdgeSearch::GrowUntil(int targetIndex) {
  const int w = map_->Width, h = map_->Height;
  const uint8_t* cost = map_->Cost.data();
  const uint8_t* avoided = avoided_.empty() ? nullptr : avoided_.data();
  const uint8_t* strength = map_->Strength.size() == map_->Cost.size() ? map_->Strength.data() : nullptr;
  while (queued_ > 0) {
    if (distance_[targetIndex] != kNoDistance && distance_[targetIndex] < current_) return;
    std::vector<int32_t>& bucket = buckets_[current_ % kBucketCount];
    if (bucket.empty()) {
      ++current_;
      continue;
    }
    const int32_t i = bucket.back();
    bucket.pop_back();
    --queued_;
    // A pixel queued again at a lower distance left its older entries behind.
    if (distance_[i] != current_) continue;
    const int x = i % w, y = i / w;
    for (int k = 0; k < 8; ++k) {
      const int nx = x + kStepX[k], ny = y + kStepY[k];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
      const int32_t j = ny * w + nx;
      uint32_t stepCost = avoided && avoided[j] ? kMaxEdgeCost : cost[j];
      if (strength) stepCost += strongerEdgeCost_[strength[j]];
      const uint32_t d = current_ + StepLength(kStepX[k], kStepY[k]) * stepCost;
      if (d < distance_[j]) {
        distance_[j] = d;
        from_[j] = static_cast<uint8_t>(k);
        buckets_[d % kBucketCount].push_back(j);
        ++queued_;
      }
    }
  }
  // Everything reachable is settled.
  current_ = kNoDistance;
}

std::vector<TPolygonPoint> TEdgeSearch::PathTo(TPolygonPoint target) {
  if (distance_.empty()) return {source_, target};
  const TPolygonPoint t = Clamped(*map_, target);
  const int w = map_->Width;
  GrowUntil(t.y * w + t.x);
  std::vector<TPolygonPoint> path;
  int i = t.y * w + t.x;
  while (from_[i] < kUnreached) {
    path.push_back({i % w, i / w});
    const int k = from_[i];
    i -= kStepY[k] * w + kStepX[k];
  }
  path.push_back(source_);
  std::reverse(path.begin(), path.end());
  // The line replacing a stretch is priced as the search priced the stretch.
  const uint8_t* strength = map_->Strength.size() == map_->Cost.size() ? map_->Strength.data() : nullptr;
  const auto pixelCost = [this, w, strength](int x, int y) {
    const size_t i = static_cast<size_t>(y) * w + x;
    uint32_t c = !avoided_.empty() && avoided_[i] ? kMaxEdgeCost : map_->Cost[i];
    if (strength) c += strongerEdgeCost_[strength[i]];
    return c;
  };
  return Straightened(pixelCost, path);
}

std::vector<TPolygonPoint> EdgePath(std::shared_ptr<const TEdgeCostMap> map, TPolygonPoint from,
                                    TPolygonPoint to, const std::vector<TPolygonPoint>& avoid) {
  TEdgeSearch search(std::move(map), from, avoid);
  return search.PathTo(to);
}

std::vector<TPolygonPoint> PathCorners(const std::vector<TPolygonPoint>& path, float tolerance) {
  if (path.size() < 3) return path;
  std::vector<TPolygonPoint> out{path.front()};
  Simplify(path, 0, path.size() - 1, tolerance, out);
  return out;
}
