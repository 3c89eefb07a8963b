/*
 * Turns a body mask into closed outlines, thins them to a limited set of clicks, joins the clicks
 * along image edges, and scores the resulting polygons against the mask. Each stage takes the
 * previous one's rings, and the point after a ring's last is its first. Scoring fills the polygons
 * into a bitmap and compares it with the mask pixel by pixel, using the same cut at 128 that the
 * outlines were traced with.
 */
#include "BodyOutline.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

cv::Mat Binary(const QImage& mask) {
  const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
  cv::Mat m(grey.height(), grey.width(), CV_8UC1);
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) m.at<uchar>(y, x) = row[x] >= 128 ? 255 : 0;
  }
  return m;
}

}  // namespace

std::vector<TOutline> MaskOutlines(const QImage& mask, double minArea) {
  std::vector<std::vector<cv::Point>> contours;
  // CHAIN_APPROX_NONE keeps every boundary pixel, so a ring's point count can serve as its length
  // in EvenClicks.
  cv::findContours(Binary(mask), contours, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
  std::vector<TOutline> out;
  for (const auto& c : contours) {
    if (std::abs(cv::contourArea(c)) < minArea) continue;
    TOutline o;
    for (const cv::Point& p : c) o.push_back({p.x, p.y});
    out.push_back(std::move(o));
  }
  return out;
}

std::vector<TOutline> EvenClicks(const std::vector<TOutline>& outlines, int budget) {
  double total = 0;
  for (const TOutline& o : outlines) total += double(o.size());
  std::vector<TOutline> out;
  for (const TOutline& o : outlines) {
    // With rings of 300 and 100 points, a budget of 40 gives 30 and 10 clicks; the minimum of
    // three can push the total over budget.
    const int n = std::max(3, int(std::lround(budget * double(o.size()) / total)));
    TOutline clicks;
    // Ten points and four clicks pick indices 0, 2, 5 and 7.
    for (int k = 0; k < n; ++k) clicks.push_back(o[size_t(double(k) * o.size() / n)]);
    out.push_back(std::move(clicks));
  }
  return out;
}

std::vector<TOutline> MagneticPolygons(const std::shared_ptr<const TEdgeCostMap>& map,
                                       const std::vector<TOutline>& clicks) {
  std::vector<TOutline> out;
  for (const TOutline& ring : clicks) {
    TOutline polygon;
    for (size_t k = 0; k < ring.size(); ++k) {
      // As the tool does: each run keeps off the runs fixed before it.
      const auto run = PathCorners(EdgePath(map, ring[k], ring[(k + 1) % ring.size()], polygon));
      // The last corner is dropped because the next run begins there.
      polygon.insert(polygon.end(), run.begin(), run.end() - 1);
    }
    out.push_back(std::move(polygon));
  }
  return out;
}

std::vector<uint8_t> FillPolygons(const std::vector<TOutline>& polygons, int width, int height) {
  // All rings toggle one shared mask, so a window's ring inside the body's cuts a hole. Width and
  // height must fit within its fixed rows and stride.
  std::vector<uint8_t> mask(size_t(kPolygonMaskRows) * kPolygonMaskStride, 0);
  for (const TOutline& p : polygons)
    for (size_t k = 0; k < p.size(); ++k) {
      const TPolygonPoint a = p[k], b = p[(k + 1) % p.size()];
      ToggleEdge(mask.data(), a.x, a.y, b.x, b.y);
    }
  std::vector<uint8_t> filled(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      filled[size_t(y) * width + x] = mask[size_t(y) * kPolygonMaskStride + x] >= 128;
  return filled;
}

double MaskIoU(const std::vector<TOutline>& polygons, const QImage& mask) {
  const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
  const std::vector<uint8_t> filled = FillPolygons(polygons, grey.width(), grey.height());
  size_t both = 0, either = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) {
      const bool a = row[x] >= 128, b = filled[size_t(y) * grey.width() + x];
      both += a && b;
      either += a || b;
    }
  }
  // Two empty areas count as a perfect match, which also avoids dividing by zero.
  return either ? double(both) / double(either) : 1.0;
}
