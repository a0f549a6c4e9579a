// JPEG pictures, decoded by libjpeg called directly.
#pragma once

#include "Ugraphics.h"

// A bitmap in memory like the others; only the reading is its own.
class TJPEGImage : public TBitmap {
public:
    TJPEGImage() = default;

    // Colour pictures become RGB32, grey ones Grayscale8; CMYK and YCCK (Adobe's
    // inverted CMYK included) are converted to RGB32. An EXIF orientation is not
    // applied: the picture keeps the size its header gives. Corrupt data that
    // libjpeg only warns about does not refuse the picture (what cannot be
    // decoded stays grey, as libjpeg leaves it); a file that ends before its
    // picture does is refused, however much of it decoded.
    void LoadFromFile(const std::string &fileName) override;
    void LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) override;
    // By libjpeg's DCT scaling: the picture is decoded at n/8 of its size, the
    // smallest n that still covers its fitted size (down to 1/8, which the
    // decoder does from the DC coefficients alone, far faster than in full).
    void LoadReducedFromFile(const std::string &fileName, QSize box) override;
    // At 1/8: every byte of the entropy-coded data is still decoded, so damage
    // shows as in full, but no full-size pixels are made.
    void LoadCheckFromFile(const std::string &fileName) override { LoadReducedFromFile(fileName, QSize(1, 1)); }
    void LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) override;
    // The reduced decode's rows are scaled down by averaging as they come, so
    // only the fitted picture is ever held (TAreaScaler).
    void LoadFittedFromFile(const std::string &fileName, QSize box) override;

private:
    // The pixels, at the smallest scale that covers the fitted size of a valid
    // box; exact, scaled down to that fitted size as they come. Read from the
    // file open as file, when given, else from the file of that name.
    void ReadPixels(const std::string &fileName, QSize box, bool exact, const TFileHandle *file = nullptr);
};
