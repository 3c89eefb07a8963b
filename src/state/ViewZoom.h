#pragma once

// Zooming the view around a point of the drawing panel (the wheel, the + and - keys).

#include "View.h"

// Scales the view by factor, kept within the zoom's limits (kMaxViewScale, and the fit or
// kMinViewScale, whichever is larger; a view already past a limit is not pushed further),
// and scrolls so that the photo point at panel (x, y) stays there as far as the scroll ranges
// allow.
void ZoomAround(TViewState& v, float factor, float x, float y);
