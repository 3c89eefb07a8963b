/*
 * Runs an off-screen GL context for the drawing panel and supplies the quads, outlines and texture
 * uploads drawn with it. The first show creates the context and framebuffer, InitGL registers the
 * panel in g_panel, and from then on a frame is MakeCurrentGL, drawing calls, PresentFrame.
 * PresentFrame only schedules a repaint; paintEvent later reads the framebuffer back and paints it
 * like an ordinary picture. The drawing functions act on whichever context is current, and the
 * textured ones leave their texture bound.
 */
#include "GLFuncs.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <cstring>
#include <vector>

#include "QuadGeometry.h"

namespace {

// Not owned: InitGL sets it, and ReleaseGL or the panel's destructor clears it, so the free
// functions do not reach a destroyed panel.
TGLPanel* g_panel = nullptr;

TPanelMouse FromEvent(const QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  return {e->button(), e->buttons(), e->modifiers(), p.x(), p.y()};
}

void SetTextureParameters(bool linear) {
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

GLuint NewTexture(bool linear) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  SetTextureParameters(linear);
  return name;
}

}  // namespace

TGLPanel::TGLPanel(QWidget* parent) : QWidget(parent) {
  // The paint covers the whole panel with the framebuffer's picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

// The framebuffer can be deleted only with its context current, so it goes here explicitly, ahead
// of the members' own destruction.
TGLPanel::~TGLPanel() {
  if (g_panel == this) g_panel = nullptr;
  if (context_ && framebuffer_ && context_->makeCurrent(&surface_)) {
    framebuffer_.reset();
    context_->doneCurrent();
  }
}

// The sharing partner must be set before create(), and the surface takes the format the context
// really got. ready_ turns true before OnGLReady runs because InitGL, called from there, refuses a
// panel that is not ready. After a failure ready_ stays false, and showEvent does not try again
// since context_ is already set.
void TGLPanel::CreateGL() {
  context_ = std::make_unique<QOpenGLContext>();
  context_->setFormat(QSurfaceFormat::defaultFormat());
  if (QOpenGLContext* shared = QOpenGLContext::globalShareContext())
    context_->setShareContext(shared);
  if (!context_->create()) return;
  surface_.setFormat(context_->format());
  surface_.create();
  if (!context_->makeCurrent(&surface_)) return;
  CreateFramebuffer();
  ready_ = true;
  if (OnGLReady) OnGLReady();
}

// Sized in device pixels and at least 1 x 1: a 400 x 300 widget at ratio 1.5 gets 600 x 450. A new
// size starts black, and shown_ is made to match because paintEvent reads exactly that many pixels
// into it.
void TGLPanel::CreateFramebuffer() {
  const qreal ratio = devicePixelRatioF();
  const QSize size(qMax(1, int(width() * ratio)), qMax(1, int(height() * ratio)));
  if (framebuffer_ && framebuffer_->size() == size) return;
  framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(
      size, QOpenGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D, GL_RGBA8);
  framebuffer_->bind();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  shown_ = QImage(size, QImage::Format_RGBA8888_Premultiplied);
  shown_.setDevicePixelRatio(ratio);
}

QOpenGLContext* TGLPanel::context() const {
  return context_.get();
}

// An off-screen surface offers no default framebuffer to rely on, so the panel's own is bound each
// time. Failure is silent; InitGL detects it by comparing the current context.
void TGLPanel::makeCurrent() {
  if (!context_ || !context_->makeCurrent(&surface_)) return;
  if (framebuffer_) framebuffer_->bind();
}

void TGLPanel::doneCurrent() {
  if (context_) context_->doneCurrent();
}

uint32_t TGLPanel::defaultFramebufferObject() const {
  return framebuffer_ ? framebuffer_->handle() : 0;
}

QImage TGLPanel::grabFramebuffer() {
  if (!framebuffer_) return {};
  QOpenGLContext* previous = QOpenGLContext::currentContext();
  QSurface* previousSurface = previous ? previous->surface() : nullptr;
  if (previous != context_.get()) makeCurrent();
  QImage picture = framebuffer_->toImage(true);
  if (previous && previous != context_.get()) previous->makeCurrent(previousSurface);
  return picture;
}

void TGLPanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!context_) CreateGL();
}

