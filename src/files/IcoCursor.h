#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>

// Decodes a cursor or icon file (icon container of type 1 or 2) into a picture with alpha and
// its hotspot, without any window system, so it can be tested and fuzzed headless.
//
// Of several entries the one whose size is nearest 32x32 is used (the larger one on a tie);
// when it cannot be decoded, the next nearest. An entry is a PNG (read by Qt, at most 256x256)
// or a device-independent bitmap that is decoded here: 1-, 4- and 8-bit with a palette, 24- and
// 32-bit, each followed by its AND mask. A set mask bit makes a pixel transparent, unless the
// colour under it is not black: such pixels invert the screen on the platform the format comes
// from, which an alpha picture cannot do, so they are drawn as they would look over white.
// 32-bit entries use their alpha channel, or the mask when every alpha is 0.
// Type 2 (cursor) entries carry the hotspot, clamped to the picture; type 1 icons have it at 0,0.
// False when no entry gives a picture.
bool DecodeIcoCursor(const QByteArray& data, QImage* image, QPoint* hotspot);
