#pragma once

#include <QImage>
#include <QtGlobal>

// Decodes a BMP photo row by row straight into a 24-bit picture (Format_RGB888). Reads the
// 12-byte core header and the 40, 52, 56, 64 (uncompressed or run-length), 108 and 124-byte info
// headers; 1, 2, 4 and 8 bits a pixel through the palette, 16 and 32 bits through bit masks
// (their own or the defaults), 24 bits, and 8- and 4-bit run-length data; rows stored bottom-up
// or top-down. Colours are those Qt's reader gives, masks of up to 8 bits widened the way it
// widens them.
//
// With shrink, the picture is halved until it fits kPhotoLimit, each target pixel taking one
// source pixel (as ShrinkAndMirror does); mirror flips it left to right. Rows that are not kept
// are never converted. Nothing is read outside data[0 ... size).
//
// Returns a null picture with *damaged set when the file is cut short or inconsistent (a run
// past its row, a palette or rows past the end of the file, an unknown header or compression),
// and a null picture with *damaged clear when the picture could not be allocated.
QImage DecodeBmpPhoto(const uchar* data, qint64 size, bool shrink, bool mirror, bool* damaged);
