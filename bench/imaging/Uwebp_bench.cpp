// A 12-megapixel lossy WebP photo fitted into a 1920 x 1080 screen through the
// factory, next to libwebp on its own in the same run: its scaled decode to the
// same size (the same work) and its plain full decode (what a reader without
// scaling does before it scales).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <webp/decode.h>
#include <webp/encode.h>

#include "BenchSupport.h"
#include "Uimagefactory.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
const QSize kScreen(1920, 1080);

struct TWebPFile {
    QTemporaryDir dir;
    std::string path;

    TWebPFile() : path(dir.path().toStdString() + "/photo.webp") {
        const QImage photo = PhotoLikePicture(kWidth, kHeight);
        uint8_t *out = nullptr;
        // Qt's RGB32 words are B, G, R, A in memory on a little-endian machine.
        const size_t n = WebPEncodeBGRA(photo.constBits(), kWidth, kHeight, int(photo.bytesPerLine()), 90, &out);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(out), std::streamsize(n));
        WebPFree(out);
    }
};

const std::string &Photo() {
    static TWebPFile file;
    return file.path;
}

// The file's bytes, read as the factory's class reads them: the file in full.
std::vector<uint8_t> ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// libwebp straight into a picture of size: scaled when that is not the photo's.
bool RawDecode(const std::vector<uint8_t> &data, QSize size, bool threads) {
    QImage image(size, QImage::Format_RGB32);
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    if (size != QSize(kWidth, kHeight)) {
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width();
        config.options.scaled_height = size.height();
    }
    config.options.use_threads = threads;
    const bool ok = WebPDecode(data.data(), data.size(), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    benchmark::DoNotOptimize(image);
    return ok;
}

void BM_WebPFittedThroughFactory(benchmark::State &state) {
    const std::string &path = Photo();
    for (auto _ : state) {
        auto g = LoadFittedGraphicFromFile(path, kScreen);
        if (!g || g->ToImage().size() != FittedSize(QSize(kWidth, kHeight), kScreen)) state.SkipWithError("not fitted");
        benchmark::DoNotOptimize(g);
    }
}

// Arg: whether libwebp decodes on a second thread, as the factory's class has it.
void BM_WebPRawScaled(benchmark::State &state) {
    const std::string &path = Photo();
    for (auto _ : state)
        if (!RawDecode(ReadAll(path), FittedSize(QSize(kWidth, kHeight), kScreen), state.range(0) != 0))
            state.SkipWithError("not decoded");
}

void BM_WebPRawFull(benchmark::State &state) {
    const std::string &path = Photo();
    for (auto _ : state)
        if (!RawDecode(ReadAll(path), QSize(kWidth, kHeight), state.range(0) != 0)) state.SkipWithError("not decoded");
}

}  // namespace

BENCHMARK(BM_WebPFittedThroughFactory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebPRawScaled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebPRawFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
