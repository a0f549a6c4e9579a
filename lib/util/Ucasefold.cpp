/*
 * Applies the header's byte rule to whole strings, whose length never changes, and compares two
 * strings without building folded copies.
 */
#include "Ucasefold.h"

#include <algorithm>

std::string UpperCase(std::string text) {
    for (char &c : text) c = char(UpperCaseByte(static_cast<unsigned char>(c)));
    return text;
}

std::string LowerCase(std::string text) {
    for (char &c : text) c = char(LowerCaseByte(static_cast<unsigned char>(c)));
    return text;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Folding upwards places "_" (0x5F) after "B" (0x42), so "a_" sorts after "ab";
        // lower-casing would reverse them.
        const unsigned char ca = UpperCaseByte(static_cast<unsigned char>(a[i]));
        const unsigned char cb = UpperCaseByte(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
