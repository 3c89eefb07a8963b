#include "Frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "GLFuncs.h"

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

void ComposeFrame(const TFrameInputs& in) {
  TViewState& view = *in.View;
  const bool selecting = in.ShowSelection;

  ClearFrame();
  glDisable(GL_BLEND);
  for (int i = 0; i < 4; ++i)
    DrawTexturedQuad(in.BackgroundTextures[i], (i % 2) * 512.0f, (i / 2) * 512.0f, 512, 512, 1, 1,
                     255, 255, 255, 255);
  UpdateCentre(view);

  glPushMatrix();
  const TPointF origin = PhotoOriginOnPanel(view);
  glTranslatef(origin.x, origin.y, 0);
  DrawLayer(*in.PhotoLayer, 255, view, false);  // opaque whatever its alpha
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  in.PaintLayer->UploadTiles(true);
  // Outside the selection mode the photo's second pass covers its fully opaque tiles exactly, so
  // paint and paint area drawn there could never be seen.
  const bool* coveredLater = selecting ? nullptr : in.PhotoLayer->Opaque;
  if (!selecting)
    DrawLayer(*in.PaintLayer, OpacityAlpha(in.PaintOpacity), view, true, coveredLater);
  if (selecting)
    DrawLayer(*in.SelectionLayer, static_cast<uint8_t>(PulseAlpha(80, in.TimeMs)), view, true);
  if (in.ShowPaintArea)
    DrawLayer(*in.PaintAreaLayer, static_cast<uint8_t>(PulseAlpha(40, in.TimeMs)), view, true,
              coveredLater);
  // Stickers and inscriptions lie on the marked body. Before any body is marked there is nothing
  // to limit them to: they come after the photo's second pass and show where they are placed.
  const bool stickersBetweenPasses = in.BodyMarked || selecting;
  if (in.DrawElements && stickersBetweenPasses) {
    in.DrawElements(1);
    in.DrawElements(3);
  }
  // Its alpha is the inverse of the body selection: it hides paint and stickers outside the body.
  // Where nothing was drawn over an opaque photo tile, the first pass already shows it.
  if (!selecting)
    DrawLayer(*in.PhotoLayer, 255, view, true,
              in.ElementsBetweenPasses && stickersBetweenPasses ? nullptr : in.PhotoLayer->Opaque);
  if (in.DrawElements && !stickersBetweenPasses) {
    in.DrawElements(1);
    in.DrawElements(3);
  }
  DrawLayer(*in.TintLayer, OpacityAlpha(in.TintOpacity), view, true);
  if (in.DrawElements) {
    in.DrawElements(0);
    in.DrawElements(2);
  }
  glDisable(GL_BLEND);
  if (in.DrawMarks) in.DrawMarks();

  DrawPolygonLine(in);
  glPopMatrix();

  if (in.CaptureRunning) {
    glFlush();
  } else {
    PresentFrame();
  }
}
