/*
 * Finds the orientation in raw TIFF or EXIF bytes and turns a decoded image to match; malformed
 * data gives 1, which leaves the image as stored.
 */
#include "Uorientation.h"

#include <QTransform>
#include <cstdint>
#include <cstring>

int TiffOrientation(const unsigned char *tiff, size_t n) {
    if (!tiff || n < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I', big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!little && !big) return 1;
    // Neither reader checks bounds, so an offset must be shown to lie inside n before it is passed
    // in.
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(tiff[at] | tiff[at + 1] << 8) : uint32_t(tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(tiff[at]) | uint32_t(tiff[at + 1]) << 8 | uint32_t(tiff[at + 2]) << 16 |
                            uint32_t(tiff[at + 3]) << 24
                      : uint32_t(tiff[at]) << 24 | uint32_t(tiff[at + 1]) << 16 | uint32_t(tiff[at + 2]) << 8 |
                            uint32_t(tiff[at + 3]);
    };
    if (u16(2) != 42) return 1;
    const uint32_t directory = u32(4);
    // n is at least 8 here, so n - 2 cannot wrap, and the two count bytes fit.
    if (directory < 8 || directory > n - 2) return 1;
    const uint32_t count = u16(directory);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = size_t(directory) + 2 + size_t(i) * 12;
        // count comes from the file and may promise more entries than the data holds.
        if (entry + 12 > n) return 1;
        if (u16(entry) != 274) continue;
        // One SHORT, kept in the entry itself.
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return 1;
        // A SHORT fills the first two value bytes in either byte order: big-endian 00 06 00 00
        // gives 6, where u32 would give 393216.
        const uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

int ExifSegmentOrientation(const unsigned char *data, size_t n) {
    if (!data || n < 6 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
    // Offsets inside the TIFF structure count from its byte-order mark, not from "Exif".
    return TiffOrientation(data + 6, n - 6);
}

QImage TurnedUpright(QImage image, int orientation) {
    if (image.isNull()) return image;
    // Qt turns by quarter turns with its own row copies, no resampling.
    auto turned = [](const QImage &stored, int degrees) { return stored.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    // With stored height h, pixel (x, y) turns to (h-1-y, x), then mirrors to (y, x).
    case 5: return turned(image, 90).mirrored(true, false);
    case 6: return turned(image, 90);
    case 7: return turned(image, 270).mirrored(true, false);
    case 8: return turned(image, 270);
    default: return image;
    }
}
