#include "Frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "GLFuncs.h"

TLayerQuads LayerQuads(int photoWidth, int photoHeight, float scale) {
  constexpr int kTile = TBuffor_Rysowania::TileSize;
  const int w = std::clamp(photoWidth, 0, kTile * 8);
  const int h = std::clamp(photoHeight, 0, kTile * 8);
  const float t = kTile * scale;
  const int nx = w / kTile, ny = h / kTile;
  const float fx = static_cast<float>(w % kTile) / kTile;
  const float fy = static_cast<float>(h % kTile) / kTile;
  TLayerQuads out;
  auto add = [&](int c, int r, float width, float height, float s, float tt) {
    out.Quads[out.Count++] = {c, r, c * t, r * t, width, height, s, tt};
  };
  for (int c = 0; c < nx; ++c)
    for (int r = 0; r < ny; ++r) add(c, r, t, t, 1, 1);
  if (fy > 0)
    for (int c = 0; c < nx; ++c) add(c, ny, t, t * fy, 1, fy);
  if (fx > 0)
    for (int r = 0; r < ny; ++r) add(nx, r, t * fx, t, fx, 1);
  if (fx > 0 && fy > 0) add(nx, ny, t * fx, t * fy, fx, fy);
  return out;
}

void DrawLayer(const TBuffor_Rysowania& layer, uint8_t alpha, const TViewState& view, bool blended,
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

uint8_t OpacityAlpha(float opacity) {
  const float a = std::nearbyint(opacity * 255.0f);
  return static_cast<uint8_t>(std::clamp(a, 0.0f, 255.0f));
}

int PulseAlpha(int base, int64_t timeMs) {
  return base + static_cast<int>(std::nearbyint(15 * std::sin(timeMs / 250.0)));
}

int PolygonGrey(int64_t timeMs) {
  return static_cast<int>(std::trunc(std::fabs(255 * std::sin(timeMs / 250.0))));
}

int NextFrameInterval(int elapsedMs) {
  return std::max(elapsedMs + 30, 50);
}

int PanelCursor(uint8_t pointerAction, bool polygonSubtract) {
  if (pointerAction == 0) return 32;
  if (pointerAction == 12) return 13 + (polygonSubtract ? 1 : 0);
  return pointerAction;
}

void ComposeFrame(const TFrameInputs& in) {
  TViewState& view = *in.View;
  // The culling of placed elements compares with the same view size the centring uses.
  ViewWidth = view.ViewWidth;
  ViewHeight = view.ViewHeight;
  const bool selecting = in.CurrentTool == "ZAZNACZANIE";

  ClearFrame();
  glDisable(GL_BLEND);
  for (int i = 0; i < 4; ++i)
    DrawTexturedQuad(in.BackgroundTextures[i], (i % 2) * 512.0f, (i / 2) * 512.0f, 512, 512, 1, 1,
                     255, 255, 255, 255);
  UpdateCentre(view);

  glPushMatrix();
  glTranslatef(view.CentreX - view.ScrollX, view.CentreY - view.ScrollY, 0);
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
  if (in.CurrentTool == "LAKIEROWANIE")
    DrawLayer(*in.PaintAreaLayer, static_cast<uint8_t>(PulseAlpha(40, in.TimeMs)), view, true,
              coveredLater);
  if (in.DrawElements) {
    in.DrawElements(1);
    in.DrawElements(3);
  }
  // Its alpha is the inverse of the body selection: it hides paint and stickers outside the body.
  // Where nothing was drawn over an opaque photo tile, the first pass already shows it.
  if (!selecting)
    DrawLayer(*in.PhotoLayer, 255, view, true,
              in.ElementsBetweenPasses ? nullptr : in.PhotoLayer->Opaque);
  DrawLayer(*in.TintLayer, OpacityAlpha(in.TintOpacity), view, true);
  if (in.DrawElements) {
    in.DrawElements(0);
    in.DrawElements(2);
  }
  glDisable(GL_BLEND);
  if (in.DrawMarks) in.DrawMarks();

  if (!in.CaptureRunning && !in.PolygonIdle && in.PolygonCount > 0 && in.PolygonPoints) {
    glDisable(GL_TEXTURE_2D);
    const auto g = static_cast<GLubyte>(PolygonGrey(in.TimeMs));
    glColor3ub(g, g, g);
    glBegin(GL_LINE_STRIP);
    for (int i = 1; i <= in.PolygonCount + 1; ++i)
      glVertex2f(in.PolygonPoints[i].x() * view.ViewScale,
                 in.PolygonPoints[i].y() * view.ViewScale);
    glEnd();
    glEnable(GL_TEXTURE_2D);
  }
  glPopMatrix();

  if (in.CaptureRunning) {
    glFlush();
  } else {
    PresentFrame();
  }
}
