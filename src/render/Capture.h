#pragma once

#include <QImage>
#include <QRect>
#include <functional>

#include "Frame.h"

// Draws the composition at the photo's own resolution into an off-screen framebuffer with the
// frame code and reads it back: a 24-bit picture (Format_RGB888) of PhotoWidth x PhotoHeight, the
// same pixels the frame shows at scale 1, without the polygon line, the marks or anything around
// the photo. in describes the frame as for ComposeFrame; its view is borrowed at scale 1 and left
// exactly as it was, and so are the view size the primitives read, the view's framebuffer
// binding, viewport and projection. One pass unless the photo exceeds what the GL implementation
// can render at once (or maxTileSide, when above 0, for tests); then tile by tile.
// A null picture without a photo or without a view.
QImage CaptureComposition(const TFrameInputs& in, int maxTileSide = 0);

// Draws over region of picture (Format_RGB888), whatever its size: the region's pixels go up as
// the background of an off-screen framebuffer of the region's size, draw() draws over them with
// one unit per picture pixel and the region's top-left corner at the origin (y down, as the
// frame), and the result comes back into the picture. region must lie inside the picture and fit
// what the GL implementation renders at once (LargestCaptureTile). The context's framebuffer,
// viewport and projection are left as they were. False when the framebuffer cannot be made.
bool DrawOverPicture(QImage& picture, const QRect& region, const std::function<void()>& draw);
// The largest region DrawOverPicture takes.
QSize LargestCaptureTile();