// Until ready_ there is nothing to resize, as CreateGL takes the size of the moment. Another
// context that was current is put back afterwards.
void TGLPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!ready_) return;
  QOpenGLContext* previous = QOpenGLContext::currentContext();
  QSurface* previousSurface = previous ? previous->surface() : nullptr;
  makeCurrent();
  CreateFramebuffer();
  if (previous && previous != context_.get()) previous->makeCurrent(previousSurface);
}

void TGLPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!framebuffer_) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  // A paint may come while a capture draws with the context current and its own framebuffer
  // bound: that binding is kept.
  QOpenGLContext* previous = QOpenGLContext::currentContext();
  QSurface* previousSurface = previous ? previous->surface() : nullptr;
  const bool wasCurrent = previous == context_.get();
  if (!wasCurrent) makeCurrent();
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  context_->functions()->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_->handle());
  // The read packs the picture's rows tightly whatever a capture left set; its settings come back.
  const GLenum packNames[] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                              GL_PACK_SKIP_PIXELS};
  // RGBA rows are a multiple of 4 bytes at any width, so alignment 4 adds no padding and the rows
  // match shown_'s scan lines.
  const GLint tight[] = {4, 0, 0, 0};
  GLint saved[4] = {};
  for (int i = 0; i < 4; ++i) {
    glGetIntegerv(packNames[i], &saved[i]);
    glPixelStorei(packNames[i], tight[i]);
  }
  glReadPixels(0, 0, shown_.width(), shown_.height(), GL_RGBA, GL_UNSIGNED_BYTE, shown_.bits());
  for (int i = 0; i < 4; ++i) glPixelStorei(packNames[i], saved[i]);
  context_->functions()->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
  if (previous && !wasCurrent)
    previous->makeCurrent(previousSurface);
  else if (!previous)
    doneCurrent();
  // GL's rows run bottom-up: draw the picture flipped.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  // Maps y to height - y: in a panel 300 high the first stored row, GL's bottom one, lands at the
  // lower edge. Source mode copies the pixels as they are, so alpha below 255 in the framebuffer
  // causes no blending.
  painter.translate(0, height());
  painter.scale(1, -1);
  painter.drawImage(QRectF(0, 0, width(), height()), shown_);
  painter.end();
  emit frameSwapped();
}

void TGLPanel::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown) OnMouseDown(FromEvent(e));
}

void TGLPanel::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(FromEvent(e));
}

void TGLPanel::mouseReleaseEvent(QMouseEvent* e) {
  if (OnMouseUp) OnMouseUp(FromEvent(e));
}

// The toolkit sends this event in place of the second press, so without the OnMouseDown call the
// caller would miss that press.
void TGLPanel::mouseDoubleClickEvent(QMouseEvent* e) {
  if (OnDoubleClick) OnDoubleClick(FromEvent(e));
  if (OnMouseDown) OnMouseDown(FromEvent(e));
}

int InitGL(TGLPanel* panel, int width, int height) {
  if (!panel || !panel->GLReady() || !panel->context() || !panel->context()->isValid())
    return kViewUnavailable;
  panel->makeCurrent();
  if (QOpenGLContext::currentContext() != panel->context()) return kViewUnavailable;
  g_panel = panel;
  // The viewport counts device pixels and the projection panel units: 800 x 600 at ratio 2 gives a
  // 1600 x 1200 viewport, while drawing still uses coordinates up to 800 x 600.
  const qreal ratio = panel->devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(width * ratio), static_cast<GLsizei>(height * ratio));
  SetProjection(width, height);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  return 0;
}

