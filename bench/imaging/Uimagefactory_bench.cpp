// LoadGraphicFromFile and ReadGraphicSizeFromFile on 12-megapixel pictures of
// every kind, each next to the raw library doing the same work in the same run:
// libjpeg called directly into the same RGB32 output, Qt's reader for the rest.
#include <benchmark/benchmark.h>

#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <QImageWriter>
#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>
#include <unistd.h>

#include "BenchSupport.h"
#include "Uimagefactory.h"

namespace {

// Times full decodes and header reads of one generated picture stored in five formats. Files()
// writes the pictures into a temporary directory on first use, and every benchmark finds its file
// there by a format name from kFormats, which is both the map key and the name Qt's readers and
// writers take. The GIF comes from EncodeGif, the other four from QImageWriter. Each loop compares
// the width it got with kWidth, so a failed read ends as an error instead of passing for a fast
// result.
constexpr int kWidth = 4000, kHeight = 3000;


// A plain GIF writer (Qt has none): 3-3-2 palette, LZW with clear codes.
std::string EncodeGif(const QImage &image) {
    const int w = image.width(), h = image.height();
    std::string out = "GIF89a";
    // GIF stores 16-bit numbers low byte first: 4000 (0x0FA0) goes out as A0 0F.
    auto le16 = [&out](int v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    le16(w);
    le16(h);
    out += char(0xF7);  // global table of 256 colours
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i) {
        // Entry i holds the colour that the bits of i spell out, so a pixel's index is computed
        // and never searched for. Levels are stretched to 0..255: green level 3 becomes 3 * 255 /
        // 7 = 109.
        out += char(((i >> 5) & 7) * 255 / 7);
        out += char(((i >> 2) & 7) * 255 / 7);
        out += char((i & 3) * 255 / 3);
    }
    out += char(0x2C);
    le16(0);
    le16(0);
    le16(w);
    le16(h);
    out += '\0';
    out += char(8);  // minimum code size

    std::string data;
    uint32_t bits = 0;
    int nbits = 0, codeSize = 9;
    // Packs codes lowest bit first. At most 7 bits wait between calls, so with a 12-bit code no
    // more than 19 of the 32 are in use.
    auto put = [&](int code) {
        bits |= uint32_t(code) << nbits;
        nbits += codeSize;
        while (nbits >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            nbits -= 8;
        }
    };
    // Codes 0 to 255 stand for single pixels, which leaves 258 as the first free one.
    const int clear = 256, end = 257;
    std::unordered_map<uint32_t, int> table;
    int next = 258;
    put(clear);
    int prefix = -1;
    for (int y = 0; y < h; ++y) {
        // The cast needs an image with 32 bits per pixel.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            // Red 200, green 100, blue 50 gives 6 << 5 | 3 << 2 | 0 = 204.
            const int k = (qRed(c) >> 5) << 5 | (qGreen(c) >> 5) << 2 | (qBlue(c) >> 6);
            if (prefix < 0) {
                prefix = k;
                continue;
            }
            // The pixel takes the low 8 bits and the prefix code the bits above, so no two pairs
            // share a key.
            const uint32_t key = uint32_t(prefix) << 8 | uint32_t(k);
            auto it = table.find(key);
            if (it != table.end()) {
                prefix = it->second;
                continue;
            }
            put(prefix);
            if (next < 4096) {
                table.emplace(key, next++);
                // The decoder's table runs one entry behind this one, hence > and not >=: adding
                // entry 511 keeps 9 bits, adding entry 512 makes next 513 and moves to 10.
                if (next > (1 << codeSize) && codeSize < 12) ++codeSize;
            } else {
                // The clear code must go out at the old width, before codeSize drops back to 9.
                put(clear);
                table.clear();
                next = 258;
                codeSize = 9;
            }
            prefix = k;
        }
    }
    // The string still being matched when the pixels run out. The image must have at least one
    // pixel, or prefix would still be -1.
    put(prefix);
    // The decoder adds an entry for this last code before reading the end code.
    if (next < 4096 && ++next > (1 << codeSize) && codeSize < 12) ++codeSize;
    put(end);
    if (nbits > 0) data += char(bits & 0xFF);
    // Each block carries its length in one byte, so 600 bytes are split into 255, 255 and 90; the
    // zero length after the loop ends the data.
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out += char(n);
        out.append(data, i, n);
    }
    out += '\0';
    out += char(0x3B);
    return out;
}

struct TFiles {
    QTemporaryDir dir;
    std::map<std::string, std::string> path;  // by Qt format name

