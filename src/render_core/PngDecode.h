#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

struct png_struct_def;

// PNG reading with bounded work and memory, whatever the file holds.
//
// Only the chunks a picture needs are processed: IHDR, PLTE, tRNS, IDAT and IEND (and eXIf when
// asked for). Text (tEXt, zTXt, iTXt), colour profiles and every other chunk are skipped without
// being inflated or stored; any chunk libpng does keep is limited in size and number, and width
// and height are limited to kMaxPhotoSide. The image data itself inflates to no more than the
// rows the checked header declares.
void LimitPngChunks(png_struct_def* png, bool keepExif);

// The size in the header chunk; invalid when the bytes do not start like a PNG or a side is
// beyond what an int holds.
QSize PngDeclaredSize(const QByteArray& bytes);

// Decodes a whole PNG whose header declares exactly `size`, into Format_RGBA8888 (colour not
// premultiplied, a palette's or key colour's transparency as alpha) or Format_RGB888 (alpha
// dropped, stored colour kept); sixteen-bit channels are rounded to eight, interlacing is undone,
// gamma is not applied. Check the declared size first: nothing is allocated for a file of
// another size. False, with out untouched, for a damaged file or a failed allocation.
bool DecodePngWhole(const QByteArray& bytes, QSize size, QImage::Format format, QImage& out);

// The file with every chunk but those LimitPngChunks keeps removed, for a reader that cannot be
// told to skip them; a chunk cut short and what follows it are kept as they are.
QByteArray PngWithoutAncillaryChunks(const QByteArray& bytes, bool keepExif);
