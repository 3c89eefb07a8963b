#include "WheelFit.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "TiledLayer.h"

namespace {

constexpr int kRays = 180;            // rays cast from the search point
constexpr int kCandidatesPerRay = 3;  // the strongest rim-to-tyre steps kept on each
constexpr double kMinContrast = 14;   // grey levels a rim must stand above its tyre
constexpr double kMinRaySupport = 0.55;  // the share of rays on which the ellipse meets a step
constexpr int kRansacRounds = 400;
// The search window's half-size against the photo's larger side, and the window's size (pixels
// across its half) once scaled down for the search.
constexpr double kWindowShare = 0.18;
constexpr double kSearchHalf = 150;

struct TEdgeCandidate {
  float Radius = 0;    // along the ray, in search pixels
  float Contrast = 0;  // how much brighter the inside is than the tyre band outside
};

struct TRayCandidates {
  float CosA = 0, SinA = 0;
  std::vector<TEdgeCandidate> Candidates;
};

// An ellipse in search coordinates, as cv::RotatedRect gives it.
struct TSearchEllipse {
  double Cx = 0, Cy = 0, A = 0, B = 0, Angle = 0;
};

TSearchEllipse FromRotatedRect(const cv::RotatedRect& r) {
  return {r.center.x, r.center.y, r.size.width / 2.0, r.size.height / 2.0, r.angle * M_PI / 180.0};
}

// Where the ray from (px, py) along (dx, dy) leaves the ellipse; negative when (px, py) is not
// inside it.
double RayExit(const TSearchEllipse& e, double px, double py, double dx, double dy) {
  const double c = std::cos(e.Angle), s = std::sin(e.Angle);
  const double qx = (px - e.Cx) * c + (py - e.Cy) * s, qy = -(px - e.Cx) * s + (py - e.Cy) * c;
  const double ux = dx * c + dy * s, uy = -dx * s + dy * c;
  const double ia = 1 / (e.A * e.A), ib = 1 / (e.B * e.B);
  const double qa = ux * ux * ia + uy * uy * ib;
  const double qb = 2 * (qx * ux * ia + qy * uy * ib);
  const double qc = qx * qx * ia + qy * qy * ib - 1;
  if (qc >= 0) return -1;
  return (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
}

// Where the profile falls most steeply near r, to a fraction of a pixel: the edge itself, between
// the bright and the dark side.
float SteepestDescent(const uint8_t* row, int r, int length) {
  auto slope = [&](int j) { return int(row[j + 1]) - int(row[j - 1]); };
  int best = r;
  for (int j = std::max(2, r - 2); j <= std::min(length - 3, r + 2); ++j)
    if (slope(j) < slope(best)) best = j;
  if (best < 2 || best > length - 3) return float(best);
  const double before = slope(best - 1), at = slope(best), after = slope(best + 1);
  const double curvature = before - 2 * at + after;
  const double offset = curvature > 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0;
  return float(best + offset);
}

// The rim-to-tyre steps along each ray from (cx, cy) on the grey search picture: where the few
// pixels inside are brighter than a band outside as wide as a tyre's sidewall would be.
std::vector<TRayCandidates> RayCandidates(const cv::Mat& grey, float cx, float cy, int maxRadius) {
  cv::Mat mapX(kRays, maxRadius, CV_32F), mapY(kRays, maxRadius, CV_32F);
  std::vector<TRayCandidates> rays(kRays);
  for (int i = 0; i < kRays; ++i) {
    const double a = 2 * M_PI * i / kRays;
    rays[i].CosA = float(std::cos(a));
    rays[i].SinA = float(std::sin(a));
    for (int r = 0; r < maxRadius; ++r) {
      mapX.at<float>(i, r) = cx + r * rays[i].CosA;
      mapY.at<float>(i, r) = cy + r * rays[i].SinA;
    }
  }
  cv::Mat polar;
  cv::remap(grey, polar, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  std::vector<double> sum(maxRadius + 1);
  std::vector<float> contrast(maxRadius);
  constexpr int kInside = 3;
  const int minRadius = 4;
  for (int i = 0; i < kRays; ++i) {
    const uint8_t* row = polar.ptr<uint8_t>(i);
    for (int r = 0; r < maxRadius; ++r) sum[r + 1] = sum[r] + row[r];
    std::fill(contrast.begin(), contrast.end(), 0.0f);
    for (int r = minRadius; r < maxRadius - 2; ++r) {
      const int band = std::max(3, int(std::lround(0.15 * r)));
      const int outEnd = std::min(maxRadius, r + 1 + band);
      if (outEnd - (r + 1) < 2) continue;
      const double inside = (sum[r] - sum[r - kInside]) / kInside;
      const double outside = (sum[outEnd] - sum[r + 1]) / (outEnd - r - 1);
      // A tyre is dark: the step counts only where the band outside is well below the inside.
      if (outside > 0.75 * inside) continue;
      contrast[r] = float(inside - outside);
    }
    std::vector<TEdgeCandidate>& kept = rays[i].Candidates;
    for (int r = minRadius; r < maxRadius - 2; ++r) {
      const float v = contrast[r];
      if (v < kMinContrast || v < contrast[r - 1] || v <= contrast[r + 1]) continue;
      kept.push_back({SteepestDescent(row, r, maxRadius), v});
    }
    std::sort(kept.begin(), kept.end(), [](const TEdgeCandidate& a, const TEdgeCandidate& b) {
      return a.Contrast > b.Contrast;
    });
    if (kept.size() > kCandidatesPerRay) kept.resize(kCandidatesPerRay);
  }
  return rays;
}

// The rays on which the ellipse meets a step (within a small tolerance), their contrast summed,
// and the steps it met.
double Support(const TSearchEllipse& e, const std::vector<TRayCandidates>& rays, float cx, float cy,
               std::vector<cv::Point2f>* inliers, int* supportedRays) {
  double score = 0;
  int supported = 0;
  for (const TRayCandidates& ray : rays) {
    const double exit = RayExit(e, cx, cy, ray.CosA, ray.SinA);
    if (exit <= 0) continue;
    const double tolerance = std::max(1.5, 0.025 * exit);
    const TEdgeCandidate* best = nullptr;
    for (const TEdgeCandidate& k : ray.Candidates)
      if (std::abs(k.Radius - exit) <= tolerance && (!best || k.Contrast > best->Contrast)) best = &k;
    if (!best) continue;
    ++supported;
    score += best->Contrast;
    if (inliers) inliers->push_back({cx + best->Radius * ray.CosA, cy + best->Radius * ray.SinA});
  }
  if (supportedRays) *supportedRays = supported;
  return score;
}

bool Plausible(const TSearchEllipse& e, int maxRadius) {
  if (!std::isfinite(e.Cx) || !std::isfinite(e.Cy) || !std::isfinite(e.A) || !std::isfinite(e.B)) return false;
  const double major = std::max(e.A, e.B), minor = std::min(e.A, e.B);
  return minor >= 5 && major <= maxRadius && minor >= 0.25 * major;
}

// The best-supported ellipse round (cx, cy) on the search picture.
std::optional<TSearchEllipse> FitAround(const cv::Mat& grey, float cx, float cy, int maxRadius) {
  const std::vector<TRayCandidates> rays = RayCandidates(grey, cx, cy, maxRadius);
  std::vector<int> withSteps;
  for (int i = 0; i < kRays; ++i)
    if (!rays[i].Candidates.empty()) withSteps.push_back(i);
  if (withSteps.size() < kMinRaySupport * kRays) return std::nullopt;
  // Deterministic: the same click on the same photo fits the same ellipse.
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pickRay(0, withSteps.size() - 1);
  std::optional<TSearchEllipse> best;
  double bestScore = 0;
  std::vector<cv::Point2f> sample(5);
  for (int round = 0; round < kRansacRounds; ++round) {
    for (int k = 0; k < 5; ++k) {
      const TRayCandidates& ray = rays[withSteps[pickRay(random)]];
      const TEdgeCandidate& c = ray.Candidates[random() % ray.Candidates.size()];
      sample[k] = {cx + c.Radius * ray.CosA, cy + c.Radius * ray.SinA};
    }
    const TSearchEllipse e = FromRotatedRect(cv::fitEllipse(sample));
    if (!Plausible(e, maxRadius)) continue;
    const double score = Support(e, rays, cx, cy, nullptr, nullptr);
    if (score > bestScore) {
      bestScore = score;
      best = e;
    }
  }
  if (!best) return std::nullopt;
  // The least-squares ellipse through every step the best one met, twice.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<cv::Point2f> inliers;
    int supported = 0;
    Support(*best, rays, cx, cy, &inliers, &supported);
    if (supported < kMinRaySupport * kRays) return std::nullopt;
    const TSearchEllipse refined = FromRotatedRect(cv::fitEllipse(inliers));
    if (!Plausible(refined, maxRadius) || RayExit(refined, cx, cy, 1, 0) <= 0) break;
    best = refined;
  }
  int supported = 0;
  Support(*best, rays, cx, cy, nullptr, &supported);
  if (supported < kMinRaySupport * kRays) return std::nullopt;
  return best;
}

}  // namespace

std::optional<TWheelEllipse> FindWheelEllipse(const TTiledLayer& photo, int width, int height, int clickX,
                                              int clickY) {
  if (clickX < 0 || clickY < 0 || clickX >= width || clickY >= height) return std::nullopt;
  const int half = std::max(24, int(kWindowShare * std::max(width, height)));
  const int left = std::max(0, clickX - half), top = std::max(0, clickY - half);
  const int right = std::min(width, clickX + half + 1), bottom = std::min(height, clickY + half + 1);
  const cv::Mat layer(TTiledLayer::Side, TTiledLayer::Side, CV_8UC4, photo.Pixels, TTiledLayer::Stride);
  cv::Mat grey;
  cv::cvtColor(layer(cv::Rect(left, top, right - left, bottom - top)), grey, cv::COLOR_RGBA2GRAY);
  const double scale = std::min(1.0, kSearchHalf / half);
  if (scale < 1) cv::resize(grey, grey, cv::Size(), scale, scale, cv::INTER_AREA);
  cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0);
  const int maxRadius = int(half * scale);
  const float cx = float((clickX - left + 0.5) * scale - 0.5), cy = float((clickY - top + 0.5) * scale - 0.5);
  std::optional<TSearchEllipse> e = FitAround(grey, cx, cy, maxRadius);
  if (!e) return std::nullopt;
  // Rays from the found centre meet the rim square on; a click far off the centre gets a
  // better fit so.
  if (std::hypot(e->Cx - cx, e->Cy - cy) > 0.1 * std::min(e->A, e->B))
    if (std::optional<TSearchEllipse> again = FitAround(grey, float(e->Cx), float(e->Cy), maxRadius))
      if (RayExit(*again, cx, cy, 1, 0) > 0) e = again;
  TWheelEllipse out;
  out.CentreX = left + (e->Cx + 0.5) / scale - 0.5;
  out.CentreY = top + (e->Cy + 0.5) / scale - 0.5;
  out.A = e->A / scale;
  out.B = e->B / scale;
  out.Angle = e->Angle;
  return out;
}

QuadCorners QuadOnEllipse(const QuadCorners& textureCorners, const TWheelEllipse& e, double circleFill) {
  // S = R diag(A, B) R^T takes the unit circle onto the ellipse without turning it.
  const double c = std::cos(e.Angle), s = std::sin(e.Angle);
  const double sxx = e.A * c * c + e.B * s * s, syy = e.A * s * s + e.B * c * c, sxy = (e.A - e.B) * c * s;
  QuadCorners out = textureCorners;
  for (TCorner& k : out.c) {
    // Texture t grows upwards on the photo, whose y grows downwards.
    const double u = (2 * k.s - 1) / circleFill, v = -(2 * k.t - 1) / circleFill;
    k.x = float(e.CentreX + sxx * u + sxy * v);
    k.y = float(e.CentreY + sxy * u + syy * v);
  }
  return out;
}