    TFiles() {
        const QImage photo = PhotoLikePicture(kWidth, kHeight);
        const std::string base = dir.path().toStdString() + "/photo";
        auto save = [&](const char *format, const char *ext, int quality, int compression) {
            const std::string p = base + ext;
            QImageWriter writer(QString::fromStdString(p), format);
            // A negative quality or compression leaves the writer's default.
            if (quality >= 0) writer.setQuality(quality);
            if (compression >= 0) writer.setCompression(compression);
            if (!writer.write(photo)) std::fprintf(stderr, "cannot write %s\n", p.c_str());
            path[format] = p;
        };
        save("jpeg", ".jpg", 90, -1);
        save("png", ".png", -1, -1);
        save("tiff", ".tif", -1, 1);  // LZW
        save("bmp", ".bmp", -1, -1);
        path["gif"] = base + ".gif";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read.
        std::ofstream(path["gif"], std::ios::binary) << EncodeGif(photo);
    }
};

TFiles &Files() {
    // Built once and shared; the benchmarks call this before their timed loops, so encoding isn't
    // measured.
    static TFiles files;
    return files;
}

// "jpeg" must stay first: the raw benchmarks take index 0 as the case for libjpeg. A new format
// also needs a path in TFiles and a wider DenseRange.
const char *kFormats[] = {"jpeg", "png", "tiff", "bmp", "gif"};

void BM_LoadGraphicFromFile(benchmark::State &state) {
    const std::string &path = Files().path[kFormats[state.range(0)]];
    state.SetLabel(kFormats[state.range(0)]);
    for (auto _ : state) {
        auto g = LoadGraphicFromFile(path);
        if (!g || g->Width() != kWidth) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(g);
    }
}

void BM_RawLibrary(benchmark::State &state) {
    const char *format = kFormats[state.range(0)];
    const std::string &path = Files().path[format];
    state.SetLabel(format);
    // Zero lifts Qt's limit on the memory of one image, for the whole process.
    QImageReader::setAllocationLimit(0);
    for (auto _ : state) {
        QImage image;
        int w = 0, h = 0;
        if (state.range(0) == 0) {
            image = RawJpegDecode(path, false, w, h);
        } else {
            QImageReader reader(QString::fromStdString(path), format);
            image = reader.read();
        }
        if (image.width() != kWidth) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(image);
    }
}

void BM_ReadGraphicSizeFromFile(benchmark::State &state) {
    const std::string &path = Files().path[kFormats[state.range(0)]];
    state.SetLabel(kFormats[state.range(0)]);
    for (auto _ : state) {
        int w = 0, h = 0;
        if (!ReadGraphicSizeFromFile(path, w, h) || w != kWidth) state.SkipWithError("no size");
        benchmark::DoNotOptimize(w);
    }
}

void BM_RawLibraryHeader(benchmark::State &state) {
    const char *format = kFormats[state.range(0)];
    const std::string &path = Files().path[format];
    state.SetLabel(format);
    for (auto _ : state) {
        int w = 0, h = 0;
        if (state.range(0) == 0) {
            RawJpegDecode(path, true, w, h);
        } else {
            QImageReader reader(QString::fromStdString(path), format);
            // size() gets the dimensions without decoding the pixels; if it can't, the width is -1
            // and the check below fails.
            w = reader.size().width();
        }
        if (w != kWidth) state.SkipWithError("no size");
        benchmark::DoNotOptimize(w);
    }
}

// What loading a list of 1,000 twelve-megapixel photos costs: one header read
// per file, each file its own name (hard links to the one photo).
void BM_ThousandJpegHeaders(benchmark::State &state) {
    // Static because the library may call this function several times while it settles the
    // iteration count, and linking a name that already exists would fail.
    static std::vector<std::string> names = [] {
        std::vector<std::string> v;
        const std::string &photo = Files().path["jpeg"];
        for (int i = 0; i < 1000; ++i) {
            v.push_back(Files().dir.path().toStdString() + "/list" + std::to_string(i) + ".jpg");
            if (::link(photo.c_str(), v.back().c_str()) != 0) std::perror("link");
        }
        return v;
    }();
    for (auto _ : state) {
        int valid = 0;
        for (const std::string &name : names) {
            int w = 0, h = 0;
            valid += ReadGraphicSizeFromFile(name, w, h) && w == kWidth;
        }
        if (valid != 1000) state.SkipWithError("not every header read");
    }
}

}  // namespace

BENCHMARK(BM_ThousandJpegHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraphicFromFile)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLibrary)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGraphicSizeFromFile)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLibraryHeader)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
