/*
 * Turns pointer movement and clicks into polygon corners that follow edges in the photo, while the
 * path search itself runs in worker_. The worker needs the photo first, then a start corner from
 * CornerAdded, then targets from PointerMoved; its latest answer is drawn by FrameLine and fixed
 * by FixRunTo. A click calls FixRunTo before its own corner is added and CornerAdded after. The
 * polygon belongs to the caller and may change between calls, so the methods that use runStarts_
 * first bring it into line through Forget.
 */
#include "MagneticPolygon.h"

#include <QImage>
#include <cstring>

#include "ButtonImage.h"
#include "Device.h"
#include "TiledLayer.h"

TMagneticPolygon::TMagneticPolygon() = default;
TMagneticPolygon::~TMagneticPolygon() = default;

TButtonImage* TMagneticPolygon::MakeSwitch(QWidget* parent) {
  auto* b = new TButtonImage(parent);
  b->setObjectName(QStringLiteral("MagneticSwitch"));
  b->SetCaption(QStringLiteral("MAGNES"));
  b->BounceUp = false;
  b->hide();
  // The latching button has already toggled when it reports a click; the mode follows it.
  b->OnClick = [this](TButtonImage* s) { SetOn(s->ButtonState()); };
  // A press released away from the switch toggles the latch without a click: show the mode.
  b->OnMouseUp = [this](TButtonImage* s) {
    if (!s->MouseInside()) ShowChoice();
  };
  switch_ = b;
  return b;
}

void TMagneticPolygon::SkinSwitch() {
  SkinButton(switch_, QStringLiteral("EDITMAIN"));
  ShowChoice();
}

void TMagneticPolygon::ShowChoice() {
  // SetOn may run before MakeSwitch; the choice is then kept in on_ alone.
  if (!switch_) return;
  switch_->SetButtonState(on_);
  switch_->setToolTip(
      LangString(on_ ? QStringLiteral("KrawedzMagnetyczna") : QStringLiteral("KrawedzProsta")));
  switch_->update();
}

void TMagneticPolygon::SetOn(bool on) {
  on_ = on;
  ShowChoice();
}

namespace {

// Hashes 4096 pixels: rows advance evenly from top to bottom, while columns jump by 7919 modulo
// the width (for width 1000: 0, 919, 838). Both sizes must be positive, which the callers check,
// or the modulo would divide by zero.
uint64_t PhotoSignature(const TTiledLayer& photo, int width, int height) {
  uint64_t h = 1469598103934665603ull ^ (uint64_t(width) << 32 | uint32_t(height));
  for (int k = 0; k < 4096; ++k) {
    uint32_t v;
    std::memcpy(&v, photo.Pixel(int(uint64_t(k) * 7919 % uint64_t(width)), int(uint64_t(k) * height / 4096)), 4);
    h = (h ^ v) * 1099511628211ull;
  }
  return h;
}

}  // namespace

void TMagneticPolygon::EnsurePhoto(const TTiledLayer& photo, int width, int height) {
  if (width <= 0 || height <= 0 || !photo.Pixels) return;
  if (PhotoSignature(photo, width, height) != photoSignature_) PhotoChanged(photo, width, height);
}

void TMagneticPolygon::PhotoChanged(const TTiledLayer& photo, int width, int height) {
  if (width <= 0 || height <= 0 || !photo.Pixels) return;
  // Stored here so that a later EnsurePhoto with the same photo does not hand it over again.
  photoSignature_ = PhotoSignature(photo, width, height);
  QImage picture(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y)
    std::memcpy(picture.scanLine(y), photo.Pixel(0, y), static_cast<size_t>(width) * 4);
  worker_.SetPicture(picture);
}

std::vector<TPolygonPoint> TMagneticPolygon::Corners(const TPolygonState& polygon) const {
  if (polygon.PolygonCount <= 0) return {};
  return {polygon.PolygonPoints.begin() + 1,
          polygon.PolygonPoints.begin() + 1 + polygon.PolygonCount};
}

