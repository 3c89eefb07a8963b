#pragma once

#include <array>

#include "QuadCorners.h"

// Where the primitives put their vertices; kept apart from OpenGL so it can be checked headless.

struct TScreenVertex {
  float x = 0, y = 0, s = 0, t = 0;
};

// True when the quad's bounding box, scaled and offset, touches the view (bounds inclusive).
// The smallest box holding the corners taken to the view (corner * scale + offset):
// left, top, right, bottom.
struct TCornerBounds {
  float Left, Top, Right, Bottom;
};
TCornerBounds CornersBounds(const QuadCorners& q, float scale, float offsetX, float offsetY);
bool CornersVisible(const QuadCorners& q, float scale, float offsetX, float offsetY, int viewWidth,
                    int viewHeight);

// The vertices of a textured quad: four corner triangles (C0 M01 M03, C1 M01 M12, C3 M03 M23,
// C2 M12 M23), then the fan centre, M01, M03, M23, M12, M01. Midpoints and the centre average
// position and texture coordinates, so the picture follows a quad that is no parallelogram.
std::array<TScreenVertex, 18> CornerTriangles(const QuadCorners& q, float scale, float offsetX,
                                              float offsetY);

// The corners of a handle, in drawing order, at the angles a - 45, a - 135, a + 135 and a + 45
// degrees; the half-sizes scale the turned unit square along the screen axes.
std::array<TScreenVertex, 4> RotatedRectCorners(float centreX, float centreY, float width,
                                                float height, float angle);
