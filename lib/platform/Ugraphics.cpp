/*
 * Fills a TBitmap from a BMP file through Qt's image reader, with its pixels or with its size
 * alone.
 */
#include "Ugraphics.h"

#include <QFile>
#include <QImageReader>

void TBitmap::LoadFromFile(const std::string &fileName) {
    QImageReader reader(QFile::decodeName(QByteArray::fromStdString(fileName)), "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image)) throw EInvalidGraphic("Bitmap image is not valid");
    FImage = std::move(image);
}

void TBitmap::LoadSizeFromFile(const std::string &fileName) {
    QImageReader reader(QFile::decodeName(QByteArray::fromStdString(fileName)), "bmp");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) throw EInvalidGraphic("Bitmap image is not valid");
    // Width and Height prefer the pixels while there are some, so an old image must go before
    // FSize counts.
    FImage = QImage();
    FSize = size;
}
