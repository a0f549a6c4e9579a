// Writes heif_fuzz's seeds into the folder named: small HEIF and AVIF files
// with the parts the reader handles (a thumbnail, a turn, an ICC profile,
// alpha, 12 bits), made by libheif's encoders.
#include <QColorSpace>
#include <QImage>
#include <cstdio>
#include <fstream>
#include <string>

#include "HeifFixtures.h"

// Builds one small picture in two forms, with and without alpha, pairs them in a table with
// encoder settings, then encodes each row and writes it to the folder. The exit code is 1 when
// every encode came back empty, 2 on wrong usage.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    QImage picture(40, 30, QImage::Format_ARGB32);
    // The factors keep each channel within a byte: x reaches 39, giving 234, and y reaches 29,
    // giving 232. The left 8 columns are fully transparent.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) picture.setPixel(x, y, qRgba(x * 6, y * 8, 128, x < 8 ? 0 : 255));
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    struct {
        const char *name;
        THeifEncoding encoding;
        // A reference, so both images must outlive the table.
        const QImage &image;
    } seeds[] = {{"plain.heic", {}, opaque}, {"plain.avif", {}, opaque},
                 {"thumb.heic", {}, opaque}, {"icc.avif", {}, opaque},
                 {"alpha.heic", {}, picture}, {"alpha.avif", {}, picture},
                 {"deep.avif", {}, opaque},  {"deep.heic", {}, opaque}};
    // Settings are applied by row position, so reordering the table means renumbering these lines;
    // 1, 3, 5 and 6 are the .avif rows.
    seeds[1].encoding.av1 = seeds[3].encoding.av1 = seeds[5].encoding.av1 = seeds[6].encoding.av1 = true;
    seeds[2].encoding.thumbnailBox = 16;
    seeds[2].encoding.orientation = 6;
    seeds[3].encoding.icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    seeds[3].encoding.orientation = 2;
    seeds[6].encoding.bitDepth = 12;
    seeds[6].encoding.chroma = "444";
    seeds[7].encoding.bitDepth = 10;
    int written = 0;
    for (const auto &s : seeds) {
        const std::string bytes = EncodeHeif(s.image, s.encoding);
        // An empty result skips that seed and the others are still written.
        if (bytes.empty()) continue;
        std::ofstream(std::string(argv[1]) + "/" + s.name, std::ios::binary) << bytes;
        ++written;
    }
    std::printf("%d seeds written\n", written);
    return written > 0 ? 0 : 1;
}
