#include "Uwebp.h"

#include <QSysInfo>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

#include "Ucolourprofile.h"
#include "Uorientation.h"

namespace {

// The first bytes hold the RIFF header, the VP8X chunk or the image's own
// header, all WebPGetFeatures needs. Chunk headers further on are read
// through a window this size, so small chunks one after another take one read.
constexpr size_t kHeadBytes = 4096;
constexpr size_t kWindowBytes = kHeadBytes;
// The Orientation tag sits in the first directory, near the EXIF data's start;
// both the header read and the decode look at no more than this of it.
constexpr size_t kExifBytes = 64 * 1024;
// No real file has this many chunks (an animation has about two per frame);
// past it the header read stops looking for EXIF.
constexpr int kMaxChunks = 1 << 20;

uint32_t LE32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
bool IsTag(const unsigned char *p, const char *tag) { return std::memcmp(p, tag, 4) == 0; }
int64_t Padded(uint32_t size) { return int64_t(size) + (size & 1); }

// The orientation an EXIF chunk's payload gives: a TIFF structure, which some
// writers put after JPEG's "Exif\0\0".
int ExifOrientation(const unsigned char *p, size_t n) {
    n = std::min(n, kExifBytes);
    if (n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0) return ExifSegmentOrientation(p, n);
    return TiffOrientation(p, n);
}

// Bytes of an open file at given offsets, through a window that moves on as
// they are asked for.
class TFileBytes {
public:
    TFileBytes(const TFileHandle &file, int64_t fileSize) : FFile(file), FFileSize(fileSize), FWindow(kWindowBytes) {}
    // n bytes at offset; false when the file ends before them.
    bool Read(int64_t offset, unsigned char *out, size_t n) {
        if (offset < 0 || offset > FFileSize || int64_t(n) > FFileSize - offset) return false;
        if (n == 0) return true;
        if (n > FWindow.size()) return ReadFileAt(FFile, out, int64_t(n), offset) == int64_t(n);
        if (FStart < 0 || offset < FStart || offset + int64_t(n) > FStart + int64_t(FFilled)) {
            const int64_t got = ReadFileAt(FFile, FWindow.data(), int64_t(FWindow.size()), offset);
            if (got < int64_t(n)) return false;
            FStart = offset;
            FFilled = size_t(got);
        }
        std::memcpy(out, FWindow.data() + (offset - FStart), n);
        return true;
    }

private:
    const TFileHandle &FFile;
    const int64_t FFileSize;
    std::vector<unsigned char> FWindow;
    int64_t FStart = -1;
    size_t FFilled = 0;
};

// What the first bytes of a WebP file tell.
struct TWebPHeader {
    QSize stored;        // the canvas, as stored
    int64_t riffEnd = 0;  // where the data ends: what follows is not the picture's
    bool exif = false;    // the VP8X chunk says an EXIF chunk follows
    int64_t chunks = 0;   // where the chunks after the VP8X chunk start
};

// The RIFF header and the picture's size; refuses a file that is no WebP, is
// cut short or holds a picture over the bound.
TWebPHeader ReadHeader(TFileBytes &bytes, int64_t fileSize) {
    unsigned char head[kHeadBytes];
    const size_t n = size_t(std::min<int64_t>(fileSize, int64_t(kHeadBytes)));
    if (n < 12 || !bytes.Read(0, head, n) || !IsTag(head, "RIFF") || !IsTag(head + 8, "WEBP"))
        throw EInvalidGraphic("Not a WebP file");
    TWebPHeader header;
    header.riffEnd = int64_t(LE32(head + 4)) + 8;
    if (header.riffEnd > fileSize) throw EInvalidGraphic("WebP file is cut short");
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(head, std::min<size_t>(n, size_t(header.riffEnd)), &features) != VP8_STATUS_OK)
        throw EInvalidGraphic("WebP header is not valid");
    CheckPictureSize(features.width, features.height);
    header.stored = QSize(features.width, features.height);
    if (n >= 30 && IsTag(head + 12, "VP8X")) {
        header.exif = (head[20] & EXIF_FLAG) != 0;
        header.chunks = 20 + Padded(LE32(head + 16));
    }
    return header;
}