// gluOrtho2D multiplies the current matrix, hence the identity first; passing height as bottom and
// 0 as top turns y downward. It ends in modelview mode, which the later glTranslatef and
// glLoadIdentity calls rely on.
void SetProjection(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, width, height, 0);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void ClearFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
}

void SetClearColor(float red, float green, float blue, float alpha) {
  glClearColor(red, green, blue, alpha);
}

bool MakeCurrentGL() {
  if (!g_panel) return false;
  g_panel->makeCurrent();
  return true;
}

// With a view registered, the context is no longer current after this, so further GL work needs
// MakeCurrentGL first.
void PresentFrame() {
  glFlush();
  if (!g_panel) return;
  g_panel->doneCurrent();
  g_panel->update();
}

void ReleaseGL() {
  if (g_panel) g_panel->doneCurrent();
  g_panel = nullptr;
}

TGLPanel* GLPanel() {
  return g_panel;
}

// Texture row 0 is drawn at y, the upper edge. An sMax below 1 leaves out the right part of the
// texture: 0.25 of a 256-texel width shows the first 64 columns.
void DrawTexturedQuad(uint32_t texture, float x, float y, float width, float height, float sMax,
                      float tMax, uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glPushMatrix();
  glBegin(GL_POLYGON);
  glColor4ub(red, green, blue, alpha);
  glTexCoord2f(0, tMax);
  glVertex2f(x, y + height);
  glTexCoord2f(sMax, tMax);
  glVertex2f(x + width, y + height);
  glTexCoord2f(sMax, 0);
  glVertex2f(x + width, y);
  glTexCoord2f(0, 0);
  glVertex2f(x, y);
  glEnd();
  glPopMatrix();
}

// Culling comes before the first GL call, so a false result leaves the GL state untouched. Of the
// 18 vertices from CornerTriangles, the first 12 are four separate triangles and the last 6 a fan
// of four more.
bool DrawTexturedCorners(uint32_t texture, const QuadCorners& corners, float scale, float offsetX,
                         float offsetY, int viewWidth, int viewHeight, uint8_t alpha, uint8_t red,
                         uint8_t green, uint8_t blue) {
  if (!CornersVisible(corners, scale, offsetX, offsetY, viewWidth, viewHeight)) return false;
  const auto v = CornerTriangles(corners, scale, offsetX, offsetY);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPushMatrix();
  glColor4ub(red, green, blue, alpha);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 12; ++i) {
    glTexCoord2f(v[i].s, v[i].t);
    glVertex2f(v[i].x, v[i].y);
  }
  glEnd();
  glColor4ub(red, green, blue, alpha);
  glBegin(GL_TRIANGLE_FAN);
  for (int i = 12; i < 18; ++i) {
    glTexCoord2f(v[i].s, v[i].t);
    glVertex2f(v[i].x, v[i].y);
  }
  glEnd();
  glPopMatrix();
  return true;
}

void DrawCornersOutline(const QuadCorners& corners, float scale, float offsetX, float offsetY,
                        int viewWidth, int viewHeight, uint8_t alpha, uint8_t red, uint8_t green,
                        uint8_t blue) {
  if (!CornersVisible(corners, scale, offsetX, offsetY, viewWidth, viewHeight)) return;
  glPushMatrix();
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glBegin(GL_POLYGON);
  glColor4ub(red, green, blue, alpha);
  for (const TCorner& c : corners.c) glVertex2f(c.x * scale + offsetX, c.y * scale + offsetY);
  glEnd();
  // The polygon mode applies to everything drawn later; left on lines, the next textured quad
  // would come out as an outline.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPopMatrix();
}

