#include "ElementPlacement.h"

#include <algorithm>
#include <cmath>

#include "ElementLight.h"
#include "Elements.h"
#include "EditSession.h"

namespace {

// Rounds halves to the even neighbour.
int RoundEven(double v) {
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return int(std::nearbyint(v));
}

}  // namespace

int MaxTopIndex(int pictureCount) {
  return std::max(pictureCount - kChooserCells, 0);
}

TTrackScroll TrackScroll(int y, int trackTop, int trackHeight, int pictureCount) {
  // The track must be at least 20 pixels high, since std::clamp needs its lower bound not above
  // its upper one.
  y = std::clamp(y, 10, trackHeight - 10);
  TTrackScroll out;
  out.ThumbTop = y - 10 + trackTop;
  // The thumb travels trackHeight - 20 pixels against a divisor of trackHeight - 10, so the last
  // first indices of a long group are reached only with the down arrow.
  const int top = RoundEven(double(out.ThumbTop - trackTop) / (trackHeight - 10) *
                            MaxTopIndex(pictureCount));
  // With a track 110 high and 26 pictures the lowest thumb offset is 90, and 90 / 100 * 20 gives
  // 18 of a possible 20.
  out.TopIndex = std::min(top, MaxTopIndex(pictureCount));
  return out;
}

int ArrowTopIndex(int topIndex, int step, int pictureCount) {
  return std::clamp(topIndex + step, 0, MaxTopIndex(pictureCount));
}

int ThumbTopForIndex(int topIndex, int pictureCount, int trackTop, int trackHeight) {
  const int max = MaxTopIndex(pictureCount);
  // Nothing scrolls here, and the division below would be by zero.
  if (max == 0) return trackTop;
  return trackTop + RoundEven(double(topIndex) / max * (trackHeight - 10));
}

int CellAt(int left, int top) {
  return left / 96 + (top / 96) * 3;
}

QuadCorners PlacementCorners(float w, float h, int bigWidth, int bigHeight, const TViewState& v) {
  // The view's middle is in zoomed pixels, so dividing by the scale gives photo pixels. With w =
  // 200 the quad reaches 50 zoomed pixels to each side, which at scale 2 is 25 photo pixels.
  const double s = v.ViewScale;
  const double cx = v.ScrollX + v.ViewWidth / 2.0, cy = v.ScrollY + v.ViewHeight / 2.0;
  const double bw = bigWidth, bh = bigHeight;
  const float left = float((cx - w / 4.0) / s), right = float((cx + w / 4.0) / s);
  const float lower = float((cy + h / 4.0) / s), upper = float((cy - h / 4.0) / s);
  // The centred part of the big picture: w = 200 of a width of 400 gives s from 0.25 to 0.75.
  const float s0 = float((bw / 2 - w / 2.0) / bw), s1 = float((bw / 2 + w / 2.0) / bw);
  const float t0 = float((bh / 2 - h / 2.0) / bh), t1 = float((bh / 2 + h / 2.0) / bh);
  QuadCorners q;
  q.c[0] = {left, lower, s0, t0};
  q.c[1] = {right, lower, s1, t0};
  q.c[2] = {right, upper, s1, t1};
  q.c[3] = {left, upper, s0, t1};
  return q;
}

bool LoadCatalogPicture(CatalogPicture& picture, const QString& folder, const QString& group,
                        bool gray, const TPictureSource& source, QString& failedPath) {
  if (picture.Loaded) return true;
  // Both files are read before any texture is made, so a failure leaves nothing behind.
  QImage big, grey;
  const QString bigPath = BigPicturePath(folder, group, picture.Name);
  if (!source.Read(bigPath, big) || big.isNull()) {
    failedPath = bigPath;
    return false;
  }
  if (gray) {
    const QString grayPath = GrayPicturePath(folder, group, picture.Name);
    if (!source.Read(grayPath, grey) || grey.isNull()) {
      failedPath = grayPath;
      return false;
    }
  }
  picture.BigWidth = big.width();
  picture.BigHeight = big.height();
  picture.Texture = source.MakeTexture(big);
  picture.GrayTexture = gray ? source.MakeTexture(grey) : picture.Texture;
  // Textures are made from the picture with an alpha channel: so is its tone measured.
  picture.Tone = std::make_shared<const TPictureTone>(
      MeasurePictureTone(big.convertToFormat(QImage::Format_ARGB32)));
  // Set last, so a failed read above leaves the picture to be tried again.
  picture.Loaded = true;
  return true;
}

void PlacePicture(TEditSession& session, const CatalogPicture& picture, int category,
                  const TViewState& v,
                  const QString& group) {
  TPlacedElement& e = AppendElement(session);
  e.Present = 1;
  e.Category = category;
  e.Texture = picture.Texture;
  e.GrayTexture = picture.GrayTexture;
  e.Opacity = 255;
  e.Color = session.DefaultElementColor;
  e.Corners = PlacementCorners(float(picture.PlaceWidth), float(picture.PlaceHeight),
                               picture.BigWidth, picture.BigHeight, v);
  e.Group = group;
  e.Picture = picture.Name;
  e.Tone = picture.Tone;
  // A rim waits for a click on its wheel, which fits it there.
  if (category == CategoryRims) session.PointerAction = ActionFitRim;
}
