#include "Ujxl.h"

#include <jxl/decode.h>
#include <jxl/version.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Ucolourprofile.h"

// libjxl decodes on the calling thread, without a parallel runner of its own:
// the program decodes on a pool of workers already, several files at once, and
// a splash is decoded ahead of its time. (Four threads of libjxl's runner make
// one 12-megapixel decode about three times as fast, in threads beyond the
// pool's.)

namespace {

// From 0.9 on, the colour queries take no pixel format.
#if JPEGXL_NUMERIC_VERSION >= JPEGXL_COMPUTE_NUMERIC_VERSION(0, 9, 0)
#define HALVORIX_JXL_FORMAT_ARG
#else
#define HALVORIX_JXL_FORMAT_ARG nullptr,
#endif

// libjxl 0.11 streams pixels to a callback as fast as into a buffer, so the
// check decode needs no picture-sized buffer there; 0.7 renders a callback's
// pixels through a whole float copy of the picture, slower and twice the
// memory of a buffer.
#if JPEGXL_NUMERIC_VERSION >= JPEGXL_COMPUTE_NUMERIC_VERSION(0, 11, 0)
constexpr bool kCheckThroughCallback = true;
#else
constexpr bool kCheckThroughCallback = false;
#endif

// The file is handed to libjxl in pieces, so a decode that stops early (the
// header, the DC image) reads no more than it needs.
constexpr size_t kHeaderChunk = 1024;
constexpr size_t kPixelsChunk = 256 * 1024;
constexpr size_t kLargestChunk = 8 * 1024 * 1024;

// What libjxl may allocate through its memory manager (0.9 on; 0.7 takes only
// its own small state there): enough for the header and the colour profile
// until the size is known, then the picture's planes. Lossless planes take
// four bytes a sample, lossy ones about five bytes a pixel in all; twice that
// leaves room for an animation's canvas and reference frames, and a hostile
// frame far larger than its picture finds its allocations refused.
constexpr size_t kBaseMemory = size_t(64) << 20;
constexpr int64_t kBytesPerSample = 8;
constexpr uint32_t kMostChannelsBudgeted = 8;

struct TJxlMemory {
    size_t used = 0;
    size_t limit = kBaseMemory;
};

// Each block keeps its size in front of it, so the free can count it back.
constexpr size_t kBlockHeader = 16;

extern "C" void *JxlAlloc(void *opaque, size_t size) {
    auto *memory = static_cast<TJxlMemory *>(opaque);
    if (size > memory->limit - memory->used || size > SIZE_MAX - kBlockHeader) return nullptr;
    auto *block = static_cast<unsigned char *>(std::malloc(size + kBlockHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    memory->used += size;
    return block + kBlockHeader;
}

extern "C" void JxlFree(void *opaque, void *address) {
    if (!address) return;
    auto *block = static_cast<unsigned char *>(address) - kBlockHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    static_cast<TJxlMemory *>(opaque)->used -= size;
    std::free(block);
}

// The check decode's pixels go nowhere.
extern "C" void JxlDiscardPixels(void *, size_t, size_t, size_t, const void *) {}

struct TDecoderDeleter {
    void operator()(JxlDecoder *decoder) const { JxlDecoderDestroy(decoder); }
};

// Hands libjxl the file a piece at a time, each piece larger than the last,
// with what it has not used of the one before in front. The input is never
// closed: libjxl then asks for more of a file cut short, which is refused here
// quietly, where it would report its own error on the closed input.
class TJxlInput {
public:
    TJxlInput(const TFileHandle &file, int64_t fileSize, size_t firstChunk)
        : FFile(file), FFileSize(fileSize), FChunk(firstChunk) {}

    // More of the file for the decoder; false when all of it was given.
    bool More(JxlDecoder *decoder) {
        if (FOffset >= FFileSize) return false;
        const size_t kept = FGiven ? JxlDecoderReleaseInput(decoder) : 0;
        if (kept > 0) std::memmove(FBuffer.data(), FBuffer.data() + (FHeld - kept), kept);
        const size_t want = size_t(std::min<int64_t>(int64_t(FChunk), FFileSize - FOffset));
        FChunk = std::min(FChunk * 2, kLargestChunk);
        FBuffer.resize(kept + want);
        const int64_t n = ReadFileAt(FFile, FBuffer.data() + kept, int64_t(want), FOffset);
        if (n <= 0) throw EInvalidGraphic("Cannot read picture file");
        FOffset += n;
        FHeld = kept + size_t(n);
        if (JxlDecoderSetInput(decoder, FBuffer.data(), FHeld) != JXL_DEC_SUCCESS)
            throw EInvalidGraphic("JPEG XL decoder refused its input");
        FGiven = true;
        return true;
    }

private:
    const TFileHandle &FFile;
    const int64_t FFileSize;
    size_t FChunk;
    std::vector<uint8_t> FBuffer;
    size_t FHeld = 0;     // bytes of FBuffer given to the decoder
    int64_t FOffset = 0;  // the file's bytes read so far
    bool FGiven = false;
};

// Refuses a file that does not start as a JPEG XL codestream (0xFF 0x0A) or
// container (its "JXL " signature box), before libjxl is asked anything.
void CheckSignature(const TFileHandle &file) {
    uint8_t head[12];
    const int64_t n = ReadFileAt(file, head, int64_t(sizeof head), 0);
    const JxlSignature signature =
        n > 0 ? JxlSignatureCheck(head, size_t(n)) : JXL_SIG_NOT_ENOUGH_BYTES;
    if (signature != JXL_SIG_CODESTREAM && signature != JXL_SIG_CONTAINER)
        throw EInvalidGraphic("Not a JPEG XL file");
}

// sRGB as libjxl describes it (its own helper for this is in the encoder).
JxlColorEncoding SRGBEncoding(bool grey) {
    JxlColorEncoding e{};
    e.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    e.white_point = JXL_WHITE_POINT_D65;
    e.white_point_xy[0] = 0.3127;
    e.white_point_xy[1] = 0.3290;
    e.primaries = JXL_PRIMARIES_SRGB;
    e.primaries_red_xy[0] = 0.639998686;
    e.primaries_red_xy[1] = 0.330010138;
    e.primaries_green_xy[0] = 0.300003784;
    e.primaries_green_xy[1] = 0.600003357;
    e.primaries_blue_xy[0] = 0.150002046;
    e.primaries_blue_xy[1] = 0.059997204;
    e.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    e.rendering_intent = JXL_RENDERING_INTENT_RELATIVE;
    return e;
}

bool IsSRGB(const JxlColorEncoding &e) {
    const bool grey = e.color_space == JXL_COLOR_SPACE_GRAY;
    return (grey || (e.color_space == JXL_COLOR_SPACE_RGB && e.primaries == JXL_PRIMARIES_SRGB)) &&
           e.white_point == JXL_WHITE_POINT_D65 &&
           e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The ICC profile of the decoded pixels; empty when they are sRGB already or
// libjxl has no profile for them.
QByteArray DataProfile(const JxlDecoder *decoder) {
    JxlColorEncoding encoding;
    if (JxlDecoderGetColorAsEncodedProfile(decoder,
                                           HALVORIX_JXL_FORMAT_ARG JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        IsSRGB(encoding))
        return QByteArray();
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, HALVORIX_JXL_FORMAT_ARG JXL_COLOR_PROFILE_TARGET_DATA,
                                    &size) != JXL_DEC_SUCCESS ||
        size == 0 || size > (size_t(1) << 26))
        return QByteArray();
    QByteArray icc(qsizetype(size), Qt::Uninitialized);
    if (JxlDecoderGetColorAsICCProfile(
            decoder, HALVORIX_JXL_FORMAT_ARG JXL_COLOR_PROFILE_TARGET_DATA,
            reinterpret_cast<uint8_t *>(icc.data()), size) != JXL_DEC_SUCCESS)
        return QByteArray();
    return icc;
}

// Every step-th pixel of image, the middle one of each step x step block (the
// DC image rendered at full size holds one value a block, blended towards its
// neighbours at the block's edges).
QImage SampleBlocks(const QImage &image, int step) {
    const QSize size((image.width() + step - 1) / step, (image.height() + step - 1) / step);
    QImage small(size, image.format());
    if (small.isNull()) throw EInvalidGraphic("Not enough memory for the JPEG XL picture");
    const int bytes = image.depth() / 8;
    for (int y = 0; y < size.height(); ++y) {
        const uchar *from = image.constScanLine(std::min(y * step + step / 2, image.height() - 1));
        uchar *to = small.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            std::memcpy(to + x * bytes,
                        from + std::min(x * step + step / 2, image.width() - 1) * bytes,
                        size_t(bytes));
    }
    return small;
}

struct TJxlPicture {
    QSize natural;   // upright
    QImage image;    // null for the header and the check
    QByteArray icc;  // the pixels' profile; empty when sRGB
};

enum class TJxlWant { Header, Pixels, Check };

// One decode of the file open as file: up to its basic info, or its first
// frame (its pixels, or for a check none); with a valid box, the DC image
// when that still covers the fitted size. Throws EInvalidGraphic on anything
// it cannot read.
TJxlPicture DecodeJxl(const TFileHandle &file, int64_t fileSize, TJxlWant want,
                      QSize box = QSize()) {
    CheckSignature(file);
    TJxlMemory memory;
    const JxlMemoryManager manager{&memory, JxlAlloc, JxlFree};
    const std::unique_ptr<JxlDecoder, TDecoderDeleter> owner(JxlDecoderCreate(&manager));
    JxlDecoder *decoder = owner.get();
    if (!decoder) throw EInvalidGraphic("Not enough memory for the JPEG XL decoder");
    int events = JXL_DEC_BASIC_INFO;
    if (want != TJxlWant::Header) events |= JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;
    if (want == TJxlWant::Pixels && box.isValid()) events |= JXL_DEC_FRAME_PROGRESSION;
    if (JxlDecoderSubscribeEvents(decoder, events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(decoder, JXL_FALSE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(decoder, JXL_TRUE) != JXL_DEC_SUCCESS ||
        ((events & JXL_DEC_FRAME_PROGRESSION) &&
         JxlDecoderSetProgressiveDetail(decoder, kDC) != JXL_DEC_SUCCESS))
        throw EInvalidGraphic("JPEG XL decoder cannot be set up");

    TJxlInput input(file, fileSize, want == TJxlWant::Header ? kHeaderChunk : kPixelsChunk);
    input.More(decoder);
    TJxlPicture picture;
    JxlBasicInfo info{};
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage::Format finalFormat = QImage::Format_RGB32;
    bool dcCovers = false;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder)) {
            case JXL_DEC_NEED_MORE_INPUT:
                if (!input.More(decoder))
                    throw EInvalidGraphic("JPEG XL file ends before its picture does");
                break;
            case JXL_DEC_BASIC_INFO: {
                if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS)
                    throw EInvalidGraphic("JPEG XL header is not valid");
                // Turning the pixels itself, libjxl gives the upright size here
                // (and an orientation of 1), so sides are never swapped again.
                CheckPictureSize(info.xsize, info.ysize);
                const QSize size(int(info.xsize), int(info.ysize));
                picture.natural = size;
                if (want == TJxlWant::Header) return picture;
                const uint32_t channels = std::min(
                    info.num_color_channels + info.num_extra_channels, kMostChannelsBudgeted);
                memory.limit = kBaseMemory + size_t(int64_t(size.width()) * size.height() *
                                                    kBytesPerSample * channels);
                const bool alpha = info.alpha_bits > 0;
                if (info.num_color_channels == 1 && !alpha) {
                    // QImage pads grey rows to four bytes; libjxl pads them alike.
                    format = {1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
                    finalFormat = QImage::Format_Grayscale8;
                } else {
                    finalFormat = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
                }
                if (box.isValid()) {
                    const QSize fitted = FittedSize(size, box);
                    dcCovers = (size.width() + 7) / 8 >= fitted.width() &&
                               (size.height() + 7) / 8 >= fitted.height();
                }
                break;
            }
            case JXL_DEC_COLOR_ENCODING:
                // Lossy pictures are stored in libjxl's own colour space, which it
                // renders to sRGB as cheaply as to anything; the others come out
                // in their own colour space, converted later from its profile.
                if (!info.uses_original_profile) {
                    const JxlColorEncoding srgb = SRGBEncoding(info.num_color_channels == 1);
                    JxlDecoderSetPreferredColorProfile(decoder, &srgb);
                }
                break;
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                picture.icc = DataProfile(decoder);
                if (want == TJxlWant::Check && kCheckThroughCallback) {
                    if (JxlDecoderSetImageOutCallback(decoder, &format, JxlDiscardPixels,
                                                      nullptr) != JXL_DEC_SUCCESS)
                        throw EInvalidGraphic("JPEG XL decoder refused its output");
                    break;
                }
                const QImage::Format bufferFormat =
                    finalFormat == QImage::Format_Grayscale8 ? finalFormat
                    : finalFormat == QImage::Format_ARGB32   ? QImage::Format_RGBA8888
                                                             : QImage::Format_RGBX8888;
                picture.image = QImage(picture.natural, bufferFormat);
                size_t needed = 0;
                if (picture.image.isNull())
                    throw EInvalidGraphic("Not enough memory for the JPEG XL picture");
                if (JxlDecoderImageOutBufferSize(decoder, &format, &needed) != JXL_DEC_SUCCESS ||
                    needed > size_t(picture.image.sizeInBytes()) ||
                    JxlDecoderSetImageOutBuffer(decoder, &format, picture.image.bits(), needed) !=
                        JXL_DEC_SUCCESS)
                    throw EInvalidGraphic("JPEG XL picture does not have its header's size");
                break;
            }
            case JXL_DEC_FRAME_PROGRESSION: {
                const size_t ratio = JxlDecoderGetIntendedDownsamplingRatio(decoder);
                if (!dcCovers || ratio != 8 || JxlDecoderFlushImage(decoder) != JXL_DEC_SUCCESS)
                    break;
                picture.image = SampleBlocks(picture.image, int(ratio));
                picture.image.convertTo(finalFormat);
                return picture;
            }
            case JXL_DEC_FULL_IMAGE:
                // The first frame is the picture; an animation's others are not read.
                if (want == TJxlWant::Check) {
                    picture.image = QImage();
                } else {
                    picture.image.convertTo(finalFormat);
                }
                return picture;
            case JXL_DEC_SUCCESS:
                throw EInvalidGraphic("JPEG XL file holds no frame");
            default:
                throw EInvalidGraphic("JPEG XL picture is not valid");
        }
    }
}

}  // namespace

