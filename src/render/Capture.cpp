#include "Capture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <algorithm>
#include <memory>

#include "GLFuncs.h"

namespace {

// The largest framebuffer side the implementation renders and reads in one piece.
QSize LargestTile() {
  GLint texture = 0, renderbuffer = 0, dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  int side = texture > 0 ? texture : 1024;
  if (renderbuffer > 0) side = std::min(side, int(renderbuffer));
  return {dims[0] > 0 ? std::min(side, int(dims[0])) : side,
          dims[1] > 0 ? std::min(side, int(dims[1])) : side};
}

// Everything of the view's GL state that the capture changes.
struct TSavedGL {
  GLint framebuffer = 0;
  GLint viewport[4] = {};
  GLfloat projection[16] = {};

  void Save() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
  }
  void Restore(QOpenGLFunctions& f) const {
    f.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

}  // namespace

QSize LargestCaptureTile() {
  if (!MakeCurrentGL()) return {};
  return LargestTile();
}

bool DrawOverPicture(QImage& picture, const QRect& region, const std::function<void()>& draw) {
  if (picture.format() != QImage::Format_RGB888 || region.isEmpty() ||
      !picture.rect().contains(region) || !MakeCurrentGL())
    return false;
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return false;
  QOpenGLFunctions& f = *context->functions();
  TSavedGL saved;
  saved.Save();
  const int w = region.width(), h = region.height();
  bool done = false;
  {
    QOpenGLFramebufferObject target(QSize(w, h), QOpenGLFramebufferObject::NoAttachment,
                                    GL_TEXTURE_2D, GL_RGBA8);
    if (target.isValid() && target.bind()) {
      glViewport(0, 0, w, h);
      // y runs upwards, so picture row 0 of the region is framebuffer row 0: it goes up and comes
      // back without a flip.
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      gluOrtho2D(0, w, 0, h);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      GLuint background = 0;
      glGenTextures(1, &background);
      glBindTexture(GL_TEXTURE_2D, background);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, picture.width());
      const uchar* first = picture.constScanLine(region.top()) + size_t(region.left()) * 3;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, first);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glDisable(GL_BLEND);
      glEnable(GL_TEXTURE_2D);
      DrawTexturedQuad(background, 0, 0, float(w), float(h), 1, 1, 255, 255, 255, 255);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      draw();
      glDisable(GL_BLEND);
      glFlush();
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glPixelStorei(GL_PACK_ROW_LENGTH, picture.width());
      glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE,
                   picture.scanLine(region.top()) + size_t(region.left()) * 3);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glDeleteTextures(1, &background);
      done = true;
    }
  }
  saved.Restore(f);
  return done;
}

QImage CaptureComposition(const TFrameInputs& in, int maxTileSide) {
  if (!in.View) return {};
  TViewState& view = *in.View;
  const int width = view.PhotoWidth, height = view.PhotoHeight;
  if (width <= 0 || height <= 0 || !MakeCurrentGL()) return {};
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return {};
  QOpenGLFunctions& f = *context->functions();

  QImage picture(width, height, QImage::Format_RGB888);
  if (picture.isNull()) return {};
  QSize tile = LargestTile();
  if (maxTileSide > 0) tile = tile.boundedTo(QSize(maxTileSide, maxTileSide));
  tile = tile.boundedTo(QSize(width, height));

  TSavedGL saved;
  saved.Save();
  // Uploads may make the view's context current again, which binds the view's framebuffer: the
  // brush's pending tiles go up before the capture's framebuffer is bound.
  if (in.PaintLayer) in.PaintLayer->UploadTiles(true);
  const TViewState savedView = view;
  bool complete = true;
  {
    QOpenGLFramebufferObject target(tile, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                    GL_RGBA8);
    complete = target.isValid() && target.bind();
    TFrameInputs frame = in;
    frame.CaptureRunning = true;  // no polygon line, a flush instead of presenting
    frame.DrawMarks = nullptr;
    // Rows are read straight into the picture: with the row length set to the photo's width and
    // the default alignment of 4 the GL rows are spaced exactly like the picture's scan lines.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, width);
    for (int top = 0; complete && top < height; top += tile.height()) {
      for (int left = 0; left < width; left += tile.width()) {
        const int w = std::min(tile.width(), width - left);
        const int h = std::min(tile.height(), height - top);
        view.ViewScale = 1.0f;
        view.ScrollRangeX = view.ScrollRangeY = 1;  // a range makes the centring offsets 0
        view.ScrollX = left;
        view.ScrollY = top;
        view.ViewWidth = w;  // the frame hands it to the primitives' culling
        view.ViewHeight = h;
        glViewport(0, 0, w, h);
        // The projection runs y upwards, so photo row 0 lands in framebuffer row 0, the first
        // row glReadPixels returns: the picture needs no flip afterwards.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(0, w, 0, h);
        glMatrixMode(GL_MODELVIEW);
        ComposeFrame(frame);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE,
                     picture.scanLine(top) + static_cast<size_t>(left) * 3);
      }
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  }
  view = savedView;
  saved.Restore(f);
  return complete ? picture : QImage();
}
