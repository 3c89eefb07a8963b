#pragma once

// The drawing panel's press in the element modes, which may open the colour chooser for an
// element.

#include <QString>
#include <cstdint>

// A press on the drawing panel with neither brush armed: the element tools' press, and the
// colour chooser for the element under the pointer when the colour tool is armed.
void ElementMouseDown();
