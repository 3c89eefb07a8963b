// The edge search on drawn pictures: it keeps to one strong curved edge, crosses a flat picture
// in a straight line, and its path is a chain of neighbouring pixels between the two ends.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "MagneticPath.h"
#include "MagneticWorker.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kSide = 400;
constexpr double kRadius = 150;
constexpr QPointF kCentre(200.5, 200.5);

// A light disc on a dark ground, drawn without antialiasing: one strong round edge.
QImage DiscPicture() {
  QImage picture(kSide, kSide, QImage::Format_RGB32);
  picture.fill(QColor(40, 45, 50));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 195, 190));
  p.drawEllipse(kCentre, kRadius, kRadius);
  return picture;
}

std::shared_ptr<const TEdgeCostMap> MapOf(const QImage& picture) {
  return std::make_shared<const TEdgeCostMap>(PrepareEdgeCostMap(picture));
}

TPolygonPoint OnCircle(double degrees) {
  const double a = degrees * M_PI / 180;
  return {int(std::floor(kCentre.x() + (kRadius - 0.5) * std::cos(a))),
          int(std::floor(kCentre.y() + (kRadius - 0.5) * std::sin(a)))};
}

void ExpectChain(const std::vector<TPolygonPoint>& path, TPolygonPoint from, TPolygonPoint to) {
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), from);
  EXPECT_EQ(path.back(), to);
  for (size_t i = 1; i < path.size(); ++i) {
    EXPECT_LE(std::abs(path[i].x - path[i - 1].x), 1) << i;
    EXPECT_LE(std::abs(path[i].y - path[i - 1].y), 1) << i;
    EXPECT_FALSE(path[i] == path[i - 1]) << i;
  }
}

}  // namespace

TEST(MagneticPath, FollowsOneStrongCurvedEdgeWithinAPixel) {
  const auto map = MapOf(DiscPicture());
  // Arcs of a quarter, a half and nearly the whole circle, the long way round included: the
  // straight chord would cut deep into the disc.
  const struct {
    double From, To;
  } arcs[] = {{0, 90}, {200, 290}, {-30, 150}, {100, 170}};
  for (const auto& arc : arcs) {
    SCOPED_TRACE(testing::Message() << arc.From << " to " << arc.To);
    const TPolygonPoint a = OnCircle(arc.From), b = OnCircle(arc.To);
    const std::vector<TPolygonPoint> path = EdgePath(map, a, b);
    ExpectChain(path, a, b);
    // Distances from the pixels' centres to the drawn circle.
    double worst = 0;
    for (TPolygonPoint p : path)
      worst = std::max(worst, std::abs(std::hypot(p.x + 0.5 - kCentre.x(), p.y + 0.5 - kCentre.y()) -
                                       kRadius));
    EXPECT_LE(worst, 1.0);
  }
}

// A faint edge the polygon has been following, and the same faint edge where a much stronger
// edge offers a shortcut: a bump of faint grey standing on a bright band. Fresh, the search takes
// the bump's strong base; after a run along a faint edge it keeps to the bump.
TEST(MagneticPath, AfterAFaintEdgeTheNextRunKeepsToFaintEdges) {
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(QColor(40, 40, 40));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.fillRect(0, 0, 320, 40, QColor(70, 70, 70));     // the faint edge followed before, at y 40
  p.fillRect(0, 180, 320, 60, QColor(255, 255, 255));  // the strong edge, at y 180
  p.setBrush(QColor(70, 70, 70));
  p.drawPie(QRectF(90, 110, 140, 140), 0, 180 * 16);  // the faint bump over x 90 ... 230
  p.end();
  const auto map = MapOf(picture);
  const TPolygonPoint left{91, 179}, right{228, 179};
  const std::vector<TPolygonPoint> followedBefore{{10, 40}, {300, 40}};
  const auto highest = [](const std::vector<TPolygonPoint>& path) {
    int y = 1 << 30;
    for (TPolygonPoint q : path) y = std::min(y, q.y);
    return y;
  };
  const std::vector<TPolygonPoint> fresh = EdgePath(map, left, right);
  ExpectChain(fresh, left, right);
  EXPECT_GE(highest(fresh), 176) << "along the strong base";
  const std::vector<TPolygonPoint> trained = EdgePath(map, left, right, followedBefore);
  ExpectChain(trained, left, right);
  EXPECT_LE(highest(trained), 112) << "over the faint bump";
  EXPECT_GT(FollowedEdgeStrength(*map, followedBefore), 0);
  EXPECT_EQ(FollowedEdgeStrength(*map, {{10, 40}, {12, 40}}), 0) << "too short to tell";
}

