// The picture classes: a picture is made empty, filled by LoadFromFile (which
// throws on anything it cannot read), and then gives its width, its height and a
// rendering of itself into a bitmap.
#pragma once

#include <QImage>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Ufilesystem.h"

// Thrown by a picture class that cannot read a file.
class EInvalidGraphic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest picture any class accepts, in pixels (width times height). A
// 100-megapixel photo fits; a small hostile file whose header claims
// 60000 x 60000 is refused from its header, before any pixel memory exists.
inline constexpr int64_t kMaxPicturePixels = 150'000'000;

// Bytes per pixel the bound allows a reader to allocate: 16-bit-per-channel
// RGBA is the widest format Qt's readers produce for these files.
inline constexpr int64_t kMaxBytesPerPixel = 8;

// Throws EInvalidGraphic unless width x height is a picture within the bound.
void CheckPictureSize(int64_t width, int64_t height);

// The size a picture of natural size takes when shown within box: its natural
// size when it fits, else scaled down to fit with its proportions kept.
QSize FittedSize(QSize natural, QSize box);

// Opens a regular file for reading. Never blocks (a FIFO named x.png is refused,
// not waited on); throws EInvalidGraphic when the file cannot be opened or is
// not a regular file. fileSize, when given, receives the file's size in bytes.
TFileHandle OpenPictureFile(const std::string &fileName, int64_t *fileSize = nullptr);

class TGraphic {
public:
    TGraphic() = default;
    TGraphic(const TGraphic &) = delete;
    TGraphic &operator=(const TGraphic &) = delete;
    virtual ~TGraphic() = default;

    virtual void LoadFromFile(const std::string &fileName) = 0;
    // Reads only as much of the file as gives the picture's width and height
    // (no pixels are decoded); throws like LoadFromFile on anything it cannot read.
    virtual void LoadSizeFromFile(const std::string &fileName) = 0;
    // Like LoadFromFile, for a picture that is only to be shown within box: a
    // class that can decode at a smaller size does, but never below the
    // picture's FittedSize. Width and Height then give the decoded size. The
    // checks of LoadFromFile (the pixel bound from the header) all apply.
    virtual void LoadReducedFromFile(const std::string &fileName, QSize /*box*/) {
        LoadFromFile(fileName);
    }
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    // The picture's size as stored in its file: Width x Height, unless it was
    // decoded reduced.
    virtual QSize NaturalSize() const { return QSize(Width(), Height()); }
    // The picture as a bitmap of its own size.
    virtual QImage ToImage() const = 0;
};

// A device-independent bitmap held in memory; reads .bmp/.dib files. The classes
// below it read their formats through the same Qt reader path, each with its
// format forced and content sniffing off, so a file whose bytes are of another
// kind is refused. Pictures are not turned by an EXIF or TIFF orientation.
//
// Damaged files: a reader that reports an error gives no picture, even when it
// had already decoded part of one (Qt's PNG reader does that for a file cut
// short; so PNG and TIFF files cut short give none). A bitmap whose pixel rows
// end before the picture does is refused too, since Qt's reader would report
// success and leave the missing rows uninitialised. A GIF cut short keeps the
// frames' decoded part, the rest transparent, as Qt's reader gives it.
class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    explicit TBitmap(QImage image) : FImage(std::move(image)), FSize(FImage.size()) {}

    void LoadFromFile(const std::string &fileName) override;
    void LoadSizeFromFile(const std::string &fileName) override;
    // Where Qt's reader for the format scales while it reads (PNG), it reads
    // straight to the fitted size; the others read the whole picture.
    void LoadReducedFromFile(const std::string &fileName, QSize box) override;
    int Width() const override { return FImage.isNull() ? FSize.width() : FImage.width(); }
    int Height() const override { return FImage.isNull() ? FSize.height() : FImage.height(); }
    QImage ToImage() const override { return FImage; }
    QSize NaturalSize() const override { return FSize; }

    const QImage &Image() const { return FImage; }
    void SetImage(QImage image) {
        FImage = std::move(image);
        FSize = FImage.size();
    }

protected:
    // The Qt image format name this class reads.
    virtual const char *ReaderFormat() const { return "bmp"; }
    // Reads the pixels, reduced to fit a valid box where the reader can.
    void ReadPixels(const std::string &fileName, QSize box);

    QImage FImage;
    QSize FSize{0, 0};  // the natural size; alone from LoadSizeFromFile
};

class TPNGGraphic : public TBitmap {
protected:
    const char *ReaderFormat() const override { return "png"; }
};

// The first frame of an animation. Qt decodes a GIF to its logical screen, so
// the screen's size, not the first frame's, is the picture's size; it is checked
// against the bound before any pixels are decoded. Only GIF87a and GIF89a files
// are read.
class TGIFGraphic : public TBitmap {
public:
    void LoadFromFile(const std::string &fileName) override;
    void LoadSizeFromFile(const std::string &fileName) override;
    // The whole first frame: the screen's size must be checked first.
    void LoadReducedFromFile(const std::string &fileName, QSize) override { LoadFromFile(fileName); }

protected:
    const char *ReaderFormat() const override { return "gif"; }

private:
    // The logical screen's width and height from the file's first bytes.
    static QSize ReadScreenSize(const std::string &fileName);
};

// The first page of a multi-page file.
class TTIFFGraphic : public TBitmap {
protected:
    const char *ReaderFormat() const override { return "tiff"; }
};
