#include "Ugraphics.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

void CheckPictureSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) throw EInvalidGraphic("Picture has no pixels");
    if (width > kMaxPicturePixels / height) throw EInvalidGraphic("Picture is too large");
}

QSize FittedSize(QSize natural, QSize box) {
    if (natural.width() <= box.width() && natural.height() <= box.height()) return natural;
    return natural.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

TFileHandle OpenPictureFile(const std::string &fileName, int64_t *fileSize) {
    TFileHandle h = OpenFile(fileName, TOpenMode::ReadExisting, fileSize);
    if (!h) throw EInvalidGraphic("Cannot open picture file");
    return h;
}

namespace {

// Qt's allocation limit is process-wide in Qt 6, so it is set once, on the first
// read, to what the pixel bound allows at the widest pixel format; the pixel
// bound itself is checked from each file's header before Qt allocates.
void SetReaderAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int64_t mb = (kMaxPicturePixels * kMaxBytesPerPixel + (1 << 20) - 1) >> 20;
        QImageReader::setAllocationLimit(int(mb));
    });
}

uint32_t LE32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t LE16(const unsigned char *p) { return p[0] | p[1] << 8; }

// Qt's bitmap reader reports success for a file whose uncompressed pixel rows
// stop early, and leaves the missing rows as whatever memory held before; such
// a file is refused. Compressed bitmaps and anything odd are left to the reader.
void CheckBitmapLength(const TFileHandle &file, int64_t fileSize) {
    unsigned char h[34] = {};
    const int64_t n = ReadFileAt(file, h, sizeof h, 0);
    if (n < 26 || h[0] != 'B' || h[1] != 'M') return;
    const uint32_t infoSize = LE32(h + 14);
    int64_t width, height, bits;
    uint32_t compression = 0;
    if (infoSize == 12) {
        width = LE16(h + 18);
        height = LE16(h + 20);
        bits = LE16(h + 24);
    } else if (infoSize >= 40 && n == int64_t(sizeof h)) {
        width = int32_t(LE32(h + 18));
        height = int32_t(LE32(h + 22));
        if (height < 0) height = -height;  // stored top-down
        bits = LE16(h + 28);
        compression = LE32(h + 30);
    } else {
        return;
    }
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || width <= 0 || height <= 0 || bits <= 0 || bits > 64) return;
    const int64_t stride = (width * bits + 31) / 32 * 4;
    if (fileSize < int64_t(LE32(h + 10)) + stride * height)
        throw EInvalidGraphic("Bitmap pixel data is cut short");
}

// Reads the header and, unless headerOnly, the pixels of the file with Qt's
// reader for format; with a valid box, reduced to fit it where the reader can.
// Throws EInvalidGraphic on anything it cannot read.
QImage ReadWithQt(const std::string &fileName, const char *format, bool headerOnly, QSize &size,
                  QSize box = QSize()) {
    SetReaderAllocationLimit();
    int64_t fileSize = 0;
    TFileHandle h = OpenPictureFile(fileName, &fileSize);
    // Qt gets the open file, not the path: the path's bytes stay as on disk.
    QFile file;
#ifdef _WIN32
    // Qt opens it again by name; ours stays open for the bitmap check.
    file.setFileName(QString::fromLocal8Bit(fileName.c_str()));
    if (!file.open(QIODevice::ReadOnly)) throw EInvalidGraphic("Cannot open picture file");
#else
    if (!file.open(int(h.Native()), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw EInvalidGraphic("Cannot open picture file");
#endif
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Pictures are shown as stored: the header's size is the decoded size.
    reader.setAutoTransform(false);

    size = reader.size();
    // Qt's bitmap reader gives a top-down bitmap's stored negative height.
    const bool bitmap = qstrcmp(format, "bmp") == 0;
    if (bitmap && size.height() < 0 && size.height() != INT_MIN) size.setHeight(-size.height());
    if (!size.isValid()) throw EInvalidGraphic("Picture header is not valid");
    CheckPictureSize(size.width(), size.height());
    if (bitmap) CheckBitmapLength(h, fileSize);
    if (headerOnly) return QImage();
    // Only a reader that scales as it reads saves anything: for the others
    // Qt would decode the whole picture and then scale it itself.
    if (box.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const QSize fitted = FittedSize(size, box);
        if (fitted != size) reader.setScaledSize(fitted);
    }

    QImage image;
    if (!reader.read(&image) || image.isNull()) throw EInvalidGraphic("Picture is not valid");
    CheckPictureSize(image.width(), image.height());
    return image;
}

}  // namespace

void TBitmap::ReadPixels(const std::string &fileName, QSize box) {
    QSize size;
    QImage image = ReadWithQt(fileName, ReaderFormat(), false, size, box);
    FImage = std::move(image);
    // Decoded in full, the picture's own size is the natural one (a GIF's is
    // its screen, which Qt decodes to, not what its header read gave).
    FSize = box.isValid() ? size : FImage.size();
}

void TBitmap::LoadFromFile(const std::string &fileName) { ReadPixels(fileName, QSize()); }

void TBitmap::LoadReducedFromFile(const std::string &fileName, QSize box) {
    ReadPixels(fileName, box);
}

void TBitmap::LoadSizeFromFile(const std::string &fileName) {
    QSize size;
    ReadWithQt(fileName, ReaderFormat(), true, size);
    FImage = QImage();
    FSize = size;
}

QSize TGIFGraphic::ReadScreenSize(const std::string &fileName) {
    TFileHandle h = OpenPictureFile(fileName);
    unsigned char head[10] = {};
    const bool complete = ReadFileAt(h, head, sizeof head, 0) == int64_t(sizeof head);
    if (!complete || (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0))
        throw EInvalidGraphic("Not a GIF87a or GIF89a file");
    return QSize(head[6] | head[7] << 8, head[8] | head[9] << 8);
}

void TGIFGraphic::LoadSizeFromFile(const std::string &fileName) {
    const QSize screen = ReadScreenSize(fileName);
    TBitmap::LoadSizeFromFile(fileName);  // the file must hold a frame
    // A screen side of 0 is taken from the first frame, as Qt's reader does.
    if (screen.width() > 0) FSize.setWidth(screen.width());
    if (screen.height() > 0) FSize.setHeight(screen.height());
    CheckPictureSize(FSize.width(), FSize.height());
}

void TGIFGraphic::LoadFromFile(const std::string &fileName) {
    LoadSizeFromFile(fileName);  // refuses a picture over the bound before decoding it
    TBitmap::LoadFromFile(fileName);
}
