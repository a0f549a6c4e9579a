#include <gtest/gtest.h>

#include "ImagingFixtures.h"
#include "TestSupport.h"
#include "Uimagefactory.h"
#ifdef HALVORIX_HAVE_WEBP
#include "WebPFiles.h"
#endif
#ifdef HALVORIX_HAVE_JXL
#include "JxlFiles.h"
#endif
#ifdef HALVORIX_HAVE_HEIF
#include "HeifFixtures.h"
#endif

namespace {

// Every extension a class reads here.
const std::vector<const char *> kExtensions = {".bmp", ".jpg", ".png", ".gif", ".tif",
#ifdef HALVORIX_HAVE_WEBP
                                               ".webp",
#endif
#ifdef HALVORIX_HAVE_JXL
                                               ".jxl",
#endif
#ifdef HALVORIX_HAVE_HEIF
                                               ".heic", ".avif",
#endif
};

#ifdef HALVORIX_HAVE_HEIF
THeifEncoding AV1() {
    THeifEncoding encoding;
    encoding.av1 = true;
    return encoding;
}
#endif

// Every file runs through the four entry points under every extension (the
// whole picture, the header, the reduced decode for a preview, the fitted one
// for a splash): a crash or a hang fails the run, and they must agree on what
// they found.
void RunUnderEveryExtension(const std::vector<std::string> &files, TempDir &dir, int &pictures) {
    for (const std::string &file : files) {
        const std::string bytes = ReadBytes(file);
        for (const char *ext : kExtensions) {
            const std::string path = dir.File(std::string("probe") + ext);
            ASSERT_TRUE(WriteBytes(path, bytes));
            auto g = LoadGraphicFromFile(path);
            int w = -1, h = -1;
            const bool sized = ReadGraphicSizeFromFile(path, w, h);
            auto reduced = LoadReducedGraphicFromFile(path, QSize(8, 8));
            EXPECT_EQ(bool(reduced), bool(g)) << file << " as " << ext;
            // The check when a picture is added decodes at reduced size too.
            auto checked = LoadGraphicForCheck(path);
            EXPECT_EQ(bool(checked), bool(g)) << file << " as " << ext;
            auto fitted = LoadFittedGraphicFromFile(path, QSize(5, 3));
            EXPECT_EQ(bool(fitted), bool(g)) << file << " as " << ext;
            if (g && fitted) {
                EXPECT_EQ(fitted->ToImage().size(), FittedSize(g->ToImage().size(), QSize(5, 3)))
                    << file << " as " << ext;
            }
            if (!g) continue;
            if (checked) {
                EXPECT_EQ(checked->NaturalSize(), g->ToImage().size()) << file << " as " << ext;
            }
            ++pictures;
            EXPECT_TRUE(sized) << file << " as " << ext;
            EXPECT_EQ(QSize(w, h), g->ToImage().size()) << file << " as " << ext;
            if (!reduced) continue;
            EXPECT_EQ(reduced->NaturalSize(), g->ToImage().size()) << file << " as " << ext;
            const QSize decoded = reduced->ToImage().size();
            EXPECT_EQ(decoded.boundedTo(g->ToImage().size()), decoded) << file << " as " << ext;
        }
    }
}

TEST(HostileFiles, DebianFailAndRandomlyModifiedFolders) {
    const std::string images = PixbufTestImages();
    ASSERT_FALSE(images.empty()) << "gdk-pixbuf-tests is missing: run scripts/deps.sh test";
    const auto fail = FilesIn(images + "/fail");
    const auto modified = FilesIn(images + "/randomly-modified");
    const auto gifs = FilesIn(images + "/gif-test-suite");
    ASSERT_GE(fail.size(), 40u);
    ASSERT_GE(modified.size(), 20u);
    TempDir dir;
    int pictures = 0;
    RunUnderEveryExtension(fail, dir, pictures);
    RunUnderEveryExtension(modified, dir, pictures);
    RunUnderEveryExtension(gifs, dir, pictures);
    // SDL_image's samples, many of kinds no class here reads.
    RunUnderEveryExtension(FilesIn("/usr/libexec/installed-tests/SDL2_image"), dir, pictures);
    // The valid ones among them still load under their own extension.
    EXPECT_GE(pictures, 10);
}

TEST(HostileFiles, RandomlyDamagedCopiesOfOurOwnPictures) {
    TempDir dir;
    const QImage picture = QuadrantPicture(40, 30);
    std::vector<std::string> files;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    int n = 0;
    std::vector<std::string> goods;
    for (const char *format : {"bmp", "png", "tiff", "jpeg"}) goods.push_back(EncodeWithQt(picture, format));
#ifdef HALVORIX_HAVE_WEBP
    goods.push_back(EncodeWebP(picture, false));
    goods.push_back(EncodeWebP(picture, true));
    // Turned, with a profile: the chunks the header read walks.
    const std::string exif = std::string("Exif\0\0", 6) + ExifTiffWithOrientation(6, true);
    goods.push_back(WebPWithMetadata(goods.back(), 40, 30, false, "ICC", exif));
#endif
#ifdef HALVORIX_HAVE_JXL
    // One group of pixels each, so a reduced decode reads all of it too.
    TJxlOptions lossy;
    lossy.lossless = false;
    goods.push_back(EncodeJxl(picture));
    goods.push_back(EncodeJxl(picture, lossy));
#endif
#ifdef HALVORIX_HAVE_HEIF
    for (bool av1 : {false, true}) {
        THeifEncoding encoding;
        encoding.av1 = av1;
        goods.push_back(EncodeHeif(picture, encoding));
        ASSERT_FALSE(goods.back().empty());
    }
#endif
    for (const std::string &good : goods) {
        for (int copy = 0; copy < 40; ++copy) {
            std::string bad = good;
            for (int k = 0; k < 1 + copy % 8; ++k) bad[(next() >> 8) % bad.size()] = char(next() >> 16);
            if (copy % 5 == 0) bad.resize((next() >> 8) % bad.size());
            files.push_back(dir.File("damaged" + std::to_string(n++)));
            WriteBytes(files.back(), bad);
        }
    }
    int pictures = 0;
    RunUnderEveryExtension(files, dir, pictures);
    EXPECT_GT(pictures, 0);
}

// A small file whose header claims 60000 x 60000 pixels is refused before any
// pixel memory is taken, by every entry point: the peak resident size barely moves.
TEST(HostileFiles, SizeBombsTakeNoMemory) {
    if (!ResetPeakMemory()) GTEST_SKIP() << "cannot reset the peak memory counter here";
    TempDir dir;
    const std::pair<const char *, std::string> bombs[] = {
        {"bomb.png", PngWithSize(60000, 60000)}, {"bomb.bmp", BmpWithSize(60000, 60000)},
        {"bomb.jpg", JpegWithSize(60000, 60000)}, {"bomb.gif", GifWithSize(60000, 60000)},
        {"bomb.tif", GreyTiff(60000, 60000, 1 << 20)}, {"big.png", PngWithSize(20000, 20000)},
        {"frame.gif", GifFrameWithSize(60000, 60000)},  // the screen is 2 x 1, the frame is not
        {"screen.gif", GifScreenWithSize(16000, 16000)},  // the frame is 2 x 1, the screen is not
#ifdef HALVORIX_HAVE_WEBP
        {"canvas.webp", WebPCanvasWithSize(16383, 16383)},  // the frame is 1 x 1, the canvas is not
        {"bomb.webp", LosslessWebPWithSize(16383, 16383)},
#endif
#ifdef HALVORIX_HAVE_JXL
        {"bomb.jxl", JxlHeaderOnly(30000, 30000)},
        {"claims.jxl", JxlHeaderOnly(12000, 12000)},  // within the bound: refused for want of a frame
#endif
#ifdef HALVORIX_HAVE_HEIF
        {"bomb.heic", WithIspeSize(EncodeHeif(QuadrantPicture(64, 48)), 20000, 20000)},
        {"bomb.avif", WithIspeSize(EncodeHeif(QuadrantPicture(64, 48), AV1()), 20000, 20000)},
#endif
    };
    for (const auto &b : bombs) ASSERT_TRUE(!b.second.empty() && WriteBytes(dir.File(b.first), b.second)) << b.first;
    // Warm up the readers so plugin loading is not counted.
    for (const auto &b : bombs) LoadGraphicFromFile(dir.File(b.first));
    ASSERT_TRUE(ResetPeakMemory());
    const long before = PeakMemoryKb();
    for (const auto &b : bombs) {
        auto g = LoadGraphicFromFile(dir.File(b.first));
        int w = 0, h = 0;
        const bool sized = ReadGraphicSizeFromFile(dir.File(b.first), w, h);
        auto reduced = LoadReducedGraphicFromFile(dir.File(b.first), QSize(189, 127));
        EXPECT_FALSE(LoadFittedGraphicFromFile(dir.File(b.first), QSize(1920, 1080)) &&
                     std::string(b.first) != "frame.gif")
            << b.first;
        if (std::string(b.first) == "frame.gif") {
            // Qt's reader clips the frame to the screen: a small picture, not a bomb.
            EXPECT_TRUE(!g || g->ToImage().size() == QSize(2, 1));
            EXPECT_TRUE(!sized || QSize(w, h) == QSize(2, 1));
            EXPECT_TRUE(!reduced || reduced->ToImage().size() == QSize(2, 1));
            continue;
        }
        EXPECT_FALSE(g) << b.first;
        EXPECT_FALSE(reduced) << b.first;
        if (std::string(b.first) == "claims.jxl") {
            // Its header is whole and within the bound; no pixels follow it.
            EXPECT_TRUE(sized && QSize(w, h) == QSize(12000, 12000));
            continue;
        }
        EXPECT_FALSE(sized) << b.first;
    }
    const long after = PeakMemoryKb();
    EXPECT_LT(after - before, 32 * 1024) << "peak grew by " << (after - before) << " KiB";
}

}  // namespace
