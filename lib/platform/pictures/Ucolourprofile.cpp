/*
 * Settles which colour space the pixels are in, converts them to sRGB where Qt can, and hands the
 * image back without a colour space label.
 */
#include "Ucolourprofile.h"

#include <QColorSpace>
#include <QtGlobal>

QImage ToSRGB(QImage image, const QByteArray &icc) {
    if (image.isNull()) return image;
    QColorSpace space = image.colorSpace();
    // A given profile outranks the image's own space, even when it cannot be parsed: the space is
    // then invalid and the pixels stay unchanged.
    if (!icc.isEmpty()) space = QColorSpace::fromIccProfile(icc);
    const QColorSpace srgb(QColorSpace::SRgb);
    bool rgbSpace = space.isValid();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Newer Qt reads grey and CMYK profiles too; the pixels here are RGB by then.
    rgbSpace = rgbSpace && space.colorModel() == QColorSpace::ColorModel::Rgb;
#endif
    if (!rgbSpace || space == srgb) {
        if (image.colorSpace().isValid()) image.setColorSpace(QColorSpace());
        return image;
    }
    // Qt converts RGB pixels only; grey and indexed pictures stay as decoded.
    const bool rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
                     image.format() == QImage::Format_ARGB32_Premultiplied ||
                     image.format() == QImage::Format_RGBX8888 || image.format() == QImage::Format_RGBA8888 ||
                     image.format() == QImage::Format_RGBA8888_Premultiplied ||
                     image.format() == QImage::Format_RGBX64 || image.format() == QImage::Format_RGBA64 ||
                     image.format() == QImage::Format_RGBA64_Premultiplied;
    if (!rgb) {
        image.setColorSpace(QColorSpace());
        return image;
    }
    // This only labels the pixels; the next call changes their values and needs the label as its
    // starting point.
    image.setColorSpace(space);
    image.convertToColorSpace(srgb);
    image.setColorSpace(QColorSpace());
    return image;
}
