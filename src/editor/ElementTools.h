#pragma once

// The main editor's element modes: what their tool slots do, and the press on the drawing panel
// that may open the colour chooser for an element.

#include <QString>
#include <cstdint>

// The pointer action that tool slot 3 ... 10 arms in an element mode ("FELGI", "BREWKI",
// "NAKLEJKI", "NAPISY"); ActionNone for a slot without a tool and for any other mode.
uint8_t ElementSlotAction(const QString& mode, int slot);

// The command of a tool slot (2 ... 10) in an element mode, after the slot's common frame: slot
// 2 opens the element chooser (in the inscriptions' mode, nothing yet), the others arm their
// tool. False for the other modes.
bool ElementSlotCommand(const QString& mode, int slot);

// A press on the drawing panel with neither brush armed: the element tools' press, and the
// colour chooser for the element under the pointer when the colour tool is armed.
void ElementMouseDown();
