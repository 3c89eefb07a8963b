/*
 * Draws a frame as a fixed series of numbered passes, split at the first one that may change with
 * time. ComposeFrame finds the split, gets the passes before it from the cache, from a partial
 * redraw or from a full one, and then runs the remaining passes on top. The pulse tests skip tiles
 * by the same rules as DrawLayer, so a pulse that would draw no tile does not shorten the part the
 * cache can keep. The view's context must be current, with its viewport set and the target
 * framebuffer bound.
 */
#include "Frame.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <algorithm>
#include <cmath>

#include "GLFuncs.h"

// Tiles are numbered column by column with eight rows to a column, so column 2, row 3 is texture
// 19. Wholly transparent tiles are skipped only when blending, because an unblended pass must
// still overwrite what lies beneath them.
void DrawLayer(const TTiledLayer& layer, uint8_t alpha, const TViewState& view, bool blended,
               const bool* hidden) {
  if (blended && alpha == 0) return;
  const TLayerQuads quads = LayerQuads(view.PhotoWidth, view.PhotoHeight, view.ViewScale);
  for (int i = 0; i < quads.Count; ++i) {
    const TLayerQuad& q = quads.Quads[i];
    const int texture = q.Column * 8 + q.Row;
    if ((blended && layer.Transparent[texture]) || (hidden && hidden[texture])) continue;
    DrawTexturedQuad(layer.Textures[texture], q.X, q.Y, q.Width, q.Height, q.SMax, q.TMax, alpha,
                     255, 255, 255);
  }
}

// Entry 0 of PolygonPoints is not read: a count of 3 joins entries 1 to 4 with three segments.
// Texturing is off meanwhile, as the bound texture would otherwise colour the line, and comes back
// on for the quads that follow.
void DrawPolygonLine(const TFrameInputs& in) {
  if (in.CaptureRunning || in.PolygonIdle || in.PolygonCount <= 0 || !in.PolygonPoints) return;
  const float scale = in.View->ViewScale;
  glDisable(GL_TEXTURE_2D);
  const auto g = static_cast<GLubyte>(PolygonGrey(in.TimeMs));
  glColor3ub(g, g, g);
  glBegin(GL_LINE_STRIP);
  for (int i = 1; i <= in.PolygonCount + 1; ++i)
    glVertex2f(in.PolygonPoints[i].x() * scale, in.PolygonPoints[i].y() * scale);
  glEnd();
  glEnable(GL_TEXTURE_2D);
}