// The orientation from the first EXIF chunk, found as libwebp's demuxer finds
// it: chunk by chunk, where a frame's own image chunks come first in it and
// whatever follows them inside the frame counts as the file's next chunks.
int ChunkOrientation(TFileBytes &bytes, const TWebPHeader &header) {
    int64_t at = header.chunks;
    unsigned char h[8];
    for (int chunks = 0; chunks < kMaxChunks && at + 8 <= header.riffEnd; ++chunks) {
        if (!bytes.Read(at, h, 8)) return 1;
        const uint32_t size = LE32(h + 4);
        if (IsTag(h, "ANMF")) {
            if (size < 16) return 1;
            at += 8 + 16;
            bool alpha = false, image = false;
            for (; chunks < kMaxChunks && at + 8 <= header.riffEnd; ++chunks) {
                if (!bytes.Read(at, h, 8)) return 1;
                if (IsTag(h, "ALPH") && !alpha)
                    alpha = true;
                else if ((IsTag(h, "VP8 ") || IsTag(h, "VP8L")) && !image)
                    image = true;
                else
                    break;
                at += 8 + Padded(LE32(h + 4));
            }
            continue;
        }
        if (IsTag(h, "EXIF")) {
            const int64_t left = std::max<int64_t>(0, header.riffEnd - at - 8);
            std::vector<unsigned char> exif(size_t(std::min<int64_t>({int64_t(size), int64_t(kExifBytes), left})));
            if (!bytes.Read(at + 8, exif.data(), exif.size())) return 1;
            return ExifOrientation(exif.data(), exif.size());
        }
        at += 8 + Padded(size);
    }
    return 1;
}

struct TDemuxDeleter {
    void operator()(WebPDemuxer *d) const { WebPDemuxDelete(d); }
};

// The payload of the first chunk named tag that the demuxer kept; empty when
// there is none.
WebPData ChunkPayload(const WebPDemuxer *demux, const char *tag) {
    WebPChunkIterator chunk;
    WebPData payload{nullptr, 0};
    if (WebPDemuxGetChunk(demux, tag, 1, &chunk)) payload = chunk.chunk;
    WebPDemuxReleaseChunkIterator(&chunk);
    return payload;
}

// Decodes one frame's bitstream into area of image, scaled to the area's size
// when scaled. Premultiplied alpha when the image has it, else opaque.
void DecodeInto(const WebPData &bitstream, QImage &image, QRect area, bool scaled) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw EInvalidGraphic("libwebp is not the version built against");
    const bool alpha = image.format() == QImage::Format_ARGB32_Premultiplied;
    // Qt's 32-bit pixels are 0xAARRGGBB words.
    const bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    config.output.colorspace = alpha ? (little ? MODE_bgrA : MODE_Argb) : (little ? MODE_BGRA : MODE_ARGB);
    config.output.is_external_memory = 1;
    const size_t bytesPerLine = size_t(image.bytesPerLine());
    config.output.u.RGBA.rgba = image.bits() + size_t(area.y()) * bytesPerLine + size_t(area.x()) * 4;
    config.output.u.RGBA.stride = int(bytesPerLine);
    // libwebp refuses to write beyond this, whatever the bitstream says.
    config.output.u.RGBA.size = bytesPerLine * size_t(area.height() - 1) + size_t(area.width()) * 4;
    if (scaled) {
        config.options.use_scaling = 1;
        config.options.scaled_width = area.width();
        config.options.scaled_height = area.height();
    }
    config.options.use_threads = 1;
    const VP8StatusCode status = WebPDecode(bitstream.bytes, bitstream.size, &config);
    const bool fits = config.output.width == area.width() && config.output.height == area.height();
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) throw EInvalidGraphic("WebP picture is not valid");
    if (!fits) throw EInvalidGraphic("WebP frame is not the size its container gives");
}

QImage NewImage(QSize size, QImage::Format format) {
    QImage image(size, format);
    if (image.isNull()) throw EInvalidGraphic("Not enough memory for the WebP picture");
    return image;
}

