// HEIF pictures coded with HEVC (the .heic files of phones) and AVIF pictures
// coded with AV1, read with libheif. Built only where CMake finds libheif.
#pragma once

#include "Ugraphics.h"

// The primary picture of a file of the HEIF family, upright: libheif applies
// the file's rotation and mirroring, so NaturalSize is the turned size. Colour
// pictures become RGB32, those with alpha ARGB32 (ARGB32_Premultiplied when
// the file stores premultiplied colour, and for fitted loads); a picture of 10
// or 12 bits a channel is decoded to 8. An ICC profile in the file, or a colour
// space named by its code points (nclx) other than sRGB's, is converted to sRGB.
//
// Only the codec the class stands for is read: a file whose primary picture,
// or any tile of it, is coded otherwise is refused. So is a file cut short
// (its item locations point past its end), whatever part of it would decode.
class THeifFamilyGraphic : public TBitmap {
public:
    void LoadFromFile(const std::string &fileName) override;
    // From the file's boxes alone: no pixel data is read.
    void LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) override;
    // libheif decodes only whole pictures: for a box of 256 pixels or less a
    // thumbnail the file holds is decoded in place of the picture when it
    // covers the fitted size; otherwise the picture is decoded and scaled down
    // to its fitted size at once, so the full size is never kept.
    void LoadReducedFromFile(const std::string &fileName, QSize box) override;
    void LoadFittedFromFile(const std::string &fileName, QSize box) override;
    // The primary picture decoded whole in the codec's own planes: no RGB
    // pixels are made. Leaves no pixels, only the size.
    void LoadCheckFromFile(const std::string &fileName) override;
    void LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) override;

protected:
    enum class TCodec { Hevc, Av1 };
    explicit THeifFamilyGraphic(TCodec codec) : FCodec(codec) {}

private:
    enum class TPixels { Whole, Reduced, Fitted };
    void ReadPixels(const TFileHandle &file, int64_t fileSize, QSize box, TPixels pixels);

    const TCodec FCodec;
};

// .heic, .heif, .hif: HEIF with an HEVC picture.
class THEIFGraphic : public THeifFamilyGraphic {
public:
    THEIFGraphic() : THeifFamilyGraphic(TCodec::Hevc) {}
};

// .avif: HEIF with an AV1 picture.
class TAVIFGraphic : public THeifFamilyGraphic {
public:
    TAVIFGraphic() : THeifFamilyGraphic(TCodec::Av1) {}
};
