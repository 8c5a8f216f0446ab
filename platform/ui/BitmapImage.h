#pragma once
// Showing our bitmaps on the screen: a platform bitmap as a Qt image.
#include <QImage>

class TBitmap;

// The bitmap's pixels as an opaque 32-bit image; a null image for an empty bitmap.
QImage BitmapToImage(const TBitmap& bitmap);
