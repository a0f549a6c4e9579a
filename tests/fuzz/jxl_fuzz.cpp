// The JPEG XL class on any bytes, through every load: nothing crashes, and
// the loads agree. A file the whole decode reads, every other load reads too,
// at the same natural size; the check refuses exactly what the whole decode
// refuses; a fitted load has exactly the fitted size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Ujxl.h"

namespace {

// Headers claiming more than this are read, but not decoded: a real decode of
// hundreds of megapixels only slows the search.
constexpr int64_t kMostFuzzedPixels = 4'000'000;

// One file a fuzzing process, removed after each input (libFuzzer may end
// the process without running exit handlers).
const std::string &FileName() {
    static const std::string name = "/tmp/halvorix-jxl-fuzz-" + std::to_string(getpid()) + ".jxl";
    return name;
}

struct TRemoved {
    ~TRemoved() { ::unlink(FileName().c_str()); }
};

bool Write(const uint8_t *data, size_t size) {
    FILE *f = std::fopen(FileName().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

template <class TLoad>
bool Loads(TJXLGraphic &g, TLoad load) {
    try {
        load(g);
        return true;
    } catch (const EInvalidGraphic &) {
        return false;
    }
}

void Expect(bool holds, const char *what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const TRemoved removed;
    if (!Write(data, size)) return 0;
    const std::string &name = FileName();
    TJXLGraphic header;
    const bool sized = Loads(header, [&](TJXLGraphic &g) { g.LoadSizeFromFile(name); });
    const QSize natural = header.NaturalSize();
    if (sized && int64_t(natural.width()) * natural.height() > kMostFuzzedPixels) return 0;

    TJXLGraphic whole, check, reduced, fitted;
    const QSize box(37, 23);
    const bool read = Loads(whole, [&](TJXLGraphic &g) { g.LoadFromFile(name); });
    const bool checked = Loads(check, [&](TJXLGraphic &g) { g.LoadCheckFromFile(name); });
    const bool previewed = Loads(reduced, [&](TJXLGraphic &g) { g.LoadReducedFromFile(name, box); });
    const bool fit = Loads(fitted, [&](TJXLGraphic &g) { g.LoadFittedFromFile(name, box); });
    Expect(checked == read, "the check and the whole decode disagree");
    if (!read) return 0;
    Expect(sized && natural == whole.NaturalSize(), "the header's size is not the picture's");
    Expect(whole.ToImage().size() == natural, "the whole picture has another size");
    Expect(check.NaturalSize() == natural, "the check gives another size");
    Expect(previewed && reduced.NaturalSize() == natural, "a readable file has no preview");
    const QSize decoded = reduced.ToImage().size();
    Expect(decoded.boundedTo(natural) == decoded && decoded.expandedTo(FittedSize(natural, box)) == decoded,
           "the preview is larger than the picture or smaller than its fitted size");
    Expect(fit && fitted.ToImage().size() == FittedSize(natural, box), "the fitted load has another size");
    return 0;
}
