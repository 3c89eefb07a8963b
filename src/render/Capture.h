#pragma once

#include <QImage>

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