// The first frame as stored, at target size, on a canvas of canvas size;
// decoded tells the size it was decoded at. A frame that covers the canvas is
// decoded straight to the target size; one that does not is placed on a
// transparent canvas (on which blending changes nothing) and that scaled.
// Only to tell the data is intact (checkOnly), any frame is decoded alone
// straight to the target size.
QImage DecodeFirstFrame(const WebPIterator &frame, QSize canvas, QSize target, bool checkOnly, QSize &decoded) {
    const QRect rect(frame.x_offset, frame.y_offset, frame.width, frame.height);
    const bool whole = rect == QRect(QPoint(0, 0), canvas);
    const QImage::Format format =
        frame.has_alpha || !whole ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (whole || checkOnly) {
        QImage image = NewImage(target, format);
        DecodeInto(frame.fragment, image, image.rect(), target != rect.size());
        decoded = target;
        return image;
    }
    QImage image = NewImage(canvas, format);
    image.fill(Qt::transparent);
    if (!QRect(QPoint(0, 0), canvas).contains(rect)) throw EInvalidGraphic("WebP frame is outside its canvas");
    DecodeInto(frame.fragment, image, rect, false);
    decoded = canvas;
    QImage scaled = ScaleDownTo(std::move(image), target);
    if (scaled.isNull()) throw EInvalidGraphic("Not enough memory for the fitted picture");
    return scaled;
}

}  // namespace

void TWebPGraphic::ReadPixels(const TFileHandle &file, int64_t fileSize, QSize box, bool checkOnly) {
    TFileBytes bytes(file, fileSize);
    // Refuses a picture over the bound before its data is read.
    const TWebPHeader header = ReadHeader(bytes, fileSize);
    const size_t size = size_t(header.riffEnd);
    const std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (!data) throw EInvalidGraphic("Not enough memory for the WebP file");
    if (ReadFileAt(file, data.get(), int64_t(size), 0) != int64_t(size)) throw EInvalidGraphic("WebP file is cut short");
    const WebPData whole{data.get(), size};
    // Refuses a file whose chunks do not add up to a whole picture.
    const std::unique_ptr<WebPDemuxer, TDemuxDeleter> demux(WebPDemux(&whole));
    if (!demux) throw EInvalidGraphic("WebP file is damaged or cut short");
    const QSize canvas(int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH)),
                       int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT)));
    if (canvas != header.stored) throw EInvalidGraphic("WebP canvas is not the size its header gives");

    const WebPData exif = ChunkPayload(demux.get(), "EXIF");
    const int orientation = exif.size > 0 ? ExifOrientation(exif.bytes, exif.size) : 1;
    const WebPData iccp = ChunkPayload(demux.get(), "ICCP");
    const QByteArray icc(reinterpret_cast<const char *>(iccp.bytes), qsizetype(iccp.size));

    const QSize natural = TurnedSize(canvas, orientation);
    const QSize fitted = box.isValid() ? FittedSize(natural, box) : natural;
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) {
        WebPDemuxReleaseIterator(&frame);
        throw EInvalidGraphic("WebP file has no frame");
    }
    QSize decoded;
    QImage image;
    try {
        image = DecodeFirstFrame(frame, canvas, TurnedSize(fitted, orientation), checkOnly, decoded);
    } catch (...) {
        WebPDemuxReleaseIterator(&frame);
        throw;
    }
    WebPDemuxReleaseIterator(&frame);
    FImage = ToSRGB(TurnedUpright(std::move(image), orientation), icc);
    if (FImage.isNull()) throw EInvalidGraphic("Not enough memory for the WebP picture");
    FSize = natural;
    SetDecodedSize(TurnedSize(decoded, orientation));
}

void TWebPGraphic::LoadFromFile(const std::string &fileName) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    ReadPixels(file, fileSize, QSize(), false);
}

void TWebPGraphic::LoadFittedFromFile(const std::string &fileName, QSize box) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    ReadPixels(file, fileSize, box, false);
}

void TWebPGraphic::LoadCheckFromFile(const std::string &fileName) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    LoadCheckFromOpenFile(file, fileSize, fileName);
}

void TWebPGraphic::LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &) {
    ReadPixels(file, fileSize, QSize(1, 1), true);
}

void TWebPGraphic::LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &) {
    TFileBytes bytes(file, fileSize);
    const TWebPHeader header = ReadHeader(bytes, fileSize);
    const int orientation = header.exif ? ChunkOrientation(bytes, header) : 1;
    FImage = QImage();
    FSize = TurnedSize(header.stored, orientation);
}
