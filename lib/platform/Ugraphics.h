// The picture classes: a picture is made empty, filled by LoadFromFile (which
// throws on anything it cannot read), and then gives its width, its height and a
// rendering of itself into a bitmap.
#pragma once

#include <QImage>
#include <stdexcept>
#include <string>

// Thrown by a picture class that cannot read a file.
class EInvalidGraphic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    // The picture as a bitmap of its own size.
    virtual QImage ToImage() const = 0;
};

// A device-independent bitmap held in memory.
class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    explicit TBitmap(QImage image) : FImage(std::move(image)) {}

    void LoadFromFile(const std::string &fileName) override;
    void LoadSizeFromFile(const std::string &fileName) override;
    int Width() const override { return FImage.isNull() ? FSize.width() : FImage.width(); }
    int Height() const override { return FImage.isNull() ? FSize.height() : FImage.height(); }
    QImage ToImage() const override { return FImage; }

    const QImage &Image() const { return FImage; }
    void SetImage(QImage image) { FImage = std::move(image); }

protected:
    QImage FImage;
    QSize FSize;  // from LoadSizeFromFile, while no pixels are held
};
