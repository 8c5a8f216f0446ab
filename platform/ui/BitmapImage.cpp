/*
 * Converts a platform bitmap's surface into an opaque Qt RGB32 image. It copies whole rows when
 * the surface already stores 32-bit pixels in Qt's byte order, and reads each pixel's colour
 * otherwise.
 */
#include "platform/ui/BitmapImage.h"

#include "platform/graphics/Bitmap.h"

#include <cstring>

QImage BitmapToImage(const TBitmap& bitmap) {
    const TSurface* surface = bitmap.Surface();
    if (surface == nullptr || surface->Width() < 1 || surface->Height() < 1)
        return QImage();
    const int width = surface->Width();
    const int height = surface->Height();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // This holds only for a 32-bit surface with red in the third byte, green in the second and
    // blue in the lowest, which is exactly a QRgb. Any other depth or mask order, such as a 24-bit
    // surface, goes pixel by pixel through PixelColor.
    const bool sameLayout = surface->BitCount() == 32 && surface->RedMask() == 0xFF0000 &&
                            surface->GreenMask() == 0xFF00 && surface->BlueMask() == 0xFF;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (sameLayout) {
            // Both store blue, green, red and a fourth byte per pixel; Qt wants that byte 0xFF.
            std::memcpy(line, surface->ScanLine(y), size_t(width) * 4);
            for (int x = 0; x < width; ++x)
                line[x] |= 0xFF000000u;
        } else {
            for (int x = 0; x < width; ++x) {
                const TColor color = surface->PixelColor(x, y);
                line[x] = qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
            }
        }
    }
    return image;
}
