#pragma once
// The orientation a JPEG's Exif data gives its picture, and turning a picture upright by it.

#include <QImage>
#include <QtGlobal>

// The Exif orientation (1 ... 8) stored in a JPEG file's bytes: tag 0x0112 of the first image
// directory, in the first "Exif" APP1 segment that holds one among the segments before the image
// data, in either byte order. 1 (shown as stored) when there is none or the data is malformed;
// nothing outside data[0 ... size) is read.
int JpegExifOrientation(const uchar* data, qint64 size);

// The orientation in an Exif block as other containers carry it: a TIFF structure, optionally
// preceded by "Exif" and two zero bytes. 1 when there is none or it is malformed.
int ExifOrientation(const uchar* data, qint64 size);

// The picture as the orientation says it is to be seen: 1 as stored, 2 mirrored left to right,
// 3 turned half way, 4 flipped top to bottom, 5 mirrored across the main diagonal, 6 turned a
// quarter clockwise, 7 mirrored across the other diagonal, 8 turned a quarter anticlockwise.
// Other values leave it as stored.
QImage OrientImage(const QImage& image, int orientation);
