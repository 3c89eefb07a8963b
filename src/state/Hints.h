#pragma once

// The editor's passing hints: which one an event calls for, and the brush sliders' readout.
// Plain functions; the window shows the result in its hint panel.

#include <QString>
#include <cstdint>

#include "Modes.h"
#include "EditRecords.h"

// The lang.ini key of the hint a press on the drawing panel calls for, empty for none: paint and
// erase strokes show nowhere until the body is marked.
QString PressHintKey(uint8_t pointerAction, bool bodyMarked);
// The key of the hint entering a mode calls for: marking hides the paint for its duration.
QString ModeHintKey(TMode mode, bool paintPresent);

// Photo pixels across the brush's footprint (every pixel of any coverage); 0 for an empty brush.
int BrushDiameter(const TBrush& brush);
// The softness slider's value as a whole percentage, 0 to 100.
int SoftnessPercent(float softness);
// The sliders' readout: pattern with %1 the brush's diameter and %2 the softness percentage.
QString BrushHintText(const QString& pattern, const TBrush& brush, float softness);
