/*
 * Settles a picture's pixel format ahead of painting.
 */
#include "Usplashsurface.h"

QImage TSplashSurface::PaintReady(QImage image) {
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // A null image passes through; a matching one skips conversion.
    if (!image.isNull() && image.format() != format) image.convertTo(format);
    return image;
}
