/*
 * Decodes a WebP file with libwebp straight into a QImage's own memory, so no copy between buffers
 * adds to the measured time.
 */
#include "RawDecoders.h"

#include <QImage>
#include <fstream>
#include <iterator>
#include <webp/decode.h>

#include <benchmark/benchmark.h>

bool RawWebPDecode(const std::string &path, QSize size, bool threads) {
    // The file read whole, as the program's class reads it.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int width = 0, height = 0;
    // The header is needed first: its size decides below whether libwebp must scale, and data
    // without a readable header ends here before a picture is allocated.
    if (!WebPGetInfo(data.data(), data.size(), &width, &height)) return false;
    QImage image(size, QImage::Format_RGB32);
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    if (size != QSize(width, height)) {
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width();
        config.options.scaled_height = size.height();
    }
    config.options.use_threads = threads;
    const bool ok = WebPDecode(data.data(), data.size(), &config) == VP8_STATUS_OK;
    // Frees only memory libwebp allocated itself; the external pixels stay with the image.
    WebPFreeDecBuffer(&config.output);
    // Keeps the compiler from dropping the picture as an unused result.
    benchmark::DoNotOptimize(image);
    return ok;
}
