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
