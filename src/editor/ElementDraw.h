#pragma once

// The placed elements on the drawing panel: thin OpenGL over the element list and the view. Both
// set up their own transform; the frame calls them with its context current.

#include <cstdint>

class TEditSession;
class TElementLightGL;

// Every present element of the category, tinted by its colour, at its opacity; with light given,
// the elements whose photo light is on are drawn in the light measured for them (their maps must
// be current: RefreshElementLight).
void DrawElements(const TEditSession& session, int category, TElementLightGL* light = nullptr);
// Outlines the element under the pointer, or in corner mode every element's corners with
// pulsing handles, and chooses ActiveElement (and ActiveCorner) for the next press. Nothing is
// drawn or chosen while a capture runs.
void DrawElementOverlay(TEditSession& session, int category, int64_t timeMs);
