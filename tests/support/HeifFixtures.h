// HEIF and AVIF files written with libheif's encoders, for the tests of the
// classes that read them (only where libheif is found).
#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

struct THeifEncoding {
    bool av1 = false;        // AV1 (AVIF) rather than HEVC
    int quality = 90;
    int orientation = 1;     // as EXIF counts, written as irot and imir boxes
    int bitDepth = 8;        // 10 or 12: the picture's channels scaled up to it
    // 4:2:0, as phones and cameras write.
    const char *chroma = "420";
    QByteArray icc;          // an ICC profile to store
    int nclxPrimaries = 0;   // colour primaries to store as nclx code points (sRGB's curve)
    bool fast = false;       // the encoders' fastest settings, for large pictures
    int thumbnailBox = 0;    // a thumbnail fitting a square of this size
    QImage thumbnail;        // the picture the thumbnail is made of; the picture itself when null
};

// Whether this libheif has an encoder for the codec.
bool HaveHeifEncoder(bool av1);
// The picture (its alpha kept when it has one) encoded as the options say;
// empty when it could not be.
std::string EncodeHeif(const QImage &picture, const THeifEncoding &encoding = THeifEncoding());
// The file with the size each of its ispe boxes claims set to width x height.
std::string WithIspeSize(std::string file, uint32_t width, uint32_t height);
