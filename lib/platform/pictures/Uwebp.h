// WebP pictures, decoded by libwebp called directly (its demuxer for the
// container's chunks).
#pragma once

#include <QByteArray>

#include "Ugraphics.h"

// A bitmap in memory like the others; only the reading is its own.
//
// Only files in the WebP container ("RIFF", its size, "WEBP") are read, and
// only whole ones: a file that ends before its RIFF chunk does gives no
// picture, not even its size. Lossy, lossless and transparent stills are read;
// of an animation the first frame, placed on the canvas as a viewer shows it
// (the rest transparent), the canvas being the picture's size. The EXIF
// orientation is applied, so every load gives the picture upright and
// NaturalSize is its upright size; an ICC profile is applied too (ToSRGB).
// Pixels come as RGB32, or ARGB32_Premultiplied when the picture has alpha.
class TWebPGraphic : public TBitmap {
public:
    TWebPGraphic() = default;

    void LoadFromFile(const std::string &fileName) override;
    // The canvas from the first bytes and, when the file says it has EXIF, the
    // orientation from its chunk, found by walking the chunk headers.
    void LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) override;
    // By libwebp's scaling as it decodes: straight to the fitted size.
    void LoadReducedFromFile(const std::string &fileName, QSize box) override { LoadFittedFromFile(fileName, box); }
    void LoadFittedFromFile(const std::string &fileName, QSize box) override;
    // libwebp has no cheaper pass that still reads every byte of the data, so
    // the picture is decoded into a single pixel: all of it is decoded, and
    // damage anywhere refuses it as in full.
    void LoadCheckFromFile(const std::string &fileName) override;
    void LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) override;

private:
    // Decodes the file open as file: upright, fitted into a valid box (the
    // whole picture for an invalid one); checkOnly, only as far as telling
    // that all of it decodes.
    void ReadPixels(const TFileHandle &file, int64_t fileSize, QSize box, bool checkOnly);
};
