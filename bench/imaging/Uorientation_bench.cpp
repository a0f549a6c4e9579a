// What turning a photo upright and converting its colours cost a splash.
// Orientation: a 60-megapixel JPEG fitted to 1920 x 1080, stored turned with
// EXIF orientation 6 (as a camera keeps a portrait photo), against the same
// upright picture stored as it is shown (orientation 1): both give the same
// 720 x 1080 picture from the same DCT scale, so the difference is the turn
// (goal: at most 1.05 x). The landscape original is listed too; being wider,
// its fit is larger. Colour: a fitted 1920 x 1080 picture in Display P3
// converted to sRGB.
//   build/bench/imaging/orientation_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <cstdlib>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTransform>
#include <string>

#include "BenchSupport.h"
#include "Ucolourprofile.h"
#include "Uimagefactory.h"

namespace {

constexpr int kWidth = 9487, kHeight = 6325;
const QSize kScreen(1920, 1080);

std::string Encode(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes.toStdString();
}

// The JPEG with an EXIF segment holding only the orientation, after its start.
std::string WithOrientation(const std::string &jpeg, int orientation) {
    const std::string tiff("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 26);
    std::string payload = std::string("Exif\0\0", 6) + tiff;
    payload[6 + 19] = char(orientation);
    std::string segment = "\xFF\xE1";
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xFF);
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

struct TFiles {
    QTemporaryDir dir;
    std::string landscape, turned, upright;
    TFiles() {
        const std::string base = dir.path().toStdString() + "/";
        landscape = base + "landscape.jpg";
        turned = base + "turned.jpg";
        upright = base + "upright.jpg";
        const QImage photo = PhotoLikePicture(kWidth, kHeight);
        const std::string stored = Encode(photo);
        WriteFile(landscape, stored);
        WriteFile(turned, WithOrientation(stored, 6));
        WriteFile(upright, Encode(photo.transformed(QTransform().rotate(90))));
    }
    static void WriteFile(const std::string &path, const std::string &bytes) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            std::abort();
    }
};

TFiles &Files() {
    static TFiles files;
    return files;
}

void Fitted(benchmark::State &state, const std::string &path, QSize want) {
    for (auto _ : state) {
        auto graphic = LoadFittedGraphicFromFile(path, kScreen);
        if (!graphic || graphic->ToImage().size() != want) {
            state.SkipWithError("wrong picture");
            return;
        }
        benchmark::DoNotOptimize(graphic);
    }
}

void BM_FittedStoredUpright(benchmark::State &state) { Fitted(state, Files().upright, QSize(720, 1080)); }
void BM_FittedStoredTurned(benchmark::State &state) { Fitted(state, Files().turned, QSize(720, 1080)); }
void BM_FittedLandscape(benchmark::State &state) {
    Fitted(state, Files().landscape, FittedSize(QSize(kWidth, kHeight), kScreen));
}

void BM_ProfileToSRGB(benchmark::State &state) {
    QImage fitted = PhotoLikePicture(kScreen.width(), kScreen.height());
    fitted.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    for (auto _ : state) {
        QImage converted = ToSRGB(fitted);
        benchmark::DoNotOptimize(converted);
    }
}

}  // namespace

BENCHMARK(BM_FittedStoredUpright)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FittedStoredTurned)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FittedLandscape)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfileToSRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
