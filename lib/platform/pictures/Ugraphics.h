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

// PNG's chunk checksum (the CRC-32 of ISO 3309) of n bytes at p.
uint32_t Crc32(const unsigned char *p, size_t n);

// The picture scaled down to exactly size, each target pixel the average of the
// source pixels it covers (Qt's smooth scaling); unchanged when it has that size.
QImage ScaleDownTo(QImage image, QSize size);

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
    void LoadSizeFromFile(const std::string &fileName);
    // LoadSizeFromFile on the file already open as file (by OpenPictureFile,
    // nothing read from it yet), fileSize bytes long: a list of many pictures
    // opens each once.
    virtual void LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize,
                                      const std::string &fileName) = 0;
    // Like LoadFromFile, for a picture that is only to be shown within box: a
    // class that can decode at a smaller size does, but never below the
    // picture's FittedSize. Width and Height then give the decoded size. The
    // checks of LoadFromFile (the pixel bound from the header) all apply.
    virtual void LoadReducedFromFile(const std::string &fileName, QSize /*box*/) {
        LoadFromFile(fileName);
    }
    // Reads the whole file as LoadFromFile does, refusing all it refuses, only
    // to tell whether it holds a picture and of what size (NaturalSize): a
    // class whose decoder can skip most of the pixel work does (JPEG at 1/8).
    virtual void LoadCheckFromFile(const std::string &fileName) { LoadFromFile(fileName); }
    // LoadCheckFromFile on the file already open as file (by OpenPictureFile),
    // fileSize bytes long, read from its start whatever was read of it before
    // (its header, by LoadSizeFromOpenFile): a list of many pictures opens
    // each once for both. A class that reads only by name opens it again.
    virtual void LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) {
        (void)file;
        (void)fileSize;
        LoadCheckFromFile(fileName);
    }
    // For a picture only to be shown within box: Width x Height become exactly
    // its FittedSize (the natural size when it fits), from LoadReducedFromFile
    // scaled down to it by ScaleDownTo (a class that can scale as it decodes
    // does), so a 60-megapixel photo shown on a screen is never decoded in
    // full. NaturalSize stays the file's. An invalid box decodes the whole picture.
    virtual void LoadFittedFromFile(const std::string &fileName, QSize box);
    // The size the pixels were decoded at, before a fitted load scaled them.
    QSize DecodedSize() const { return FDecodedSize.isValid() ? FDecodedSize : QSize(Width(), Height()); }
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    // The picture's size as stored in its file: Width x Height, unless it was
    // decoded reduced.
    virtual QSize NaturalSize() const { return QSize(Width(), Height()); }
    // The picture as a bitmap of its own size.
    virtual QImage ToImage() const = 0;

protected:
    // Takes the decoded pixels scaled to their fitted size; the natural size stays.
    virtual void SetFittedPixels(QImage image) = 0;
    void SetDecodedSize(QSize size) { FDecodedSize = size; }

private:
    QSize FDecodedSize;  // set by the loads that scale what they decode
};

// A device-independent bitmap held in memory; reads .bmp/.dib files. The classes
// below it read their formats through the same Qt reader path, each with its
// format forced and content sniffing off, so a file whose bytes are of another
// kind is refused. A picture whose file tells how it is turned (an EXIF
// orientation, TIFF's own tag) is turned upright in every load: its natural
// size is the upright one, and only the pixels a load keeps are turned.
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
    // A picture shown at another size than its file's: natural is the file's.
    TBitmap(QImage image, QSize natural) : FImage(std::move(image)), FSize(natural) {}

    void LoadFromFile(const std::string &fileName) override;
    // From the fixed layout of a plain header where the format has one (the
    // header is checked as strictly as Qt's reader checks it); anything less
    // plain goes to Qt's reader.
    void LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize,
                              const std::string &fileName) override;
    // Where Qt's reader for the format scales while it reads (PNG), it reads
    // straight to the fitted size; the others read the whole picture.
    void LoadReducedFromFile(const std::string &fileName, QSize box) override;
    void LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) override;
    // Scaled down before it is turned, so only the fitted picture is turned.
    void LoadFittedFromFile(const std::string &fileName, QSize box) override;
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
    void SetFittedPixels(QImage image) override { FImage = std::move(image); }
    // The Qt image format name this class reads.
    virtual const char *ReaderFormat() const { return "bmp"; }
    // The size from the header's fixed layout: true with size set, false when
    // the header is not plain enough to tell and Qt's reader must look; throws
    // on a header no reader could read.
    virtual bool HeaderSize(const TFileHandle &file, int64_t fileSize, QSize &size) const;
    // How the stored pixels are turned upright (an EXIF orientation, 1 to 8),
    // from the file's own tags; 1 when it says nothing.
    virtual int Orientation(const TFileHandle &, int64_t) const { return 1; }
    // Reads the pixels, reduced to fit a valid box where the reader can, and
    // scaled to exactly the fitted size when exact; from the file open as
    // file, from its start. Then turned upright and in sRGB.
    void ReadPixels(const std::string &fileName, QSize box, bool exact = false);
    void ReadPixels(const TFileHandle &file, int64_t fileSize, const std::string &fileName, QSize box,
                    bool exact = false);

    QImage FImage;
    QSize FSize{0, 0};  // the natural size; alone from LoadSizeFromFile
};

class TPNGGraphic : public TBitmap {
protected:
    const char *ReaderFormat() const override { return "png"; }
    bool HeaderSize(const TFileHandle &file, int64_t fileSize, QSize &size) const override;
    // From an eXIf chunk before the pixel data.
    int Orientation(const TFileHandle &file, int64_t fileSize) const override;
};

// The first frame of an animation. Qt decodes a GIF to its logical screen, so
// the screen's size, not the first frame's, is the picture's size; it is checked
// against the bound before any pixels are decoded. Only GIF87a and GIF89a files
// are read.
class TGIFGraphic : public TBitmap {
public:
    void LoadFromFile(const std::string &fileName) override;
    void LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize,
                              const std::string &fileName) override;
    // The whole first frame: the screen's size must be checked first.
    void LoadReducedFromFile(const std::string &fileName, QSize) override { LoadFromFile(fileName); }
    void LoadFittedFromFile(const std::string &fileName, QSize box) override {
        TGraphic::LoadFittedFromFile(fileName, box);
    }
    void LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) override;

protected:
    const char *ReaderFormat() const override { return "gif"; }
    // The screen's size, once a frame is found after it.
    bool HeaderSize(const TFileHandle &file, int64_t fileSize, QSize &size) const override;
};

// The first page of a multi-page file.
class TTIFFGraphic : public TBitmap {
protected:
    const char *ReaderFormat() const override { return "tiff"; }
    // The first page's width and length tags.
    bool HeaderSize(const TFileHandle &file, int64_t fileSize, QSize &size) const override;
    // The first page's orientation tag.
    int Orientation(const TFileHandle &file, int64_t fileSize) const override;
};
