// HEIF (HEVC) and AVIF pictures of 12 megapixels through the factory, each next
// to libheif doing the plain work on the same file in the same run: a fitted
// splash against libheif's decode of the whole picture to interleaved RGB,
// a preview from the file's thumbnail against the decode of the thumbnail
// alone, and the size from the header against libheif opening the file.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "HeifFixtures.h"
#include "RawDecoders.h"
#include "Uimagefactory.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

struct TFiles {
    QTemporaryDir dir;
    std::string heic, avif, thumbnailed;

    TFiles() {
        const QImage photo = PhotoLikePicture(kWidth, kHeight);
        auto write = [&](const char *name, THeifEncoding encoding) {
            const std::string path = dir.path().toStdString() + "/" + name;
            encoding.fast = true;
            const std::string bytes = EncodeHeif(photo, encoding);
            if (bytes.empty()) std::fprintf(stderr, "cannot write %s\n", name);
            std::ofstream(path, std::ios::binary) << bytes;
            return path;
        };
        THeifEncoding hevc, av1, thumbnail;
        av1.av1 = true;
        // As phones write them: a 320 x 240 thumbnail beside the photo.
        thumbnail.thumbnailBox = 320;
        heic = write("photo.heic", hevc);
        avif = write("photo.avif", av1);
        thumbnailed = write("thumbnailed.heic", thumbnail);
    }
};

TFiles &Files() {
    static TFiles files;
    return files;
}

const std::string &PathOf(int64_t i) {
    return i == 0 ? Files().heic : i == 1 ? Files().avif : Files().thumbnailed;
}
const char *LabelOf(int64_t i) { return i == 0 ? "heic" : i == 1 ? "avif" : "heic+thumbnail"; }

void BM_HeifFitted(benchmark::State &state) {
    const std::string &path = PathOf(state.range(0));
    state.SetLabel(LabelOf(state.range(0)));
    for (auto _ : state) {
        auto g = LoadFittedGraphicFromFile(path, QSize(1920, 1080));
        if (!g || g->Width() != 1440) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(g);
    }
}

void BM_HeifRawDecode(benchmark::State &state) {
    const std::string &path = PathOf(state.range(0));
    state.SetLabel(LabelOf(state.range(0)));
    for (auto _ : state)
        if (RawLibheif(path, false, false) != kWidth) state.SkipWithError("not decoded");
}

void BM_HeifPreview(benchmark::State &state) {
    for (auto _ : state) {
        auto g = LoadReducedGraphicFromFile(Files().thumbnailed, QSize(256, 256));
        if (!g || g->Width() != 320) state.SkipWithError("not decoded from the thumbnail");
        benchmark::DoNotOptimize(g);
    }
}

void BM_HeifRawThumbnail(benchmark::State &state) {
    for (auto _ : state)
        if (RawLibheif(Files().thumbnailed, true, false) != 320) state.SkipWithError("not decoded");
}

void BM_HeifHeader(benchmark::State &state) {
    const std::string &path = PathOf(state.range(0));
    state.SetLabel(LabelOf(state.range(0)));
    for (auto _ : state) {
        int w = 0, h = 0;
        if (!ReadGraphicSizeFromFile(path, w, h) || w != kWidth) state.SkipWithError("no size");
    }
}

void BM_HeifRawHeader(benchmark::State &state) {
    const std::string &path = PathOf(state.range(0));
    state.SetLabel(LabelOf(state.range(0)));
    for (auto _ : state)
        if (RawLibheif(path, false, true) != kWidth) state.SkipWithError("no size");
}

}  // namespace

BENCHMARK(BM_HeifFitted)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeifRawDecode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeifPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeifRawThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeifHeader)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeifRawHeader)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