TEST(MagneticPath, CrossesAFlatPictureStraight) {
  QImage flat(300, 200, QImage::Format_RGB32);
  flat.fill(QColor(120, 130, 140));
  const auto map = MapOf(flat);
  const struct {
    TPolygonPoint From, To;
  } lines[] = {{{10, 10}, {290, 190}}, {{250, 20}, {30, 57}}, {{5, 100}, {295, 100}},
               {{150, 3}, {151, 196}}, {{0, 0}, {299, 199}}, {{42, 42}, {42, 42}}};
  for (const auto& line : lines) {
    SCOPED_TRACE(testing::Message() << line.From.x << "," << line.From.y << " to " << line.To.x
                                    << "," << line.To.y);
    const std::vector<TPolygonPoint> path = EdgePath(map, line.From, line.To);
    ExpectChain(path, line.From, line.To);
    const double dx = line.To.x - line.From.x, dy = line.To.y - line.From.y;
    const double length = std::max(std::hypot(dx, dy), 1.0);
    for (TPolygonPoint p : path)
      EXPECT_LE(std::abs((p.x - line.From.x) * dy - (p.y - line.From.y) * dx) / length, 1.0);
    // A straight path is a single corner-to-corner edge.
    EXPECT_LE(PathCorners(path).size(), 2u);
  }
}

TEST(MagneticPath, SearchGrowsOnDemandAndAnswersLaterTargetsAlike) {
  const auto map = MapOf(DiscPicture());
  TEdgeSearch search(map, OnCircle(0));
  const TPolygonPoint near = OnCircle(20), far = OnCircle(180);
  EXPECT_FALSE(search.Settled(far));
  const auto toNear = search.PathTo(near);
  EXPECT_TRUE(search.Settled(near));
  EXPECT_FALSE(search.Settled(far));
  // The grown search gives the same paths as fresh ones.
  EXPECT_EQ(search.PathTo(far), EdgePath(map, OnCircle(0), far));
  EXPECT_EQ(search.PathTo(near), toNear);
  // Targets off the picture are brought onto it.
  const auto clamped = search.PathTo({kSide + 50, -20});
  EXPECT_EQ(clamped.back(), (TPolygonPoint{kSide - 1, 0}));
}

TEST(MagneticPath, WithoutAPictureThePathIsTheStraightEdge) {
  EXPECT_TRUE(PrepareEdgeCostMap(QImage()).Cost.empty());
  const std::vector<TPolygonPoint> path =
      EdgePath(std::make_shared<const TEdgeCostMap>(), {3, 4}, {50, 60});
  EXPECT_EQ(path, (std::vector<TPolygonPoint>{{3, 4}, {50, 60}}));
}

TEST(MagneticPath, CornersKeepEveryPixelNearTheirEdges) {
  std::vector<TPolygonPoint> stair;
  for (int i = 0; i <= 40; ++i) stair.push_back({i, i / 2});   // a shallow line
  for (int i = 1; i <= 30; ++i) stair.push_back({40, 20 + i});  // a turn down
  const auto corners = PathCorners(stair, 0.75f);
  ASSERT_EQ(corners.size(), 3u);
  EXPECT_EQ(corners[0], stair.front());
  EXPECT_EQ(corners[1], (TPolygonPoint{40, 20}));
  EXPECT_EQ(corners[2], stair.back());
}

TEST(MagneticWorker, AnswersTheNewestCornerAndTargetInTheBackground) {
  std::atomic<int> posted{0};
  TMagneticWorker worker([&posted] { ++posted; });
  // Corners and targets may come before the map is ready; they are answered once it is.
  const uint64_t first = worker.StartAt(OnCircle(0));
  worker.SetPicture(DiscPicture());
  worker.Aim(OnCircle(60));
  const uint64_t second = worker.StartAt(OnCircle(90));
  EXPECT_GT(second, first);
  worker.Aim(OnCircle(150));
  TMagneticResult result;
  for (int i = 0; i < 2000 && !(worker.Latest(result) && result.Target == OnCircle(150)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(worker.Latest(result));
  EXPECT_EQ(result.Generation, second);
  EXPECT_EQ(result.Source, OnCircle(90));
  EXPECT_EQ(result.Path, EdgePath(std::make_shared<const TEdgeCostMap>(
                                      PrepareEdgeCostMap(DiscPicture())),
                                  OnCircle(90), OnCircle(150)));
  EXPECT_TRUE(worker.MapReady());
  EXPECT_GE(posted.load(), 1);
  // Once stopped, nothing old is handed out.
  worker.Stop();
  EXPECT_FALSE(worker.Latest(result));
}
