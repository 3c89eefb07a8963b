#pragma once

#include <QOpenGLWidget>
#include <cstdint>
#include <functional>

#include "PanelMouse.h"
#include "QuadCorners.h"
#include "TiledLayer.h"

class QImage;

// The failure code of InitGL.
constexpr int kViewUnavailable = static_cast<int>(0x80004005u);

// The drawing panel: a GL widget whose picture persists between paints. The frame is drawn from
// a timer (MakeCurrentGL ... PresentFrame); paintGL itself draws nothing.
class TGLPanel : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit TGLPanel(QWidget* parent = nullptr);

  std::function<void()> OnGLReady;  // once, with the context current, when it first exists
  std::function<void(const TPanelMouse&)> OnMouseDown;
  std::function<void(const TPanelMouse&)> OnMouseMove;  // also without a button held
  std::function<void(const TPanelMouse&)> OnMouseUp;
  // A double click calls OnDoubleClick and then OnMouseDown, both with the second
  // press.
  std::function<void(const TPanelMouse&)> OnDoubleClick;

  bool GLReady() const { return ready_; }

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  bool ready_ = false;
};

// Takes the panel as the view: needs its context current (call it from OnGLReady). Sets the
// projection and turns texturing on. 0 on success, kViewUnavailable when the panel has no valid context.
int InitGL(TGLPanel* panel, int width, int height);
void SetProjection(int width, int height);  // one unit per pixel, y down
void ClearFrame();
void SetClearColor(float red, float green, float blue, float alpha);
// Makes the view's context current and binds the panel's framebuffer; false without a view.
bool MakeCurrentGL();
// Finishes a frame: flush, release the context and schedule the panel's repaint.
void PresentFrame();
// Forgets the view; harmless when InitGL never succeeded.
void ReleaseGL();
TGLPanel* GLPanel();

void DrawTexturedQuad(uint32_t texture, float x, float y, float width, float height, float sMax,
                      float tMax, uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue);
// Corners are in photo pixels: scale and offset take them to the view. A quad entirely outside
// the view of viewWidth x viewHeight is culled (false).
bool DrawTexturedCorners(uint32_t texture, const QuadCorners& corners, float scale, float offsetX,
                         float offsetY, int viewWidth, int viewHeight, uint8_t alpha, uint8_t red,
                         uint8_t green, uint8_t blue);
// Callers bind texture 0 and switch texturing off first.
void DrawCornersOutline(const QuadCorners& corners, float scale, float offsetX, float offsetY,
                        int viewWidth, int viewHeight, uint8_t alpha, uint8_t red, uint8_t green,
                        uint8_t blue);
void DrawRotatedRect(uint8_t red, uint8_t green, uint8_t blue, float centreX, float centreY,
                     float width, float height, float angle, uint8_t alpha, bool filled);

// A picture with an alpha channel becomes RGBA with its rows bottom-up (texture row 0 is the last
// line); an opaque one becomes RGB with its rows top-down. The texture has the picture's size.
uint32_t TextureFromGraphic(const QImage& graphic, bool linear);
// White texels whose alpha is 255 minus the picture's blue: black text on white becomes a mask.
// Rows bottom-up.
uint32_t MaskTextureFromBitmap(const QImage& bitmap, bool linear);

// The layers' GL side: nearest-filtered, clamped 256x256 RGBA textures. A tile of one colour is
// held as one texel of that colour, which draws the same.
class TGLTileSink : public TTileSink {
 public:
  uint32_t CreateTileTexture(const uint8_t* rgba) override;
  void UploadTile(uint32_t texture, const uint8_t* rgba) override;
};
