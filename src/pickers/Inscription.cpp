#include "Inscription.h"

#include <GL/gl.h>

#include "Elements.h"
#include "GLFuncs.h"
#include "EditingState.h"

int AppendInscription(uint32_t texture, const QuadCorners& corners) {
  TPlacedElement& e = AppendElement();
  e.Present = 1;
  e.Category = kInscriptionCategory;
  e.Texture = e.GrayTexture = texture;
  e.Opacity = 255;
  e.Color = DefaultElementColor;
  e.Corners = corners;
  return LastElementIndex;
}

void ReleaseInscriptionTexture(TPlacedElement& element) {
  if (element.Category != kInscriptionCategory || element.Texture == 0) return;
  if (MakeCurrentGL()) {
    const GLuint name = element.Texture;
    glDeleteTextures(1, &name);
  }
  element.Texture = element.GrayTexture = 0;
}
