/*
 * Turns, stretches and mirrors the four corners of placed elements, tests them against the
 * pointer, and keeps the session's list of them. The live elements are records 0 to
 * LastElementIndex; the vector may be longer, because DeleteElement lowers that index without
 * shrinking it, so loops over live records check both bounds. The corner functions work about the
 * average of the corners. ClearElements and DeleteElement hand the records they discard to
 * Release, which leaves a texture alone while the history can still bring it back.
 */
#include "Elements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "History.h"
#include "EditSession.h"


namespace {

// Sums in double: the averages of float corners come out exact, so a turn by 0 or a mirror done
// twice gives the very corners back.
struct TCentre {
  double x = 0, y = 0;
};

TCentre Centre(const QuadCorners& q) {
  TCentre c;
  for (const TCorner& k : q.c) {
    c.x += k.x;
    c.y += k.y;
  }
  c.x /= 4;
  c.y /= 4;
  return c;
}

int Sign(double v) {
  return (v > 0) - (v < 0);
}

// Which side of the line a -> b the point p lies on.
int Side(TPointF a, TPointF b, TPointF p) {
  return Sign(double(b.x - a.x) * (p.y - a.y) - double(b.y - a.y) * (p.x - a.x));
}

// Inside means that p lies on the same side of each edge as the remaining corner. This works for
// either winding, so a mirrored element can still be picked.
bool InTriangle(TPointF a, TPointF b, TPointF c, TPointF p) {
  return Side(a, b, p) == Side(a, b, c) && Side(b, c, p) == Side(b, c, a) &&
         Side(c, a, p) == Side(c, a, b);
}

bool Valid(const TEditSession& session, int index) {
  return index >= 0 && index <= session.LastElementIndex && index < int(session.Elements.size());
}

}  // namespace

bool ElementContains(const QuadCorners& q, float scale, TPointF pz) {
  TPointF c[4];
  for (int k = 0; k < 4; ++k) c[k] = {q.c[k].x * scale, q.c[k].y * scale};
  return InTriangle(c[0], c[1], c[2], pz) || InTriangle(c[3], c[0], c[2], pz);
}

float PointerAngle(TPointF pz, float cx, float cy, float scale) {
  const double u = pz.x - double(cx) * scale;
  const double v = pz.y - double(cy) * scale;
  // A zero v would divide by zero below. atan covers only half a turn, so points below the centre
  // get pi added: u = 1, v = -1 gives pi / 4, and u = -1, v = 1 gives 5 pi / 4.
  if (v == 0) return float(u > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2);
  const double a = std::atan(-u / v);
  return float(v < 0 ? a : a + std::numbers::pi);
}

TPointF CornersCentre(const QuadCorners& q) {
  const TCentre c = Centre(q);
  return {float(c.x), float(c.y)};
}

void ScaleCorners(QuadCorners& q, float dx, float dy) {
  const TCentre c = Centre(q);
  // Panel y grows downward, so dy is negated to make an upward drag enlarge: dy = -10 moves a
  // corner 50 above the centre to 55 above it.
  const double fx = dx / 100.0, fy = -dy / 100.0;
  for (TCorner& k : q.c) {
    k.x = float(k.x + (k.x - c.x) * fx);
    k.y = float(k.y + (k.y - c.y) * fy);
  }
}

void ScaleCornersEvenly(QuadCorners& q, float dx, float dy) {
  const TCentre c = Centre(q);
  const double fx = dx / 100.0, fy = -dy / 100.0;
  // Sizes are compared without their signs, but the winner keeps its own: dx = 10, dy = 20 gives
  // 0.1 and -0.2, so the element shrinks by a fifth.
  const double f = std::abs(fx) >= std::abs(fy) ? fx : fy;
  for (TCorner& k : q.c) {
    k.x = float(k.x + (k.x - c.x) * f);
    k.y = float(k.y + (k.y - c.y) * f);
  }
}

QuadCorners RotatedCorners(const QuadCorners& grabbed, float angle) {
  const TCentre c = Centre(grabbed);
  const double cs = std::cos(double(angle)), sn = std::sin(double(angle));
  QuadCorners out = grabbed;
  for (int k = 0; k < 4; ++k) {
    const double gx = grabbed.c[k].x - c.x, gy = grabbed.c[k].y - c.y;
    out.c[k].x = float(c.x + gx * cs - gy * sn);
    out.c[k].y = float(c.y + gx * sn + gy * cs);
  }
  return out;
}

QuadCorners MirroredCorners(const QuadCorners& grabbed) {
  const TCentre c = Centre(grabbed);
  QuadCorners out = grabbed;
  // Corners keep their indices, so C0 ends up on the right and the picture shows mirrored: about a
  // centre of 50, x = 30 becomes 70.
  for (TCorner& k : out.c) k.x = float(2 * c.x - k.x);
  return out;
}

