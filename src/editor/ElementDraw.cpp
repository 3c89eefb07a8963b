/*
 * Draws one category of placed elements into the current frame or capture, then the outlines and
 * corner handles that belong to the editor alone. Both passes walk the session's element list up
 * to LastElementIndex and turn photo coordinates into panel ones with the view's scale and the
 * photo's origin. The overlay pass also writes ActiveElement and ActiveCorner back to the session,
 * so it is more than drawing. While CaptureRunning is set, neither pass draws an outline or a
 * handle.
 */
#include "ElementDraw.h"

#include <GL/gl.h>

#include "ElementLightDraw.h"
#include "Elements.h"
#include "GLFuncs.h"
#include "EditSession.h"

namespace {

float OffsetX(const TViewState& view) { return PhotoOriginOnPanel(view).x; }
float OffsetY(const TViewState& view) { return PhotoOriginOnPanel(view).y; }

// Leaves texturing off and no texture bound, so the callers enable GL_TEXTURE_2D again before
// anything textured is drawn.
void Outline(const TViewState& view, const TPlacedElement& e) {
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  DrawCornersOutline(e.Corners, view.ViewScale, OffsetX(view), OffsetY(view), view.ViewWidth,
                     view.ViewHeight, 255, 255, 255, 255);
}

}  // namespace

void DrawElements(const TEditSession& session, int category, TElementLightGL* light) {
  glPushMatrix();
  glLoadIdentity();
  // Fully transparent texels would leave the picture as it is: they are not blended at all.
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i) {
    const TPlacedElement& e = session.Elements[i];
    if (!e.Present || e.Category != category) continue;
    if (e.Texture == 0) {
      // A project's picture missing from this catalog: an outline marks where it stands.
      if (!session.CaptureRunning) Outline(session.View, e);
      glEnable(GL_TEXTURE_2D);
      continue;
    }
    // Draw also answers true for an element outside the view, which then needs no plain drawing;
    // false falls through to the tinted quad below.
    if (light && e.PhotoLight && light->Draw(e, session.View)) continue;
    // The lowest byte is passed first: 0x00FF8040 gives 64, 128, 255.
    const uint32_t c = e.Color.Color;
    DrawTexturedCorners(e.Texture, e.Corners, session.View.ViewScale, OffsetX(session.View), OffsetY(session.View), session.View.ViewWidth,
                        session.View.ViewHeight, e.Opacity,
                        c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  glDisable(GL_ALPHA_TEST);
  glPopMatrix();
}

void DrawElementOverlay(TEditSession& session, int category, int64_t timeMs) {
  if (session.CaptureRunning) return;
  // Remembered before ChooseActiveElement can change it, to tell a newly found element from one
  // already active.
  const int before = session.ActiveElement;
  const bool cornerMode = session.PointerAction == ActionCorner;
  ChooseActiveElement(session.Elements, session.LastElementIndex, category, cornerMode, session.View, session.ActiveElement,
                      session.ActiveCorner);
  glPushMatrix();
  glLoadIdentity();
  if (cornerMode) {
    // One grey for the whole pass, so the handles pulse together.
    const auto g = static_cast<uint8_t>(HandleGrey(timeMs));
    for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i) {
      const TPlacedElement& e = session.Elements[i];
      if (!e.Present || e.Category != category) continue;
      Outline(session.View, e);
      for (const TCorner& k : e.Corners.c)
        DrawRotatedRect(g, g, g, k.x * session.View.ViewScale + OffsetX(session.View), k.y * session.View.ViewScale + OffsetY(session.View),
                        5, 5, 0, 150, false);
      glEnable(GL_TEXTURE_2D);
    }
  } else if (before == -1 && session.ActiveElement != -1) {
    // Only an element found in this pass is outlined: none while one is being dragged.
    Outline(session.View, session.Elements[session.ActiveElement]);
    glEnable(GL_TEXTURE_2D);
  }
  glPopMatrix();
}