// Drops runs that began at or beyond the present corner count: starts 0, 1, 6 with 6 corners left
// become 0, 1. An idle polygon counts as empty, which clears the list and stops the search.
void TMagneticPolygon::Forget(const TPolygonState& polygon) {
  const int count = polygon.PolygonIdle ? 0 : std::max(polygon.PolygonCount, 0);
  while (!runStarts_.empty() && runStarts_.back() >= count) runStarts_.pop_back();
  if (count == 0) worker_.Stop();
}

void TMagneticPolygon::PointerMoved(const TPolygonState& polygon, TPolygonPoint target) {
  Forget(polygon);
  if (on_ && polygon.PolygonCount > 0) worker_.Aim(target);
}

void TMagneticPolygon::FixRunTo(TPolygonState& polygon, TPolygonPoint target, bool straight) {
  Forget(polygon);
  const int start = std::max(polygon.PolygonCount, 0);
  runStarts_.push_back(start);
  if (!on_ || straight || start == 0) return;
  const TPolygonPoint from = polygon.PolygonPoints[start];
  std::vector<TPolygonPoint> path;
  TMagneticResult latest;
  // The answer may belong to an earlier corner or pointer position, so both ends must match.
  if (worker_.Latest(latest) && latest.Source == from && latest.Target == target) {
    path = std::move(latest.Path);
  } else if (auto map = worker_.Map()) {
    // Clicked before the background search reached the pointer: the path is found here, once.
    path = EdgePath(map, from, target, Corners(polygon));
  }
  if (path.size() < 3) return;
  const std::vector<TPolygonPoint> corners = PathCorners(path);
  const TPolygonPoint moving = polygon.PolygonPoints[start + 1];
  // Both ends are skipped: the first is already a corner and the last is left to the click. With 4
  // corners placed and 5 in the path, 3 are added here and the click makes 8.
  for (size_t i = 1; i + 1 < corners.size(); ++i) {
    SetMovingPoint(polygon, corners[i]);
    AddPolygonCorner(polygon);
  }
  SetMovingPoint(polygon, moving);
}

void TMagneticPolygon::CornerAdded(const TPolygonState& polygon) {
  Forget(polygon);
  if (!on_ || polygon.PolygonCount <= 0) return;
  worker_.StartAt(polygon.PolygonPoints[polygon.PolygonCount], Corners(polygon));
}

bool TMagneticPolygon::RemoveLast(TPolygonState& polygon) {
  Forget(polygon);
  if (polygon.PolygonIdle || polygon.PolygonCount <= 0) return false;
  const int count = polygon.PolygonCount;
  // With run starts 0, 1, 6 and 9 corners, magnetic mode keeps 6 and straight mode keeps 8.
  const int keep = on_ && !runStarts_.empty() ? runStarts_.back() : count - 1;
  RemoveLastCorners(polygon, count - keep);
  Forget(polygon);
  CornerAdded(polygon);
  return true;
}

bool TMagneticPolygon::LivePathReady(const TPolygonState& polygon, TPolygonPoint target) const {
  TMagneticResult live;
  return polygon.PolygonCount > 0 && worker_.Latest(live) &&
         live.Source == polygon.PolygonPoints[polygon.PolygonCount] && live.Target == target;
}

void TMagneticPolygon::FrameLine(const TPolygonState& polygon,
                                 QVarLengthArray<QPoint, 64>& line) const {
  line.clear();
  const int count = polygon.PolygonCount;
  if (polygon.PolygonIdle || count <= 0) return;
  const int n = std::min<int>(count + 1, int(polygon.PolygonPoints.size()) - 1);
  for (int i = 0; i <= n - 1; ++i)
    line.append(QPoint(polygon.PolygonPoints[i].x, polygon.PolygonPoints[i].y));
  TMagneticResult live;
  const TPolygonPoint last = polygon.PolygonPoints[count];
  // Only the source must match, so a path to a slightly older pointer position is still drawn; its
  // point 0 is the last corner, already in the line.
  if (on_ && worker_.Latest(live) && live.Source == last)
    for (size_t i = 1; i < live.Path.size(); ++i) line.append(QPoint(live.Path[i].x, live.Path[i].y));
  const TPolygonPoint moving = polygon.PolygonPoints[n];
  line.append(QPoint(moving.x, moving.y));
}
