/*
 * Builds WebP files in memory as byte strings, from the inside out: libwebp encodes a picture,
 * WebPImageChunks takes the image chunks out of that file, and new chunks are put around them
 * before WebPFile adds the header. RiffChunk frames each chunk made here, so sizes and padding are
 * worked out in one place. The last two functions build files whose stated size differs from the 1
 * x 1 picture they hold.
 */
#include "WebPFiles.h"

#include <algorithm>
#include <stdexcept>
#include <webp/encode.h>
#include <webp/mux_types.h>

namespace {

// Low byte first: 0x012345 in 3 bytes gives 45 23 01. Bits above the given bytes are dropped.
void AppendLE(std::string &s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
}
// The uint8_t casts keep bytes from 0x80 up from being sign-extended; the caller makes sure that
// four bytes follow at.
uint32_t LE32(const std::string &s, size_t at) {
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

}  // namespace

std::string EncodeWebP(const QImage &image, bool lossless, float quality) {
    // RGBA8888 has its bytes in R, G, B, A order on every machine, which is what the encoder
    // reads.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    uint8_t *out = nullptr;
    const size_t n = lossless
                         ? WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), &out)
                         : WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), quality, &out);
    if (n == 0) throw std::runtime_error("libwebp could not encode the picture");
    std::string bytes(reinterpret_cast<const char *>(out), n);
    WebPFree(out);
    return bytes;
}

std::string WebPImageChunks(const std::string &webp) {
    std::string chunks;
    // Starts after "RIFF", the size and "WEBP"; a chunk header of 8 bytes must fit before it is
    // read.
    for (size_t at = 12; at + 8 <= webp.size();) {
        const uint32_t size = LE32(webp, at + 4);
        // The stored size leaves out the pad byte: a payload of 5 takes 8 + 5 + 1 = 14 bytes.
        const size_t whole = 8 + size + (size & 1);
        if (webp.compare(at, 4, "VP8X") != 0) chunks += webp.substr(at, whole);
        at += whole;
    }
    return chunks;
}

std::string RiffChunk(const char *tag, const std::string &payload) {
    std::string chunk(tag, 4);
    AppendLE(chunk, uint32_t(payload.size()), 4);
    chunk += payload;
    if (payload.size() & 1) chunk += '\0';
    return chunk;
}

std::string WebPFile(const std::string &chunks) {
    std::string file = "RIFF";
    // Counts "WEBP" and the chunks but not the 8 bytes before them: 18 bytes of chunks give 22 in
    // a file of 30.
    AppendLE(file, uint32_t(4 + chunks.size()), 4);
    return file + "WEBP" + chunks;
}

std::string Vp8xChunk(uint8_t flags, int width, int height) {
    std::string payload(1, char(flags));
    payload += std::string(3, '\0');
    // Sides are stored less one in 24 bits, so 1 becomes 0; a side of 0 would wrap to the largest
    // value.
    AppendLE(payload, uint32_t(width - 1), 3);
    AppendLE(payload, uint32_t(height - 1), 3);
    return RiffChunk("VP8X", payload);
}

std::string AnmfChunk(int x, int y, int width, int height, const std::string &imageChunks) {
    std::string payload;
    // Offsets are stored halved: 10 becomes 5, and an odd 11 would also become 5.
    AppendLE(payload, uint32_t(x / 2), 3);
    AppendLE(payload, uint32_t(y / 2), 3);
    AppendLE(payload, uint32_t(width - 1), 3);
    AppendLE(payload, uint32_t(height - 1), 3);
    AppendLE(payload, 100, 3);  // duration in ms
    payload += '\0';            // blend, no disposal
    return RiffChunk("ANMF", payload + imageChunks);
}

std::string AnimChunk() {
    std::string payload;
    AppendLE(payload, 0, 4);  // background
    AppendLE(payload, 0, 2);  // loops
    return RiffChunk("ANIM", payload);
}

std::string WebPWithMetadata(const std::string &simple, int width, int height, bool alpha, const std::string &icc,
                             const std::string &exif, bool exifFlag) {
    uint8_t flags = 0;
    if (alpha) flags |= ALPHA_FLAG;
    if (!icc.empty()) flags |= ICCP_FLAG;
    // With exifFlag false the EXIF chunk is still written below, but the header does not announce
    // it.
    if (!exif.empty() && exifFlag) flags |= EXIF_FLAG;
    std::string chunks = Vp8xChunk(flags, width, height);
    if (!icc.empty()) chunks += RiffChunk("ICCP", icc);
    // The container wants the colour profile before the image data and the EXIF data after it.
    chunks += WebPImageChunks(simple);
    if (!exif.empty()) chunks += RiffChunk("EXIF", exif);
    return WebPFile(chunks);
}

std::string WebPCanvasWithSize(int width, int height) {
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::red);
    const std::string frame = AnmfChunk(0, 0, 1, 1, WebPImageChunks(EncodeWebP(one, true)));
    return WebPFile(Vp8xChunk(ANIMATION_FLAG, width, height) + AnimChunk() + frame);
}

std::string LosslessWebPWithSize(int width, int height) {
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::red);
    std::string file = EncodeWebP(one, true);
    // After the signature byte: 14 bits of width - 1, 14 of height - 1.
    width = std::min(width, 16384);
    height = std::min(height, 16384);
    // Byte 21 follows the 12-byte file header, the 8-byte chunk header and the signature. The top
    // four bits are kept from the encoder's file; 3 x 2 gives 2 | 1 << 14 = 0x4002 below them.
    const uint32_t bits = uint32_t(width - 1) | uint32_t(height - 1) << 14 | (LE32(file, 21) & 0xF0000000u);
    for (int i = 0; i < 4; ++i) file[21 + i] = char((bits >> (8 * i)) & 0xFF);
    return file;
}