namespace {

// The frame's passes in drawing order. The cache keeps everything before the first pass that
// moves with time.
enum TFrameStep : int {
  StepBackground,
  StepPhoto,
  StepPaint,
  StepSelection,
  StepPaintArea,
  StepStickersBetweenPasses,
  StepPhotoSecondPass,
  StepStickersOverPhoto,
  StepTint,
  StepRimsAndCovers,
  StepMarks,
  StepPolygonLine,
  StepCount
};

// Whether a blended pass of the layer draws any tile (skipping the flagged ones).
bool ShowsAnyTile(const TTiledLayer& layer, const TViewState& view, const bool* hidden) {
  const TLayerQuads quads = LayerQuads(view.PhotoWidth, view.PhotoHeight, view.ViewScale);
  for (int i = 0; i < quads.Count; ++i) {
    const int texture = quads.Quads[i].Column * 8 + quads.Quads[i].Row;
    if (!layer.Transparent[texture] && !(hidden && hidden[texture])) return true;
  }
  return false;
}

bool SelectionPulses(const TFrameInputs& in) {
  return in.ShowSelection && in.SelectionLayer && ShowsAnyTile(*in.SelectionLayer, *in.View, nullptr);
}

// The flags passed here have to be the ones DrawStep uses for the paint area. If this returned
// false while tiles were still drawn, the pulse would land in the cached part and freeze there.
bool PaintAreaPulses(const TFrameInputs& in) {
  return in.ShowPaintArea && in.PaintAreaLayer &&
         ShowsAnyTile(*in.PaintAreaLayer, *in.View, in.ShowSelection ? nullptr : in.PhotoLayer->Opaque);
}

int FirstMovingStep(const TFrameInputs& in) {
  if (SelectionPulses(in)) return StepSelection;
  if (PaintAreaPulses(in)) return StepPaintArea;
  return StepMarks;  // the marks follow the pointer and the armed tool
}

// Transform and blend state are set afresh for each step, since the series can start in the
// middle: after a cache restore the first step drawn may be StepSelection.
void DrawStep(const TFrameInputs& in, int step) {
  TViewState& view = *in.View;
  const bool selecting = in.ShowSelection;
  // Outside the selection mode the photo's second pass covers its fully opaque tiles exactly, so
  // paint and paint area drawn there could never be seen.
  const bool* coveredLater = selecting ? nullptr : in.PhotoLayer->Opaque;
  // Stickers and inscriptions lie on the marked body. Before any body is marked there is nothing
  // to limit them to: they come after the photo's second pass and show where they are placed.
  const bool stickersBetweenPasses = in.BodyMarked || selecting;
  glLoadIdentity();
  if (step == StepBackground) {
    // glClear obeys the scissor box, so during a partial redraw this clears the damaged area only.
    ClearFrame();
    glDisable(GL_BLEND);
    for (int i = 0; i < 4; ++i)
      DrawTexturedQuad(in.BackgroundTextures[i], (i % 2) * 512.0f, (i / 2) * 512.0f, 512, 512, 1,
                       1, 255, 255, 255, 255);
    return;
  }
  const TPointF origin = PhotoOriginOnPanel(view);
  glTranslatef(origin.x, origin.y, 0);
  if (step == StepPhoto) {
    glDisable(GL_BLEND);
    DrawLayer(*in.PhotoLayer, 255, view, false);  // opaque whatever its alpha
    return;
  }
  if (step >= StepMarks) {
    glDisable(GL_BLEND);
    if (step == StepMarks && in.DrawMarks) in.DrawMarks();
    if (step == StepPolygonLine) DrawPolygonLine(in);
    return;
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  switch (step) {
    case StepPaint:
      if (!selecting)
        DrawLayer(*in.PaintLayer, OpacityAlpha(in.PaintOpacity), view, true, coveredLater);
      break;
    case StepSelection:
      if (selecting)
        DrawLayer(*in.SelectionLayer, static_cast<uint8_t>(PulseAlpha(80, in.TimeMs)), view, true);
      break;
    case StepPaintArea:
      if (in.ShowPaintArea)
        DrawLayer(*in.PaintAreaLayer, static_cast<uint8_t>(PulseAlpha(40, in.TimeMs)), view, true,
                  coveredLater);
      break;
    case StepStickersBetweenPasses:
      // The two sticker steps exclude each other through stickersBetweenPasses, so categories 1
      // and 3 are drawn in just one of them. While selecting they come here even when no body is
      // marked.
      if (in.DrawElements && stickersBetweenPasses) {
        in.DrawElements(1);
        in.DrawElements(3);
      }
      break;
    // Leaving out opaque tiles works only because paint and paint area were kept off those same
    // tiles through coveredLater. Stickers are not kept off them, so when some lie between the
    // passes the opaque tiles are drawn again.
    case StepPhotoSecondPass:
      // Its alpha is the inverse of the body selection: it hides paint and stickers outside the
      // body. Where nothing was drawn over an opaque photo tile, the first pass already shows it.
      if (!selecting)
        DrawLayer(*in.PhotoLayer, 255, view, true,
                  in.ElementsBetweenPasses && stickersBetweenPasses ? nullptr : in.PhotoLayer->Opaque);
      break;
    case StepStickersOverPhoto:
      if (in.DrawElements && !stickersBetweenPasses) {
        in.DrawElements(1);
        in.DrawElements(3);
      }
      break;
    case StepTint: DrawLayer(*in.TintLayer, OpacityAlpha(in.TintOpacity), view, true); break;
    case StepRimsAndCovers:
      if (in.DrawElements) {
        in.DrawElements(0);
        in.DrawElements(2);
      }
      break;
    default: break;
  }
}

// The size of the bound framebuffer's drawing area, from the viewport InitGL set.
void ViewportSize(int& width, int& height) {
  GLint v[4] = {};
  glGetIntegerv(GL_VIEWPORT, v);
  width = v[2];
  height = v[3];
}

}  // namespace

bool PulseVisible(const TFrameInputs& in) {
  return in.View && in.PhotoLayer && (SelectionPulses(in) || PaintAreaPulses(in));
}

bool TFrameCache::Holds(uint64_t key, int width, int height) const {
  return valid_ && key == key_ && width == width_ && height == height_;
}

// Reuses the framebuffer while the size stays the same and rebuilds it otherwise. If it cannot be
// completed the cache stays invalid, but the frame is still whole, because its passes went into
// the bound framebuffer and are only copied from there.
void TFrameCache::Store(uint64_t key, int width, int height) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context || width <= 0 || height <= 0) return;
  QOpenGLExtraFunctions* f = context->extraFunctions();
  GLint bound = 0;
  f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  if (!framebuffer_ || width != width_ || height != height_) {
    Release();
    GLuint texture = 0, framebuffer = 0;
    f->glGenTextures(1, &texture);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glGenFramebuffers(1, &framebuffer);
    f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The names go into the members before the check is acted on, so that Release can delete them
    // after a failure.
    texture_ = texture;
    framebuffer_ = framebuffer;
    width_ = width;
    height_ = height;
    f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    if (!complete) {
      Release();
      return;
    }
  }
  f->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bound));
  f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  f->glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
  key_ = key;
  valid_ = true;
}

