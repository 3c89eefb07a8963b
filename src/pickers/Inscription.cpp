#include "Inscription.h"

#include <GL/gl.h>

#include <algorithm>

#include "GLFuncs.h"
#include "zmienne.h"

int AppendInscription(uint32_t texture, const QuadCorners& corners) {
  LastElementIndex = std::max(LastElementIndex, -1) + 1;
  Elements.resize(static_cast<size_t>(LastElementIndex) + 1);
  TPlacedElement& e = Elements[static_cast<size_t>(LastElementIndex)];
  e = TPlacedElement();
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
