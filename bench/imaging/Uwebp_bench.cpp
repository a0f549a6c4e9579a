// A 12-megapixel lossy WebP photo fitted into a 1920 x 1080 screen through the
// factory, next to libwebp on its own in the same run: its scaled decode to the
// same size (the same work) and its plain full decode (what a reader without
// scaling does before it scales).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "RawDecoders.h"
#include "Uimagefactory.h"
#include "WebPFiles.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
const QSize kScreen(1920, 1080);

struct TWebPFile {
    QTemporaryDir dir;
    std::string path;

    TWebPFile() : path(dir.path().toStdString() + "/photo.webp") {
        std::ofstream(path, std::ios::binary) << EncodeWebP(PhotoLikePicture(kWidth, kHeight), false, 90);
    }
};

const std::string &Photo() {
    static TWebPFile file;
    return file.path;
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
        if (!RawWebPDecode(path, FittedSize(QSize(kWidth, kHeight), kScreen), state.range(0) != 0))
            state.SkipWithError("not decoded");
}

void BM_WebPRawFull(benchmark::State &state) {
    const std::string &path = Photo();
    for (auto _ : state)
        if (!RawWebPDecode(path, QSize(kWidth, kHeight), state.range(0) != 0)) state.SkipWithError("not decoded");
}

}  // namespace

BENCHMARK(BM_WebPFittedThroughFactory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebPRawScaled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebPRawFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
