/*
 * Reads a whole JPEG XL file into memory and steps libjxl until the first full image lies in the
 * caller's buffer.
 */
#include "RawDecoders.h"

#include <fstream>
#include <iterator>
#include <jxl/decode.h>

bool RawJxlDecode(const std::string &path, std::vector<uint8_t> &pixels) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    JxlDecoder *dec = JxlDecoderCreate(nullptr);
    JxlDecoderSubscribeEvents(dec, JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(dec, file.data(), file.size());
    JxlDecoderCloseInput(dec);
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    bool done = false;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        // The size is known only once the decoder asks for a buffer: four bytes a pixel and no row
        // padding make 400x300 pixels 480000 bytes.
        if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t size = 0;
            JxlDecoderImageOutBufferSize(dec, &format, &size);
            pixels.resize(size);
            JxlDecoderSetImageOutBuffer(dec, &format, pixels.data(), size);
        } else {
            // Every other status, errors included, also ends the loop, but as a failure.
            done = status == JXL_DEC_FULL_IMAGE;
            break;
        }
    }
    JxlDecoderDestroy(dec);
    return done;
}
