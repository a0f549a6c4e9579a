// The hive's text reader on any bytes: it never crashes, what it keeps writes
// back to a text of about the same size that reads back clean and unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Uregistryhive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const THiveParse parse = ParseHive(text);
    const std::string written = FormatHive(parse.hive);
    // Quoting at most doubles a text and hex form triples a byte.
    if (written.size() > 4 * size + 64) std::abort();
    const THiveParse again = ParseHive(written);
    if (again.lossy || FormatHive(again.hive) != written) std::abort();
    return 0;
}
