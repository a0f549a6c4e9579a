// A 12-megapixel (4000 x 3000) photo-like JPEG XL, lossy at libjxl's default
// quality and effort (distance 1, effort 7, as its own encoding tool writes),
// fitted into 1920 x 1080 through the factory, shown in a 256-pixel preview,
// and its header read; next to libjxl's own plain decode of the same file into
// 8-bit RGBA in the same run. Both decode on the calling thread, with no
// parallel runner, as the program does. Goal: the fitted load at most 1.2 x
// the plain decode.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "JxlFiles.h"
#include "RawDecoders.h"
#include "Uimagefactory.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

struct TJxlPhoto {
    QTemporaryDir dir;
    std::string path;
    std::string bytes;
    TJxlPhoto() {
        path = dir.path().toStdString() + "/photo.jxl";
        TJxlOptions lossy;
        lossy.lossless = false;
        lossy.effort = 7;
        bytes = EncodeJxl(PhotoLikePicture(kWidth, kHeight), lossy);
        if (bytes.empty()) std::fprintf(stderr, "cannot encode the JPEG XL photo\n");
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TJxlPhoto &Photo() {
    static TJxlPhoto photo;
    return photo;
}

void BM_JxlRawDecode(benchmark::State &state) {
    const std::string &path = Photo().path;
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        if (!RawJxlDecode(path, pixels) || pixels.size() != size_t(kWidth) * kHeight * 4)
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
