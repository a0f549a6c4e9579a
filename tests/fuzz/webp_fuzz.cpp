// The WebP class on any bytes, through every load: none crashes, and they
// agree. A picture that decodes has the size its header read gives (upright,
// so the header's walk to the EXIF chunk finds what libwebp's demuxer finds),
// the fitted decode gives exactly its fitted size, and the check accepts
// exactly what the decodes accept.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <QtGlobal>
#include <unistd.h>

#include "Uwebp.h"

namespace {

// Past this the header alone is read: a canvas of 150 megapixels is within
// the bound but adds nothing but time to a run.
constexpr int64_t kMaxDecodedPixels = 1 << 22;

// One file for the whole run, rewritten for each input.
const std::string &FuzzFile() {
    static const std::string path = [] {
        char name[] = "/tmp/webp_fuzz_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { unlink(FuzzFile().c_str()); });
        return std::string(name);
    }();
    return path;
}

template <class TLoad>
bool Loads(TWebPGraphic &graphic, TLoad load) {
    try {
        load(graphic);
        return true;
    } catch (const EInvalidGraphic &) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Qt's warnings about the profiles it cannot parse would fill the log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = FuzzFile();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();

    TWebPGraphic header, fitted, checked, whole;
    const bool sized = Loads(header, [&](TGraphic &g) { g.LoadSizeFromFile(path); });
    if (sized && int64_t(header.Width()) * header.Height() > kMaxDecodedPixels) return 0;
    const QSize box(37, 23);
    const bool fits = Loads(fitted, [&](TGraphic &g) { g.LoadFittedFromFile(path, box); });
    const bool intact = Loads(checked, [&](TGraphic &g) { g.LoadCheckFromFile(path); });
    const bool decodes = Loads(whole, [&](TGraphic &g) { g.LoadFromFile(path); });
    if (fits != decodes || intact != decodes) std::abort();
    if (!decodes) return 0;
    const QSize natural = whole.NaturalSize();
    if (!sized || header.NaturalSize() != natural || whole.ToImage().size() != natural) std::abort();
    if (fitted.NaturalSize() != natural || fitted.ToImage().size() != FittedSize(natural, box)) std::abort();
    if (checked.NaturalSize() != natural) std::abort();
    return 0;
}