void DrawRotatedRect(uint8_t red, uint8_t green, uint8_t blue, float centreX, float centreY,
                     float width, float height, float angle, uint8_t alpha, bool filled) {
  glPushMatrix();
  glPolygonMode(GL_FRONT_AND_BACK, filled ? GL_FILL : GL_LINE);
  glBegin(GL_POLYGON);
  glColor4ub(red, green, blue, alpha);
  for (const TScreenVertex& p : RotatedRectCorners(centreX, centreY, width, height, angle))
    glVertex2f(p.x, p.y);
  glEnd();
  if (!filled) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPopMatrix();
}

uint32_t TextureFromGraphic(const QImage& graphic, bool linear) {
  const GLuint name = NewTexture(linear);
  const int w = graphic.width(), h = graphic.height();
  if (w <= 0 || h <= 0) return name;
  // The RGB rows are packed: 5 pixels take 15 bytes, where the default alignment of 4 would expect
  // rows 16 bytes apart. Rows are copied one by one because QImage pads its scan lines to 4 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (graphic.hasAlphaChannel()) {
    const QImage rgba = graphic.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uchar> texels(static_cast<size_t>(w) * h * 4);
    for (int i = 0; i < h; ++i)
      std::copy_n(rgba.constScanLine(i), w * 4,
                  texels.data() + static_cast<size_t>(h - 1 - i) * w * 4);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  } else {
    const QImage rgb = graphic.convertToFormat(QImage::Format_RGB888);
    std::vector<uchar> texels(static_cast<size_t>(w) * h * 3);
    for (int i = 0; i < h; ++i)
      std::copy_n(rgb.constScanLine(i), w * 3, texels.data() + static_cast<size_t>(i) * w * 3);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  }
  return name;
}

uint32_t MaskTextureFromBitmap(const QImage& bitmap, bool linear) {
  const GLuint name = NewTexture(linear);
  const int w = bitmap.width(), h = bitmap.height();
  if (w <= 0 || h <= 0) return name;
  const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB888);
  std::vector<uchar> texels(static_cast<size_t>(w) * h * 4);
  for (int i = 0; i < h; ++i) {
    const uchar* src = rgb.constScanLine(i);
    uchar* dst = texels.data() + static_cast<size_t>(h - 1 - i) * w * 4;
    // Black text (blue 0) gets alpha 255, white paper gets 0 and a grey edge of 100 gets 155, so
    // smoothed edges stay soft. The colour is white so that the one passed when drawing can tint
    // it.
    for (int x = 0; x < w; ++x) {
      dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = 255;
      dst[4 * x + 3] = static_cast<uchar>(255 - src[3 * x + 2]);  // blue
    }
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return name;
}

namespace {

// True when every pixel of the tile equals its first.
bool OneColour(const uint8_t* rgba, size_t pixels) {
  // Comparing the buffer with itself shifted by one pixel checks each pixel against its neighbour,
  // which makes them all equal to the first. pixels must be at least 1; 65536 pixels compare
  // 262140 bytes and so stop at the buffer's end.
  return std::memcmp(rgba, rgba + 4, (pixels - 1) * 4) == 0;
}

// Specifies the bound texture's image from a tile. A tile of one colour becomes a single texel of
// that colour: nearest filtering and clamping sample that texel wherever the full tile would give
// the same colour, so it draws the same, and the driver keeps 4 bytes instead of 256 KB for it
// (with a software renderer that is the process's own memory).
void SpecifyTile(const uint8_t* rgba) {
  // The image is specified anew each time instead of updated in place, since its size can switch
  // between 1 x 1 and the full side.
  constexpr int side = TTiledLayer::TileSize;
  if (OneColour(rgba, size_t(side) * side)) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  }
}

}  // namespace

uint32_t TGLTileSink::CreateTileTexture(const uint8_t* rgba) {
  const GLuint name = NewTexture(false);
  SpecifyTile(rgba);
  return name;
}

// The texture name stays the same, so whoever holds it needs no change when the tile's contents
// do.
void TGLTileSink::UploadTile(uint32_t texture, const uint8_t* rgba) {
  glBindTexture(GL_TEXTURE_2D, texture);
  SpecifyTile(rgba);
}