// Copies at the stored size, so the caller first asks Holds whether that is still the view's size.
void TFrameCache::Restore() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context || !valid_) return;
  QOpenGLExtraFunctions* f = context->extraFunctions();
  GLint bound = 0;
  f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  f->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bound));
  f->glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
}

// Pixels outside the area are taken to be right for the new key already. With a width or height of
// 0 nothing is copied and only the key moves on.
void TFrameCache::StoreArea(uint64_t key, int x, int y, int width, int height) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context || !valid_) return;
  if (width > 0 && height > 0) {
    QOpenGLExtraFunctions* f = context->extraFunctions();
    GLint bound = 0;
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bound));
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    f->glBlitFramebuffer(x, y, x + width, y + height, x, y, x + width, y + height,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
  }
  key_ = key;
}

void TFrameCache::Release() {
  valid_ = false;
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (context && framebuffer_) {
    QOpenGLExtraFunctions* f = context->extraFunctions();
    f->glDeleteFramebuffers(1, &framebuffer_);
    f->glDeleteTextures(1, &texture_);
  }
  framebuffer_ = texture_ = 0;
  width_ = height_ = 0;
}

void ComposeFrame(const TFrameInputs& in) {
  UpdateCentre(*in.View);
  in.PaintLayer->UploadTiles(true);
  const int moving = FirstMovingStep(in);
  // What the cache holds depends on where the still part ends too.
  const uint64_t key = in.StillKey * 31 + uint64_t(moving);
  // Both keys mix in the split: StillKey 10 gives 313 when the selection pulses (step 3) and 320
  // when only the marks move (step 10). The same StillKey therefore does not match a picture that
  // ended at another step.
  const uint64_t damagedFrom = in.DamagedFromKey * 31 + uint64_t(moving);
  TFrameCache* cache = in.CaptureRunning ? nullptr : in.Cache;
  int width = 0, height = 0;
  if (cache) ViewportSize(width, height);
  if (cache && cache->Holds(key, width, height)) {
    cache->Restore();
    ++cache->Hits;
  } else if (cache && in.DamageKnown && cache->Holds(damagedFrom, width, height)) {
    // The kept picture, then the still part drawn anew where it changed: scissoring leaves the
    // rasterisation as it is, so those pixels come out as a whole frame draws them.
    cache->Restore();
    // Damage is in panel units with y down, while scissor and blit want device pixels from the
    // lower left. For an 800 x 600 view on a framebuffer 1600 wide the ratio is 2, and Left 10,
    // Top 20, Right 60, Bottom 50 become x 20, y 1100, width 100, height 60.
    const TPanelRect& d = in.Damage;
    const TViewState& view = *in.View;
    const int ratio = view.ViewWidth > 0 ? std::max(1, width / view.ViewWidth) : 1;
    const int x = d.Left * ratio, y = (view.ViewHeight - d.Bottom) * ratio;
    const int w = (d.Right - d.Left) * ratio, h = (d.Bottom - d.Top) * ratio;
    if (!d.Empty()) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(x, y, w, h);
      for (int step = 0; step < moving; ++step) DrawStep(in, step);
      // The scissor has to be off before StoreArea, because blits obey it too, and the moving
      // passes below need the whole view.
      glDisable(GL_SCISSOR_TEST);
    }
    cache->StoreArea(key, x, y, d.Empty() ? 0 : w, d.Empty() ? 0 : h);
    ++cache->Partial;
  } else {
    for (int step = 0; step < moving; ++step) DrawStep(in, step);
    if (cache) {
      // The copy is taken before the moving passes are drawn, otherwise a pulse or mark of one
      // moment would be kept as part of the still picture.
      cache->Store(key, width, height);
      ++cache->Misses;
    }
  }
  for (int step = moving; step < StepCount; ++step) DrawStep(in, step);
  glLoadIdentity();

  // PresentFrame would release the context, which a running capture still needs to read its
  // framebuffer back.
  if (in.CaptureRunning) {
    glFlush();
  } else {
    PresentFrame();
  }
}
