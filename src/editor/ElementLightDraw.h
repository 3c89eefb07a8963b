#pragma once

// Draws placed elements in the photo's light: each element's light map (ElementLight) becomes a
// small texture, and a fragment shader applies it to the element's picture with the same
// arithmetic as LitElementColor. The map lies over the element's own quad, so the frame at any
// zoom and the capture at any resolution show the same light. Needs the view's context current.

#include <cstdint>
#include <memory>
#include <vector>

class QOpenGLShaderProgram;
struct TPlacedElement;
struct TElementLight;
struct TViewState;

class TElementLightGL {
 public:
  TElementLightGL();
  ~TElementLightGL();
  TElementLightGL(const TElementLightGL&) = delete;
  TElementLightGL& operator=(const TElementLightGL&) = delete;

  // Draws the element with its light map as DrawTexturedCorners would draw it plainly (culled
  // outside the view, tinted, at its opacity). False when it has no map or the shader is not
  // available: the caller then draws it plainly.
  bool Draw(const TPlacedElement& element, const TViewState& view);
  // Frees the map textures that no element (nor any step of the history) refers to any more.
  void Collect();

 private:
  bool Ready();
  uint32_t MapTexture(const std::shared_ptr<const TElementLight>& light);

  std::unique_ptr<QOpenGLShaderProgram> program_;
  bool failed_ = false;
  int mapAttribute_ = -1;
  struct TCachedMap {
    std::shared_ptr<const TElementLight> Light;
    uint32_t Texture = 0;
  };
  std::vector<TCachedMap> maps_;
};
