// A 12-megapixel (4000 x 3000) photo-like JPEG XL, lossy at libjxl's default
// quality and effort (distance 1, effort 7, as its own encoding tool writes),
// fitted into 1920 x 1080 through the factory, shown in a 256-pixel preview,
// and its header read; next to libjxl's own plain decode of the same file into
// 8-bit RGBA in the same run. Both decode on the calling thread, with no
// parallel runner, as the program does. Goal: the fitted load at most 1.2 x
// the plain decode.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>

#include "BenchSupport.h"
#include "Uimagefactory.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

std::string EncodeLossy(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    JxlEncoder *enc = JxlEncoderCreate(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(rgb.width());
    info.ysize = uint32_t(rgb.height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.uses_original_profile = JXL_FALSE;
    JxlEncoderSetBasicInfo(enc, &info);
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    JxlEncoderSetColorEncoding(enc, &srgb);
    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
    JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 7);
    JxlEncoderSetFrameDistance(settings, 1.0f);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
    std::string out;
    if (JxlEncoderAddImageFrame(settings, &format, rgb.constBits(), size_t(rgb.sizeInBytes())) ==
        JXL_ENC_SUCCESS) {
        JxlEncoderCloseInput(enc);
        out.resize(1 << 20);
        size_t used = 0;
        for (;;) {
            auto *next = reinterpret_cast<uint8_t *>(out.data()) + used;
            size_t avail = out.size() - used;
            const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &avail);
            used = size_t(next - reinterpret_cast<uint8_t *>(out.data()));
            if (status != JXL_ENC_NEED_MORE_OUTPUT) {
                if (status != JXL_ENC_SUCCESS) used = 0;
                break;
            }
            out.resize(out.size() * 2);
        }
        out.resize(used);
    }
    JxlEncoderDestroy(enc);
    return out;
}

struct TJxlPhoto {
    QTemporaryDir dir;
    std::string path;
    std::string bytes;
    TJxlPhoto() {
        path = dir.path().toStdString() + "/photo.jxl";
        bytes = EncodeLossy(PhotoLikePicture(kWidth, kHeight));
        if (bytes.empty()) std::fprintf(stderr, "cannot encode the JPEG XL photo\n");
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TJxlPhoto &Photo() {
    static TJxlPhoto photo;
    return photo;
}

// libjxl on its own: the file read whole, decoded into one RGBA buffer.
bool PlainDecode(const std::string &path, std::vector<uint8_t> &pixels) {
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
        if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t size = 0;
            JxlDecoderImageOutBufferSize(dec, &format, &size);
            pixels.resize(size);
            JxlDecoderSetImageOutBuffer(dec, &format, pixels.data(), size);
        } else {
            done = status == JXL_DEC_FULL_IMAGE;
            break;
        }
    }
    JxlDecoderDestroy(dec);
    return done;
}

void BM_JxlRawDecode(benchmark::State &state) {
    const std::string &path = Photo().path;
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        if (!PlainDecode(path, pixels) || pixels.size() != size_t(kWidth) * kHeight * 4)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["bytes"] = double(Photo().bytes.size());
}

void BM_JxlFitted1920x1080(benchmark::State &state) {
    const std::string &path = Photo().path;
    for (auto _ : state) {
        auto g = LoadFittedGraphicFromFile(path, QSize(1920, 1080));
        if (!g || g->ToImage().size() != QSize(1440, 1080)) state.SkipWithError("not fitted");
        benchmark::DoNotOptimize(g);
    }
}

// Its DC image, an eighth of its size, covers the preview.
void BM_JxlPreview256(benchmark::State &state) {
    const std::string &path = Photo().path;
    for (auto _ : state) {
        auto g = LoadReducedGraphicFromFile(path, QSize(256, 256));
        if (!g || g->ToImage().size() != QSize(500, 375)) state.SkipWithError("not from the DC image");
        benchmark::DoNotOptimize(g);
    }
}

void BM_JxlHeader(benchmark::State &state) {
    const std::string &path = Photo().path;
    for (auto _ : state) {
        int w = 0, h = 0;
        if (!ReadGraphicSizeFromFile(path, w, h) || w != kWidth) state.SkipWithError("no size");
        benchmark::DoNotOptimize(w);
    }
}

}  // namespace

BENCHMARK(BM_JxlRawDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JxlFitted1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JxlPreview256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JxlHeader)->Unit(benchmark::kMicrosecond);
