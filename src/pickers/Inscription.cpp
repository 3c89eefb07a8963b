/*
 * Deletes an inscription's texture when the GL context can be made current, and zeroes both names
 * even when it cannot.
 */
#include "Inscription.h"

#include <GL/gl.h>

#include "GLFuncs.h"
#include "Modes.h"

void ReleaseInscriptionTexture(TPlacedElement& element) {
  if (element.Category != CategoryInscriptions || element.Texture == 0) return;
  if (MakeCurrentGL()) {
    const GLuint name = element.Texture;
    glDeleteTextures(1, &name);
  }
  element.Texture = element.GrayTexture = 0;
}
