// JPEG XL pictures, decoded by libjxl called directly; built only where CMake
// finds libjxl (HALVORIX_HAVE_JXL).
#pragma once

#include "Ugraphics.h"

// A bitmap in memory like the others; only the reading is its own. Reads a
// bare codestream and the boxed container alike; an animation gives its first
// frame. libjxl turns the pixels upright by the picture's orientation, so the
// natural size is the upright one. Colour pictures become RGB32, with alpha
// ARGB32 (not premultiplied, as Qt's PNG reader gives them), grey ones without
// alpha Grayscale8; all in sRGB. A file whose bytes are no JPEG XL, or that
// ends before its first frame does, is refused.
class TJXLGraphic : public TBitmap {
public:
    void LoadFromFile(const std::string &fileName) override;
    // Reads the file only as far as libjxl's basic info, the first few dozen
    // bytes of a usual file.
    void LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize,
                              const std::string &fileName) override;
    // From the 1/8-size image libjxl renders from the DC coefficients, which
    // come before the rest of the data, when that still covers the fitted size:
    // only that first part of the file is read, so damage further on does not
    // show here (the whole and the check decodes refuse it). Else in full.
    void LoadReducedFromFile(const std::string &fileName, QSize box) override;
    // The whole first frame is decoded, so damage anywhere in it shows; no
    // pixels are kept, only the natural size.
    void LoadCheckFromFile(const std::string &fileName) override;
    void LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize,
                               const std::string &fileName) override;
    // The reduced decode scaled down to the fitted size, then converted to
    // sRGB, so a colour conversion touches only the fitted pixels.
    void LoadFittedFromFile(const std::string &fileName, QSize box) override;

private:
    // Decodes the file open as file. With a valid box the decode may stop at
    // the DC image when that covers the fitted size, and with exact the pixels
    // are scaled to the fitted size before their colour is converted; a check
    // keeps no pixels.
    void Read(const TFileHandle &file, int64_t fileSize, QSize box, bool exact, bool check);
};
