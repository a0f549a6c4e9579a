/*
 * Turns Qt pictures into JPEG XL bytes with libjxl, and packs a frameless header by hand.
 * EncodeJxl and GreyAlphaJxl settle the pixel layout and pass it to Encode, which must give libjxl
 * the basic info, then the colours, then the frames, before it closes the input and drains the
 * output. A step whose status is checked ends the work with an empty string when it fails.
 * JxlHeaderOnly uses only the bit writer, so no encoder limits the sizes it claims.
 */
#include "JxlFiles.h"

#include <jxl/encode.h>

#include <memory>
#include <vector>

namespace {

// Lets every early return in Encode free the encoder, and with it the frame settings, which libjxl
// owns through it.
struct TEncoderDeleter {
    void operator()(JxlEncoder *e) const { JxlEncoderDestroy(e); }
};

// channels counts the interleaved samples of a pixel, colours leaves alpha out: RGBA is 4 and 3,
// grey with alpha 2 and 1. They must agree with the layout of pixels.
std::string Encode(const QImage &pixels, uint32_t channels, uint32_t colours, bool alpha,
                   const TJxlOptions &o) {
    const std::unique_ptr<JxlEncoder, TEncoderDeleter> owner(JxlEncoderCreate(nullptr));
    JxlEncoder *enc = owner.get();
    if (JxlEncoderUseContainer(enc, o.container ? JXL_TRUE : JXL_FALSE) != JXL_ENC_SUCCESS)
        return {};
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(pixels.width());
    info.ysize = uint32_t(pixels.height());
    info.bits_per_sample = 8;
    info.num_color_channels = colours;
    info.alpha_bits = alpha ? 8 : 0;
    info.num_extra_channels = alpha ? 1 : 0;
    info.orientation = JxlOrientation(o.orientation);
    // Lossless needs this: otherwise libjxl converts the pixels to its own XYB colour space, which
    // does not give them back exactly.
    info.uses_original_profile = o.lossless ? JXL_TRUE : JXL_FALSE;
    if (o.frames > 1) {
        info.have_animation = JXL_TRUE;
        // Ten ticks a second, so a frame's duration of 1 below lasts 0.1 s.
        info.animation.tps_numerator = 10;
        info.animation.tps_denominator = 1;
    }
    if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS) return {};
    if (!o.icc.isEmpty()) {
        if (JxlEncoderSetICCProfile(enc, reinterpret_cast<const uint8_t *>(o.icc.constData()),
                                    size_t(o.icc.size())) != JXL_ENC_SUCCESS)
            return {};
    } else {
        JxlColorEncoding colour;
        JxlColorEncodingSetToSRGB(&colour, colours == 1 ? JXL_TRUE : JXL_FALSE);
        // Only the primaries change; the white point and transfer curve stay those of sRGB. A
        // profile in icc takes precedence over p3.
        if (o.p3) colour.primaries = JXL_PRIMARIES_P3;
        if (JxlEncoderSetColorEncoding(enc, &colour) != JXL_ENC_SUCCESS) return {};
    }
    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
    JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, o.effort);
    if (o.lossless) {
        if (JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS) return {};
    } else if (JxlEncoderSetFrameDistance(settings, o.distance) != JXL_ENC_SUCCESS) {
        return {};
    }
    // QImage pads rows to four bytes; libjxl is told the same.
    const JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
    QImage frame = pixels;
    for (int i = 0; i < o.frames; ++i) {
        if (o.frames > 1) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            header.duration = 1;
            if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS) return {};
        }
        if (JxlEncoderAddImageFrame(settings, &format, frame.constBits(),
                                    size_t(frame.sizeInBytes())) != JXL_ENC_SUCCESS)
            return {};
        // Inverted once only: three frames are the picture, its inverse and the inverse again. The
        // write detaches frame, so the caller's image keeps its pixels.
        if (i == 0 && o.frames > 1) frame.invertPixels();
    }
    // Without this libjxl would wait for more frames and never finish the file.
    JxlEncoderCloseInput(enc);
    std::string out(4096, '\0');
    size_t used = 0;
    for (;;) {
        // Worked out anew on each turn, since the resize below may move the buffer; used keeps the
        // offset.
        auto *next = reinterpret_cast<uint8_t *>(out.data()) + used;
        size_t avail = out.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &avail);
        used = size_t(next - reinterpret_cast<uint8_t *>(out.data()));
        if (status == JXL_ENC_SUCCESS) break;
        if (status != JXL_ENC_NEED_MORE_OUTPUT) return {};
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

// Writes bits least significant first, as a JPEG XL codestream packs them.
class TBitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            // A byte is added only when its first bit comes, so unused high bits of the last one
            // stay zero.
            if (FBit == 0) FBytes += '\0';
            if ((value >> i) & 1) FBytes.back() = char(uint8_t(FBytes.back()) | (1u << FBit));
            FBit = (FBit + 1) % 8;
        }
    }
    // A picture side: the U32 whose last form takes 30 bits, plus 1.
    void PutSide(uint32_t side) {
        Put(3, 2);
        // Holds sides from 1 to 2^30; a side of 1 is stored as 0.
        Put(side - 1, 30);
    }
    const std::string &Bytes() const { return FBytes; }

private:
    std::string FBytes;
    int FBit = 0;
};

}  // namespace

std::string EncodeJxl(const QImage &image, const TJxlOptions &options) {
    if (image.format() == QImage::Format_Grayscale8) return Encode(image, 1, 1, false, options);
    if (image.hasAlphaChannel())
        return Encode(image.convertToFormat(QImage::Format_RGBA8888), 4, 3, true, options);
    return Encode(image.convertToFormat(QImage::Format_RGB888), 3, 3, false, options);
}

std::string GreyAlphaJxl(int width, int height, uint8_t grey, uint8_t alpha) {
    // Two bytes a pixel, in an image of 16-bit pixels whose rows pad alike.
    QImage pixels(width, height, QImage::Format_Grayscale16);
    for (int y = 0; y < height; ++y) {
        auto *row = pixels.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[2 * x] = grey;
            row[2 * x + 1] = alpha;
        }
    }
    // The default options are lossless with one frame, so both values are kept exactly.
    return Encode(pixels, 2, 1, true, TJxlOptions());
}

std::string JxlHeaderOnly(uint32_t width, uint32_t height) {
    TBitWriter bits;
    bits.Put(0xFF, 8);
    bits.Put(0x0A, 8);
    bits.Put(0, 1);  // not a small size
    // The height comes before the width. In all 85 bits are put, which makes 11 bytes.
    bits.PutSide(height);
    bits.Put(0, 3);  // no ratio: the width follows
    bits.PutSide(width);
    bits.Put(1, 1);  // every other field of the header at its default
    return bits.Bytes();
}
