// A camera stores its sensor's pixels as they came and notes in the picture's
// EXIF (or TIFF) Orientation tag how to turn them upright: 1 as stored, 2
// mirrored left to right, 3 turned half round, 4 mirrored top to bottom, 5 the
// rows become columns (transposed), 6 turned a quarter clockwise, 7 transposed
// the other way, 8 turned a quarter anticlockwise. Portrait photos are mostly 6
// or 8.
#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>

// The Orientation tag of the first directory of a TIFF structure (EXIF keeps
// one: "II*\0" or "MM\0*", then its directories), n bytes at tiff; 1 when
// there is none or it is odd. Reads nothing outside the n bytes.
int TiffOrientation(const unsigned char *tiff, size_t n);

// The same from a JPEG APP1 segment's data ("Exif\0\0" and the TIFF structure).
int ExifSegmentOrientation(const unsigned char *data, size_t n);

// Orientations 5 to 8 swap width and height.
inline bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The size of a picture stored at size once turned upright (or, the same, the
// stored size of a picture upright at size).
inline QSize TurnedSize(QSize size, int orientation) { return SwapsSides(orientation) ? size.transposed() : size; }

// The stored pixels turned upright; the same image for orientation 1 or one
// out of range. Keeps the format and the colour space.
QImage TurnedUpright(QImage image, int orientation);
