#pragma once

// Draws placed elements in the photo's light: the first time an element is drawn with a light
// map (measured anew whenever it changes), its picture is read back, lit once on the CPU
// (LitElementTexels) and kept as a texture of its own; every frame, capture and finished picture
// then draws that texture as a plain textured quad. The light lies over the element's own quad,
// so every zoom and resolution shows the same light. Needs the view's context current.

#include <cstdint>
#include <memory>
#include <vector>

struct TPlacedElement;
struct TElementLight;
struct TViewState;
class TEditSession;

// How many levels finer than its footprint a lit picture is read from when drawn smaller.
inline constexpr float kLitLevelBias = -1.0f;

class TElementLightGL {
 public:
  TElementLightGL() = default;
  ~TElementLightGL();
  TElementLightGL(const TElementLightGL&) = delete;
  TElementLightGL& operator=(const TElementLightGL&) = delete;

  // Draws the element lit, as DrawTexturedCorners draws it plainly (culled outside the view, at
  // its opacity; the tint is in the lit picture). False when it has no light map: the caller
  // then draws it plainly.
  bool Draw(const TPlacedElement& element, const TViewState& view);
  // Frees the lit pictures that no present element of the session shows any more (an undo that
  // brings one back lights it again).
  void Collect(const TEditSession& session);
  // How many lit pictures are kept.
  size_t Count() const { return lit_.size(); }

 private:
  uint32_t LitTexture(const TPlacedElement& element);

  // A lit picture is made for one light map (its quad, colour and photo) over one picture.
  struct TLitTexture {
    std::shared_ptr<const TElementLight> Light;
    uint32_t Source = 0;
    int64_t MaskKey = 0;
    uint32_t Texture = 0;
  };
  static bool Shows(const TLitTexture& lit, const TPlacedElement& element);
  std::vector<TLitTexture> lit_;
};