void TJXLGraphic::Read(const TFileHandle &file, int64_t fileSize, QSize box, bool exact,
                       bool check) {
    TJxlPicture picture =
        DecodeJxl(file, fileSize, check ? TJxlWant::Check : TJxlWant::Pixels, box);
    SetDecodedSize(picture.image.isNull() ? picture.natural : picture.image.size());
    QImage image = std::move(picture.image);
    if (exact) {
        image = ScaleDownTo(std::move(image), FittedSize(picture.natural, box));
        if (image.isNull()) throw EInvalidGraphic("Not enough memory for the fitted picture");
    }
    FImage = ToSRGB(std::move(image), picture.icc);
    FSize = picture.natural;
}

void TJXLGraphic::LoadFromFile(const std::string &fileName) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    Read(file, fileSize, QSize(), false, false);
}

void TJXLGraphic::LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize,
                                       const std::string &) {
    const TJxlPicture picture = DecodeJxl(file, fileSize, TJxlWant::Header);
    FImage = QImage();
    FSize = picture.natural;
}

void TJXLGraphic::LoadReducedFromFile(const std::string &fileName, QSize box) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    Read(file, fileSize, box, false, false);
}

void TJXLGraphic::LoadCheckFromFile(const std::string &fileName) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    Read(file, fileSize, QSize(), false, true);
}

void TJXLGraphic::LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize,
                                        const std::string &) {
    Read(file, fileSize, QSize(), false, true);
}

void TJXLGraphic::LoadFittedFromFile(const std::string &fileName, QSize box) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    Read(file, fileSize, box, box.isValid(), false);
}
