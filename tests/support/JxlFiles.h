// JPEG XL files written by libjxl's encoder, for the tests of the JPEG XL
// class (built only where libjxl is found).
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <string>

struct TJxlOptions {
    bool lossless = true;
    float distance = 1.0f;   // lossy quality: 1 is visually lossless
    int effort = 3;          // 1 fastest to 9; libjxl's own tool uses 7
    int orientation = 1;     // the EXIF orientation the pixels are stored with
    QByteArray icc;          // the picture's profile when not empty, else sRGB
    bool p3 = false;         // Display P3 in libjxl's own colour description
    bool container = false;  // boxed ("JXL " signature box), not a bare codestream
    int frames = 1;          // more: an animation whose later frames are inverted
};

// The picture as libjxl writes it: RGB, RGBA when it has an alpha channel, grey
// when it is Grayscale8. Empty when the encoder fails.
std::string EncodeJxl(const QImage &image, const TJxlOptions &options = {});

// A grey picture with an alpha channel, every pixel grey with alpha.
std::string GreyAlphaJxl(int width, int height, uint8_t grey, uint8_t alpha);

// A bare codestream holding only a header claiming width x height, no frame.
std::string JxlHeaderOnly(uint32_t width, uint32_t height);
