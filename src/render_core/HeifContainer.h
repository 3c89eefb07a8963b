#pragma once

#include <QtGlobal>

#include "Photo.h"

// What a HEIF or AVIF file's boxes promise about the pictures its decoder would allocate, read by
// a bounded parser of our own before the library decodes anything. An item's bytes are read the
// way libheif reads them: every extent of its location, in order, from the file or from the item
// data box.
//
// Refused, each with the reason a photo is refused for:
// - a grid or overlay whose canvas is beyond the photo limits (TooLarge, the canvas as the
//   declared size), or differs from the size its own item declares (Damaged);
// - a grid whose tiles do not cover its canvas exactly as rows and columns of one tile size, or
//   that names one tile twice;
// - a coded picture (HEVC or AV1) whose coded size, from every sequence parameter set or sequence
//   header in its configuration and in its own bytes, differs from the size the item declares by
//   more than the padding to whole coding blocks (Damaged), or that declares no size at all;
// - boxes the library would read one way and this parser another (an item located, typed or
//   given tiles twice), and data the library cannot reach (Damaged or Unsupported).
// None of the file's bytes are copied beyond a parameter set's first few hundred.
TPhotoStatus CheckHeifPictures(const uchar* data, qint64 size);
