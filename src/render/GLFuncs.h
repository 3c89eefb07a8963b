#pragma once

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "PanelMouse.h"
#include "QuadCorners.h"
#include "TiledLayer.h"

class QOpenGLFramebufferObject;

// The failure code of InitGL.
constexpr int kViewUnavailable = static_cast<int>(0x80004005u);

// The drawing panel: a plain widget showing what a GL context draws off screen. The frame is drawn
// from a timer (MakeCurrentGL ... PresentFrame) into the panel's framebuffer, whose picture
// persists between frames; a paint reads it back and puts it on screen like any widget's picture.
// Being no GL widget, the panel does not make the toolkit compose the whole window through GL on
// every frame (with a software renderer that alone cost about 14% of a core at 10 frames a second).
class TGLPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TGLPanel(QWidget* parent = nullptr);
  ~TGLPanel() override;

  std::function<void()> OnGLReady;  // once, with the context current, when it first exists
  std::function<void(const TPanelMouse&)> OnMouseDown;
  std::function<void(const TPanelMouse&)> OnMouseMove;  // also without a button held
  std::function<void(const TPanelMouse&)> OnMouseUp;
  // A double click calls OnDoubleClick and then OnMouseDown, both with the second
  // press.
  std::function<void(const TPanelMouse&)> OnDoubleClick;

  bool GLReady() const { return ready_; }

  // The context and framebuffer the frame is drawn with; they exist from the first show on.
  QOpenGLContext* context() const;
  // Makes the context current with the panel's framebuffer bound.
  void makeCurrent();
  void doneCurrent();
  uint32_t defaultFramebufferObject() const;
  // The framebuffer's picture, top row first.
  QImage grabFramebuffer();

 signals:
  void frameSwapped();  // after a paint put the framebuffer's picture on screen

 protected:
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void CreateGL();
  void CreateFramebuffer();

  bool ready_ = false;
  std::unique_ptr<QOpenGLContext> context_;
  QOffscreenSurface surface_;
  std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
  QImage shown_;  // the read-back picture, bottom row first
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