uint8_t DraggedOpacity(uint8_t opacity, float dy) {
  const float a = opacity - dy;
  // The limits come before the cast, because a float too large or negative for uint8_t has no
  // defined conversion: 200 dragged by -70 gives 270, hence 255.
  if (a > 255) return 255;
  if (a < 50) return 50;
  return uint8_t(std::trunc(a));
}

int HandleGrey(int64_t timeMs) {
  return int(std::trunc(std::fabs(std::sin(timeMs / 300.0) * 255)));
}

TPlacedElement& AppendElement(TEditSession& session) {
  ++session.LastElementIndex;
  // After a delete this can also cut leftover records off the end. The slot itself may be such a
  // leftover, so it is reset before use. A later append may move the storage and invalidate the
  // returned reference.
  session.Elements.resize(size_t(session.LastElementIndex) + 1);
  session.Elements[session.LastElementIndex] = TPlacedElement();
  return session.Elements[session.LastElementIndex];
}


int AppendInscription(TEditSession& session, uint32_t texture, const QuadCorners& corners) {
  TPlacedElement& e = AppendElement(session);
  e.Present = 1;
  e.Category = CategoryInscriptions;
  e.Texture = e.GrayTexture = texture;
  e.Opacity = 255;
  e.Color = session.DefaultElementColor;
  e.Corners = corners;
  return session.LastElementIndex;
}

namespace {

// A texture that a step of the history can bring back stays; the history frees it later.
void Release(TEditSession& session, TPlacedElement& element) {
  if (!session.ElementTextures) return;
  if (session.History && session.History->HoldsTexture(element.Texture)) return;
  session.ElementTextures->Release(element);
}

}  // namespace

void ClearElements(TEditSession& session) {
  for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i) Release(session, session.Elements[i]);
  session.Elements.clear();
  session.LastElementIndex = -1;
  session.ActiveElement = -1;
}

void DeleteElement(TEditSession& session, int index) {
  if (!Valid(session, index)) return;
  Release(session, session.Elements[index]);
  // With LastElementIndex 4, deleting 1 moves records 2 ... 4 to 1 ... 3 and leaves slot 4 as a
  // leftover. Release has to come first, since the move overwrites the record.
  std::move(session.Elements.begin() + index + 1, session.Elements.begin() + session.LastElementIndex + 1,
            session.Elements.begin() + index);
  --session.LastElementIndex;
}

void MirrorElementsWithPhoto(TEditSession& session, int photoWidth) {
  const float w = float(2 * (photoWidth / 2));
  for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i) {
    const QuadCorners g = session.Elements[i].Corners;
    TCorner* c = session.Elements[i].Corners.c;
    if (session.Elements[i].Category == 3) {
      // Left and right corners trade places, so the quad moves without flipping: with w = 800, a
      // left edge at 100 and a right edge at 300 become 500 and 700.
      c[0].x = w - g.c[1].x;
      c[1].x = w - g.c[0].x;
      c[2].x = w - g.c[3].x;
      c[3].x = w - g.c[2].x;
    } else {
      for (int k = 0; k < 4; ++k) c[k].x = w - g.c[k].x;
    }
  }
}

void ChooseActiveElement(const std::vector<TPlacedElement>& list, int last, int category,
                         bool cornerMode, const TViewState& v, int& active, int& corner) {
  if (active != -1) return;
  const float s = v.ViewScale;
  const TPointF pz = PointerOnScaledPhoto(v);
  const int end = std::min(last, int(list.size()) - 1);
  for (int i = 0; i <= end; ++i) {
    const TPlacedElement& e = list[i];
    if (!e.Present || e.Category != category) continue;
    if (cornerMode) {
      for (int k = 0; k < 4; ++k) {
        const TPointF h = PhotoToPanel(v, e.Corners.c[k].x, e.Corners.c[k].y);
        const float ex = h.x - v.PanelMouseX, ey = h.y - v.PanelMouseY;
        // The reach is about 8.4 pixels: an offset of (8, 2) gives 68 and hits, (6, 6) gives 72
        // and misses.
        if (ex * ex + ey * ey < 70) {
          active = i;
          corner = k + 1;
          return;
        }
      }
    } else if (ElementContains(e.Corners, s, pz)) {
      active = i;
      return;
    }
  }
}

void ApplyChosenColor(TEditSession& session, const ColorSettings& chosen) {
  if (!session.ColorTarget) return;
  *session.ColorTarget = chosen;
  // A coloured sticker is drawn from its grey picture tinted with the colour. The element is
  // found by its record rather than by ActiveElement, which the frames keep resetting while the
  // chooser is open.
  if (!session.InMode(TMode::Stickers)) return;
  for (TPlacedElement& e : session.Elements) {
    if (&e.Color == session.ColorTarget) {
      e.Texture = e.GrayTexture;
      break;
    }
  }
}
