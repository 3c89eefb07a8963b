#include "ElementLightDraw.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <algorithm>
#include <array>

#include "EditSession.h"
#include "EditRecords.h"
#include "ElementLight.h"
#include "GLFuncs.h"
#include "QuadGeometry.h"
#include "View.h"

namespace {

// Tightly packed rows both ways while it lives, whatever a capture in progress has set for its
// own reading; the settings are back afterwards.
class TTightPixelRows {
 public:
  TTightPixelRows() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      glGetIntegerv(kNames[i], &saved_[i]);
      glPixelStorei(kNames[i], kTight[i]);
    }
  }
  ~TTightPixelRows() {
    for (size_t i = 0; i < kNames.size(); ++i) glPixelStorei(kNames[i], saved_[i]);
  }
  TTightPixelRows(const TTightPixelRows&) = delete;
  TTightPixelRows& operator=(const TTightPixelRows&) = delete;

 private:
  static constexpr std::array<GLenum, 8> kNames = {
      GL_PACK_ALIGNMENT,   GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_ROWS,   GL_PACK_SKIP_PIXELS,
      GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
  static constexpr std::array<GLint, 8> kTight = {1, 0, 0, 0, 1, 0, 0, 0};
  std::array<GLint, 8> saved_{};
};

}  // namespace

TElementLightGL::~TElementLightGL() {
  // The textures go with the context when it is gone; while it is current they go now.
  if (QOpenGLContext::currentContext())
    for (const TLitTexture& l : lit_) {
      const GLuint name = l.Texture;
      glDeleteTextures(1, &name);
    }
}

bool TElementLightGL::Shows(const TLitTexture& lit, const TPlacedElement& e) {
  // Texture names are reused once freed: an inscription's picture made anew for another text
  // can come back under the same name, its mask cannot.
  return lit.Light == e.Light && lit.Source == e.Texture && lit.MaskKey == e.Mask.cacheKey();
}

uint32_t TElementLightGL::LitTexture(const TPlacedElement& e) {
  for (const TLitTexture& l : lit_)
    if (Shows(l, e)) return l.Texture;
  // The picture as the plain drawing samples it, with its filtering.
  glBindTexture(GL_TEXTURE_2D, e.Texture);
  GLint width = 0, height = 0, minFilter = GL_LINEAR, magFilter = GL_LINEAR;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  if (width <= 0 || height <= 0) return 0;
  const TTightPixelRows tight;
  std::vector<uint8_t> texels(size_t(width) * height * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  const TLitPicture lit =
      LitElementPicture(*e.Light, texels.data(), width, height, magFilter != GL_NEAREST);
  if (lit.Texels.empty()) return 0;

  // A picture made finer than its own texels keeps their blocks and blends the light between
  // its finer texels, so a texel's edge never falls on a pixel's centre.
  if (lit.Width != width || lit.Height != height) minFilter = magFilter = GL_LINEAR;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // A smooth picture gets its smaller levels too. Each lit picture is a texture of its own, and a
  // shrunk quad sampled from the full level alone reads texels far apart, which is slow in a
  // software driver: 20 lit elements drew at 1.65x the empty frame without the levels, at about
  // 1.45x with them, as fast as the plain pictures they share.
  if (minFilter == GL_LINEAR) {
    minFilter = GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    // Blending two levels chosen by the footprint alone blurs the picture well beyond its
    // pixel's size (a rim lost half its fine detail against the plain drawing); a finer level
    // keeps it as sharp as the screen's pixels, its box-filtered texels still free of aliasing.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, kLitLevelBias);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, lit.Width, lit.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               lit.Texels.data());
  lit_.push_back({e.Light, e.Texture, e.Mask.cacheKey(), name});
  return name;
}

bool TElementLightGL::Draw(const TPlacedElement& e, const TViewState& view) {
  if (!e.Light || e.Texture == 0) return false;
  const TPointF origin = PhotoOriginOnPanel(view);
  if (!CornersVisible(e.Corners, view.ViewScale, origin.x, origin.y, view.ViewWidth,
                      view.ViewHeight))
    return true;  // culled, as the plain drawing would be, and not lit before it shows
  const uint32_t texture = LitTexture(e);
  if (texture == 0) return false;
  DrawTexturedCorners(texture, e.Corners, view.ViewScale, origin.x, origin.y, view.ViewWidth,
                      view.ViewHeight, e.Opacity, 255, 255, 255);
  return true;
}

void TElementLightGL::Collect(const TEditSession& session) {
  auto kept = [&session](const TLitTexture& l) {
    for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i) {
      const TPlacedElement& e = session.Elements[size_t(i)];
      if (e.Present && e.PhotoLight && Shows(l, e)) return true;
    }
    return false;
  };
  auto gone = std::partition(lit_.begin(), lit_.end(), kept);
  for (auto it = gone; it != lit_.end(); ++it) {
    const GLuint name = it->Texture;
    glDeleteTextures(1, &name);
  }
  lit_.erase(gone, lit_.end());
}
