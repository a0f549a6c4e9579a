// Both HEIF-family classes on any bytes, through every load: none crashes or
// runs past the pixel bound, a fitted load gives exactly the fitted size, and
// the loads that succeed agree on the picture's size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Uheif.h"

namespace {

// The one file every input is written to.
const std::string &InputPath() {
    static const std::string path = [] {
        char name[] = "/tmp/heif_fuzz_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

template <class TLoad>
bool Loads(TGraphic &g, TLoad load) {
    try {
        load(g);
        return true;
    } catch (const EInvalidGraphic &) {
        return false;
    }
}

template <class TKind>
void Probe(const std::string &path) {
    const QSize box(48, 32);
    TKind header, whole, checked, reduced, fitted;
    const bool sized = Loads(header, [&](TGraphic &g) { g.LoadSizeFromFile(path); });
    const bool decoded = Loads(whole, [&](TGraphic &g) { g.LoadFromFile(path); });
    const bool intact = Loads(checked, [&](TGraphic &g) { g.LoadCheckFromFile(path); });
    Loads(reduced, [&](TGraphic &g) { g.LoadReducedFromFile(path, box); });
    if (Loads(fitted, [&](TGraphic &g) { g.LoadFittedFromFile(path, box); }) &&
        fitted.ToImage().size() != FittedSize(fitted.NaturalSize(), box))
        std::abort();
    if (decoded) {
        const QSize size = whole.ToImage().size();
        if (size != whole.NaturalSize() || int64_t(size.width()) * size.height() > kMaxPicturePixels) std::abort();
        if (!sized || header.NaturalSize() != size) std::abort();
        if (intact && checked.NaturalSize() != size) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = InputPath();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    Probe<THEIFGraphic>(path);
    Probe<TAVIFGraphic>(path);
    return 0;
}
