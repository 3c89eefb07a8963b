#include "ElementDraw.h"

#include <GL/gl.h>

#include "Elements.h"
#include "GLFuncs.h"
#include "EditingState.h"

namespace {

float OffsetX() { return PhotoOriginOnPanel(View).x; }
float OffsetY() { return PhotoOriginOnPanel(View).y; }

void Outline(const TPlacedElement& e) {
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  DrawCornersOutline(e.Corners, View.ViewScale, OffsetX(), OffsetY(), View.ViewWidth,
                     View.ViewHeight, 255, 255, 255, 255);
}

}  // namespace

void DrawElements(int category) {
  glPushMatrix();
  glLoadIdentity();
  // Fully transparent texels would leave the picture as it is: they are not blended at all.
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  for (int i = 0; i <= LastElementIndex && i < int(Elements.size()); ++i) {
    const TPlacedElement& e = Elements[i];
    if (!e.Present || e.Category != category) continue;
    if (e.Texture == 0) {
      // A project's picture missing from this catalog: an outline marks where it stands.
      if (!CaptureRunning) Outline(e);
      glEnable(GL_TEXTURE_2D);
      continue;
    }
    const uint32_t c = e.Color.Color;
    DrawTexturedCorners(e.Texture, e.Corners, View.ViewScale, OffsetX(), OffsetY(), View.ViewWidth,
                        View.ViewHeight, e.Opacity,
                        c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  glDisable(GL_ALPHA_TEST);
  glPopMatrix();
}

void DrawElementOverlay(int category, int64_t timeMs) {
  if (CaptureRunning) return;
  const int before = ActiveElement;
  const bool cornerMode = PointerAction == ActionCorner;
  ChooseActiveElement(Elements, LastElementIndex, category, cornerMode, View, ActiveElement,
                      ActiveCorner);
  glPushMatrix();
  glLoadIdentity();
  if (cornerMode) {
    const auto g = static_cast<uint8_t>(HandleGrey(timeMs));
    for (int i = 0; i <= LastElementIndex && i < int(Elements.size()); ++i) {
      const TPlacedElement& e = Elements[i];
      if (!e.Present || e.Category != category) continue;
      Outline(e);
      for (const TCorner& k : e.Corners.c)
        DrawRotatedRect(g, g, g, k.x * View.ViewScale + OffsetX(), k.y * View.ViewScale + OffsetY(),
                        5, 5, 0, 150, false);
      glEnable(GL_TEXTURE_2D);
    }
  } else if (before == -1 && ActiveElement != -1) {
    // Only an element found in this pass is outlined: none while one is being dragged.
    Outline(Elements[ActiveElement]);
    glEnable(GL_TEXTURE_2D);
  }
  glPopMatrix();
}
