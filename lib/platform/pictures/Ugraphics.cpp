#include "Ugraphics.h"

#include "Ucolourprofile.h"
#include "Uorientation.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

void CheckPictureSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) throw EInvalidGraphic("Picture has no pixels");
    if (width > kMaxPicturePixels / height) throw EInvalidGraphic("Picture is too large");
}

QSize FittedSize(QSize natural, QSize box) {
    if (natural.width() <= box.width() && natural.height() <= box.height()) return natural;
    return natural.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage ScaleDownTo(QImage image, QSize size) {
    if (image.isNull() || image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TGraphic::LoadFittedFromFile(const std::string &fileName, QSize box) {
    FDecodedSize = QSize();
    if (!box.isValid()) {
        LoadFromFile(fileName);
        return;
    }
    LoadReducedFromFile(fileName, box);
    FDecodedSize = QSize(Width(), Height());
    const QSize fitted = FittedSize(NaturalSize(), box);
    if (FDecodedSize != fitted) {
        QImage scaled = ScaleDownTo(ToImage(), fitted);
        if (scaled.isNull()) throw EInvalidGraphic("Not enough memory for the fitted picture");
        SetFittedPixels(std::move(scaled));
    }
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
uint32_t BE32(const unsigned char *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint32_t BE16(const unsigned char *p) { return p[0] << 8 | p[1]; }

// Reads bytes of an open file at given offsets: the first ones come from one
// read at the start, the rest from the file.
class THeaderBytes {
public:
    THeaderBytes(const TFileHandle &file, int64_t fileSize) : FFile(file), FFileSize(fileSize) {
        const int64_t n = ReadFileAt(file, FHead, int64_t(sizeof FHead), 0);
        FHeadSize = n < 0 ? 0 : size_t(n);
    }
    int64_t FileSize() const { return FFileSize; }
    // n bytes at offset; false when the file ends before them.
    bool Read(int64_t offset, unsigned char *out, size_t n) const {
        if (offset < 0 || offset > FFileSize || int64_t(n) > FFileSize - offset) return false;
        if (uint64_t(offset) + n <= FHeadSize) {
            std::memcpy(out, FHead + offset, n);
            return true;
        }
        return ReadFileAt(FFile, out, int64_t(n), offset) == int64_t(n);
    }

private:
    const TFileHandle &FFile;
    const int64_t FFileSize;
    unsigned char FHead[1024];
    size_t FHeadSize = 0;
};


// Qt's bitmap reader reports success for a file whose uncompressed pixel rows
// stop early, and leaves the missing rows as whatever memory held before; such
// a file is refused. Compressed bitmaps and anything odd are left to the reader.
void CheckBitmapLength(const THeaderBytes &bytes) {
    unsigned char h[34] = {};
    const bool full = bytes.Read(0, h, sizeof h);
    if (!full && !bytes.Read(0, h, 26)) return;
    if (h[0] != 'B' || h[1] != 'M') return;
    const uint32_t infoSize = LE32(h + 14);
    int64_t width, height, bits;
    uint32_t compression = 0;
    if (infoSize == 12) {
        width = LE16(h + 18);
        height = LE16(h + 20);
        bits = LE16(h + 24);
    } else if (infoSize >= 40 && full) {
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
    if (bytes.FileSize() < int64_t(LE32(h + 10)) + stride * height)
        throw EInvalidGraphic("Bitmap pixel data is cut short");
}

// Reads the header and, unless headerOnly, the pixels of the open file with
// Qt's reader for format; with a valid box, reduced to fit it where the reader
// can. size gets the stored size. The box holds the picture turned upright by
// orientation, the reader reads it as stored: fitted, when given, gets the
// stored size of the upright fitted size, which is what the reader scales to.
// Throws EInvalidGraphic on anything it cannot read.
QImage ReadWithQt(const TFileHandle &h, int64_t fileSize, const std::string &fileName, const char *format,
                  bool headerOnly, QSize &size, QSize box = QSize(), int orientation = 1, QSize *fitted = nullptr) {
    SetReaderAllocationLimit();
    // Qt gets the open file, not the path: the path's bytes stay as on disk.
    QFile file;
#ifdef _WIN32
    (void)h;
    file.setFileName(QString::fromLocal8Bit(fileName.c_str()));
    if (!file.open(QIODevice::ReadOnly)) throw EInvalidGraphic("Cannot open picture file");
#else
    (void)fileName;
    // The header may have been read from it before.
    if (!RewindFile(h) || !file.open(int(h.Native()), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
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
    if (bitmap) CheckBitmapLength(THeaderBytes(h, fileSize));
    if (headerOnly) return QImage();
    // Only a reader that scales as it reads saves anything: for the others
    // Qt would decode the whole picture and then scale it itself.
    const QSize scaledTo =
        box.isValid() ? TurnedSize(FittedSize(TurnedSize(size, orientation), box), orientation) : size;
    if (fitted) *fitted = scaledTo;
    if (scaledTo != size && reader.supportsOption(QImageIOHandler::ScaledSize)) reader.setScaledSize(scaledTo);

    QImage image;
    if (!reader.read(&image) || image.isNull()) throw EInvalidGraphic("Picture is not valid");
    CheckPictureSize(image.width(), image.height());
    return image;
}

}  // namespace

uint32_t Crc32(const unsigned char *p, size_t n) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void TGraphic::LoadSizeFromFile(const std::string &fileName) {
    int64_t fileSize = 0;
    const TFileHandle h = OpenPictureFile(fileName, &fileSize);
    LoadSizeFromOpenFile(h, fileSize, fileName);
}

// A plain bitmap: "BM", a known info header with one plane, a pixel depth and a
// compression that go together, a width and a height.
bool TBitmap::HeaderSize(const TFileHandle &file, int64_t fileSize, QSize &size) const {
    const THeaderBytes bytes(file, fileSize);
    unsigned char h[34] = {};
    if (!bytes.Read(0, h, 26) || h[0] != 'B' || h[1] != 'M') throw EInvalidGraphic("Not a bitmap file");
    const uint32_t infoSize = LE32(h + 14);
    int64_t width, height;
    uint32_t planes, bits, compression = 0;
    if (infoSize == 12) {
        width = LE16(h + 18);
        height = LE16(h + 20);
        planes = LE16(h + 22);
        bits = LE16(h + 24);
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
        if (!bytes.Read(0, h, sizeof h)) return false;
        width = int32_t(LE32(h + 18));
        height = int32_t(LE32(h + 22));
        planes = LE16(h + 26);
        bits = LE16(h + 28);
        compression = LE32(h + 30);
    } else {
        return false;
    }
    const bool depth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool packing = compression == 0 || (compression == 1 && bits == 8) ||
                         (compression == 2 && bits == 4) || (compression == 3 && (bits == 16 || bits == 32));
    if (planes != 1 || !depth || !packing || width <= 0 || height == 0 || height == INT32_MIN) return false;
    size = QSize(int(width), int(height < 0 ? -height : height));
    CheckPictureSize(size.width(), size.height());
    CheckBitmapLength(bytes);
    return true;
}

// The signature and an intact image header (IHDR) first, as PNG requires; a
// header whose checksum or fields look wrong is left to the reader.
bool TPNGGraphic::HeaderSize(const TFileHandle &file, int64_t fileSize, QSize &size) const {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const THeaderBytes bytes(file, fileSize);
    unsigned char h[33];
    if (!bytes.Read(0, h, sizeof h) || std::memcmp(h, signature, 8) != 0)
        throw EInvalidGraphic("Not a PNG file");
    if (BE32(h + 8) != 13 || std::memcmp(h + 12, "IHDR", 4) != 0 || Crc32(h + 12, 17) != BE32(h + 29))
        return false;
    const uint32_t width = BE32(h + 16), height = BE32(h + 20);
    const unsigned depth = h[24], colour = h[25];
    const bool lowDepth = depth == 1 || depth == 2 || depth == 4;
    const bool fits = depth == 8 || (depth == 16 && colour != 3) || (lowDepth && (colour == 0 || colour == 3));
    const bool known = colour == 0 || colour == 2 || colour == 3 || colour == 4 || colour == 6;
    if (!known || !fits || h[26] != 0 || h[27] != 0 || h[28] > 1) return false;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
    CheckPictureSize(width, height);
    size = QSize(int(width), int(height));
    return true;
}

// The chunks before the first pixel data (IDAT), each by its length and
// type, for an eXIf chunk; a file whose chunks do not add up says nothing.
int TPNGGraphic::Orientation(const TFileHandle &file, int64_t fileSize) const {
    const THeaderBytes bytes(file, fileSize);
    int64_t at = 8;
    // Real files have a few dozen chunks before their pixels.
    for (int chunks = 0; chunks < 1024; ++chunks) {
        unsigned char h[8];
        if (!bytes.Read(at, h, sizeof h)) return 1;
        const uint32_t length = BE32(h);
        if (length > 0x7FFFFFFFu) return 1;
        if (std::memcmp(h + 4, "IDAT", 4) == 0 || std::memcmp(h + 4, "IEND", 4) == 0) return 1;
        if (std::memcmp(h + 4, "eXIf", 4) == 0) {
            // The orientation sits in the first directory, near the start.
            std::vector<unsigned char> exif(std::min<size_t>(length, 64 * 1024));
            if (!bytes.Read(at + 8, exif.data(), exif.size())) return 1;
            return TiffOrientation(exif.data(), exif.size());
        }
        at += 12 + int64_t(length);
    }
    return 1;
}

namespace {

// The logical screen, then blocks up to the first frame: extensions are skipped
// by their sub-block lengths. screen gets the screen's size, whatever follows;
// true once a frame is found after a screen with no side of 0 (within the
// bound). Throws on a file that is no GIF87a or GIF89a.
bool ReadGifHeader(const THeaderBytes &bytes, QSize &screen) {
    unsigned char h[13];
    if (!bytes.Read(0, h, sizeof h) || (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0))
        throw EInvalidGraphic("Not a GIF87a or GIF89a file");
    screen = QSize(int(LE16(h + 6)), int(LE16(h + 8)));
    if (screen.isEmpty()) return false;
    int64_t at = 13;
    if (h[10] & 0x80) at += 3 << ((h[10] & 7) + 1);  // the global colour table
    // A real file has a handful of extensions before its first frame.
    for (int blocks = 0; blocks < 4096; ++blocks) {
        unsigned char b[2];
        if (!bytes.Read(at, b, 1)) return false;
        if (b[0] == 0x2C) {  // an image descriptor, all of it there
            unsigned char d[9];
            if (!bytes.Read(at + 1, d, sizeof d)) return false;
            CheckPictureSize(screen.width(), screen.height());
            return true;
        }
        if (b[0] != 0x21 || !bytes.Read(at + 1, b, 1)) return false;
        at += 2;
        for (;; ++blocks) {  // the extension's sub-blocks, up to an empty one
            if (!bytes.Read(at, b, 1) || blocks >= 4096) return false;
            at += 1 + b[0];
            if (b[0] == 0) break;
        }
    }
    return false;
}

}  // namespace

// A screen side of 0, or anything unusual on the way to the first frame, is
// left to the reader.
bool TGIFGraphic::HeaderSize(const TFileHandle &file, int64_t fileSize, QSize &size) const {
    QSize screen;
    if (!ReadGifHeader(THeaderBytes(file, fileSize), screen)) return false;
    size = screen;
    return true;
}

namespace {

// How the first directory of a classic TIFF was found.
enum class TTiffDirectory { NotTiff, Unusual, Outside, CutShort, Read };

// A classic TIFF's first directory, wherever in the file it lies: its byte
// order and its entries, 12 bytes each. BigTIFF, and a directory of no or of
// thousands of entries, are unusual.
TTiffDirectory ReadFirstTiffDirectory(const THeaderBytes &bytes, bool &little, std::vector<unsigned char> &entries) {
    unsigned char h[8];
    if (!bytes.Read(0, h, sizeof h)) return TTiffDirectory::NotTiff;
    little = h[0] == 'I' && h[1] == 'I';
    if (!little && (h[0] != 'M' || h[1] != 'M')) return TTiffDirectory::NotTiff;
    if ((little ? LE16(h + 2) : BE16(h + 2)) != 42) return TTiffDirectory::Unusual;
    const int64_t directory = little ? LE32(h + 4) : BE32(h + 4);
    unsigned char countBytes[2];
    if (directory < 8 || !bytes.Read(directory, countBytes, 2)) return TTiffDirectory::Outside;
    const uint32_t count = little ? LE16(countBytes) : BE16(countBytes);
    if (count == 0 || count > 4096) return TTiffDirectory::Unusual;
    entries.resize(size_t(count) * 12);
    if (!bytes.Read(directory + 2, entries.data(), entries.size())) return TTiffDirectory::CutShort;
    return TTiffDirectory::Read;
}

}  // namespace

// The first directory's width and length tags; anything unusual is left to
// the reader.
bool TTIFFGraphic::HeaderSize(const TFileHandle &file, int64_t fileSize, QSize &size) const {
    bool little = false;
    std::vector<unsigned char> entries;
    switch (ReadFirstTiffDirectory(THeaderBytes(file, fileSize), little, entries)) {
    case TTiffDirectory::NotTiff: throw EInvalidGraphic("Not a TIFF file");
    case TTiffDirectory::Outside: throw EInvalidGraphic("TIFF directory is outside the file");
    case TTiffDirectory::CutShort: throw EInvalidGraphic("TIFF directory is cut short");
    case TTiffDirectory::Unusual: return false;
    case TTiffDirectory::Read: break;
    }
    auto u16 = [&](const unsigned char *p) { return little ? LE16(p) : BE16(p); };
    auto u32 = [&](const unsigned char *p) { return little ? LE32(p) : BE32(p); };
    int64_t width = 0, length = 0;
    for (size_t at = 0; at < entries.size(); at += 12) {
        const unsigned char *e = entries.data() + at;
        const uint32_t tag = u16(e), type = u16(e + 2), n = u32(e + 4);
        if (tag != 256 && tag != 257) continue;
        if (n != 1 || (type != 3 && type != 4)) return false;
        const int64_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        (tag == 256 ? width : length) = value;
    }
    if (width <= 0 || length <= 0 || width > INT_MAX || length > INT_MAX) return false;
    CheckPictureSize(width, length);
    size = QSize(int(width), int(length));
    return true;
}

// The first directory's orientation tag: one SHORT, 1 to 8.
int TTIFFGraphic::Orientation(const TFileHandle &file, int64_t fileSize) const {
    bool little = false;
    std::vector<unsigned char> entries;
    if (ReadFirstTiffDirectory(THeaderBytes(file, fileSize), little, entries) != TTiffDirectory::Read) return 1;
    auto u16 = [&](const unsigned char *p) { return little ? LE16(p) : BE16(p); };
    auto u32 = [&](const unsigned char *p) { return little ? LE32(p) : BE32(p); };
    for (size_t at = 0; at < entries.size(); at += 12) {
        const unsigned char *e = entries.data() + at;
        if (u16(e) != 274) continue;
        const uint32_t value = u16(e + 8);
        return u16(e + 2) == 3 && u32(e + 4) == 1 && value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

void TBitmap::ReadPixels(const std::string &fileName, QSize box, bool exact) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    ReadPixels(file, fileSize, fileName, box, exact);
}

void TBitmap::ReadPixels(const TFileHandle &file, int64_t fileSize, const std::string &fileName, QSize box,
                         bool exact) {
    const int orientation = Orientation(file, fileSize);
    // The box holds the upright picture, the reader gives the stored one: the
    // stored size of the upright fitted size is what it reads and scales to.
    QSize size, fitted;
    QImage image = ReadWithQt(file, fileSize, fileName, ReaderFormat(), false, size, box, orientation, &fitted);
    SetDecodedSize(TurnedSize(image.size(), orientation));
    if (exact && image.size() != fitted) {
        const QColorSpace space = image.colorSpace();
        image = ScaleDownTo(std::move(image), fitted);
        if (image.isNull()) throw EInvalidGraphic("Not enough memory for the fitted picture");
        image.setColorSpace(space);
    }
    FImage = TurnedUpright(ToSRGB(std::move(image)), orientation);
    // Decoded in full, the picture's own size is the natural one (a GIF's is
    // its screen, which Qt decodes to, not what its header read gave).
    FSize = box.isValid() ? TurnedSize(size, orientation) : FImage.size();
}

void TBitmap::LoadFromFile(const std::string &fileName) { ReadPixels(fileName, QSize()); }

void TBitmap::LoadReducedFromFile(const std::string &fileName, QSize box) {
    ReadPixels(fileName, box);
}

void TBitmap::LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) {
    ReadPixels(file, fileSize, fileName, QSize());
}

void TBitmap::LoadFittedFromFile(const std::string &fileName, QSize box) { ReadPixels(fileName, box, true); }

void TBitmap::LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) {
    QSize size;
    if (!HeaderSize(file, fileSize, size)) ReadWithQt(file, fileSize, fileName, ReaderFormat(), true, size);
    FImage = QImage();
    FSize = TurnedSize(size, Orientation(file, fileSize));
}

void TGIFGraphic::LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) {
    // The header is read once: what it tells of the screen stands when the
    // frame has to be found by the reader.
    QSize screen, size;
    FImage = QImage();
    if (ReadGifHeader(THeaderBytes(file, fileSize), screen)) {
        FSize = screen;
        return;
    }
    ReadWithQt(file, fileSize, fileName, ReaderFormat(), true, size);  // the file must hold a frame
    FSize = size;
    // A screen side of 0 is taken from the first frame, as Qt's reader does.
    if (screen.width() > 0) FSize.setWidth(screen.width());
    if (screen.height() > 0) FSize.setHeight(screen.height());
    CheckPictureSize(FSize.width(), FSize.height());
}

void TGIFGraphic::LoadFromFile(const std::string &fileName) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    LoadCheckFromOpenFile(file, fileSize, fileName);
}

void TGIFGraphic::LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &fileName) {
    LoadSizeFromOpenFile(file, fileSize, fileName);  // refuses a picture over the bound before decoding it
    TBitmap::LoadCheckFromOpenFile(file, fileSize, fileName);
}
