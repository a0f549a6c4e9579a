// HEIF (HEVC) and AVIF pictures through the factory, on files written by
// libheif's own encoders in the test.
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QColorTransform>
#include <cstdlib>
#include <fstream>

#include "HeifFixtures.h"
#include "ImagingFixtures.h"
#include "TestSupport.h"
#include "Ufilesystem.h"
#include "Uimagefactory.h"
#include "Uorientation.h"

namespace {

// The quadrants' centres of image match those of expected.
void ExpectSameQuadrants(const QImage &image, const QImage &expected, int tolerance, const std::string &what) {
    // Images of different sizes have no points in common to compare. The assertion leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(image.size(), expected.size()) << what;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            // The middles lie at one and three quarters of each side: for 96x64, x is 24 or 72 and
            // y is 16 or 48. That is far from the edges between colours, where lossy coding and
            // scaling mix them.
            const int x = image.width() * (1 + 2 * qx) / 4, y = image.height() * (1 + 2 * qy) / 4;
            EXPECT_TRUE(Near(image.pixel(x, y), expected.pixel(x, y), tolerance)) << what << " at " << x << "," << y;
        }
}

const char *CodecName(bool av1) { return av1 ? "AV1" : "HEVC"; }

// Gives the picture as the bytes of a file. A missing encoder fails the test instead of skipping
// it, and the result is then empty, which callers have to expect.
std::string Encoded(const QImage &picture, THeifEncoding encoding) {
    if (!HaveHeifEncoder(encoding.av1)) {
        ADD_FAILURE() << "libheif has no " << CodecName(encoding.av1)
                      << " encoder: scripts/deps.sh test installs its plugin";
        return {};
    }
    std::string file = EncodeHeif(picture, encoding);
    EXPECT_FALSE(file.empty()) << CodecName(encoding.av1);
    return file;
}

// Takes one picture per codec through each way of loading and checks the three sizes apart: the
// pixels handed out, the pixels decoded and the size of the picture itself.
TEST(HeifPictures, EveryLoadOfBothCodecs) {
    TempDir dir;
    const QImage picture = QuadrantPicture(96, 64);
    for (bool av1 : {false, true}) {
        THeifEncoding encoding;
        encoding.av1 = av1;
        const std::string bytes = Encoded(picture, encoding);
        ASSERT_FALSE(bytes.empty());
        const std::string path = dir.File(av1 ? "a.avif" : "a.heic");
        ASSERT_TRUE(WriteBytes(path, bytes));
        const std::string what = CodecName(av1);

        auto whole = LoadGraphicFromFile(path);
        ASSERT_TRUE(whole) << what;
        // An opaque picture comes out without an alpha channel.
        EXPECT_EQ(whole->ToImage().format(), QImage::Format_RGB32) << what;
        // The tolerance leaves room for the losses of the encoder.
        ExpectSameQuadrants(whole->ToImage(), picture, 12, what);
        int w = 0, h = 0;
        EXPECT_TRUE(ReadGraphicSizeFromFile(path, w, h)) << what;
        EXPECT_EQ(QSize(w, h), QSize(96, 64)) << what;
        auto checked = LoadGraphicForCheck(path);
        ASSERT_TRUE(checked) << what;
        EXPECT_EQ(checked->NaturalSize(), QSize(96, 64)) << what;

        auto fitted = LoadFittedGraphicFromFile(path, QSize(30, 30));
        ASSERT_TRUE(fitted) << what;
        // Fitted to a box of 30x30, 96x64 is limited by its width: 64 * 30 / 96 gives a height of
        // 20.
        EXPECT_EQ(fitted->ToImage().size(), QSize(30, 20)) << what;
        // The whole picture was decoded and then scaled, so the decoded size is not that of the
        // result.
        EXPECT_EQ(fitted->DecodedSize(), QSize(96, 64)) << what;
        EXPECT_EQ(fitted->NaturalSize(), QSize(96, 64)) << what;
        // Compared with a pattern drawn at 30x20, not with a scaled one, so the tolerance is
        // wider: it has to cover the scaling too.
        ExpectSameQuadrants(fitted->ToImage(), QuadrantPicture(30, 20), 24, what);
        // No thumbnail: the preview is the picture scaled to its fitted size.
        auto reduced = LoadReducedGraphicFromFile(path, QSize(30, 30));
        ASSERT_TRUE(reduced) << what;
        EXPECT_EQ(reduced->ToImage().size(), QSize(30, 20)) << what;
        EXPECT_EQ(reduced->NaturalSize(), QSize(96, 64)) << what;
    }
    // The other names of HEVC files.
    ASSERT_TRUE(WriteBytes(dir.File("b.heif"), ReadBytes(dir.File("a.heic"))));
    ASSERT_TRUE(WriteBytes(dir.File("b.HIF"), ReadBytes(dir.File("a.heic"))));
    EXPECT_TRUE(LoadGraphicFromFile(dir.File("b.heif")));
    EXPECT_TRUE(LoadGraphicFromFile(dir.File("b.HIF")));
}

// The thumbnail is written from a blue picture, the picture itself is red: the
// colour tells which was decoded.
TEST(HeifPictures, PreviewsUseAThumbnailThatCoversTheirFittedSize) {
    TempDir dir;
    QImage red(640, 480, QImage::Format_RGB32), blue(640, 480, QImage::Format_RGB32);
    red.fill(qRgb(230, 20, 20));
    blue.fill(qRgb(20, 20, 230));
    // A thumbnail serves if it is at least as large as the picture fitted to the box. The picture
    // is 640x480, so a box of 256 asks for 256x192, which a thumbnail of 256 just meets and one of
    // 128, being 128x96, does not. A box of 300 asks for 300x225, which is more than the larger
    // thumbnail has.
    const struct {
        bool av1;
        int thumbnailBox;
        QSize box;
        bool fitted;
        QSize pixels;
        bool fromThumbnail;
    } cases[] = {
        {false, 256, {200, 200}, false, {256, 192}, true},  // the thumbnail as it is
        {false, 256, {256, 256}, false, {256, 192}, true},
        {false, 256, {200, 200}, true, {200, 150}, true},   // scaled to the fitted size
        {true, 256, {200, 200}, false, {256, 192}, true},
        {false, 256, {300, 300}, false, {300, 225}, false},  // a box over 256: the picture
        {false, 128, {256, 256}, false, {256, 192}, false},  // too small a thumbnail
        {false, 256, {1000, 1000}, false, {640, 480}, false},  // the whole picture fits
    };
    for (const auto &c : cases) {
        THeifEncoding encoding;
        encoding.av1 = c.av1;
        encoding.thumbnailBox = c.thumbnailBox;
        encoding.thumbnail = blue;
        const std::string path = dir.File(c.av1 ? "t.avif" : "t.heic");
        ASSERT_TRUE(WriteBytes(path, Encoded(red, encoding)));
        const std::string what = std::string(CodecName(c.av1)) + " thumbnail " + std::to_string(c.thumbnailBox) +
                                 " in " + std::to_string(c.box.width()) + (c.fitted ? " fitted" : " reduced");
        // A reduced load may hand out more pixels than the box asks for, 256x192 for a box of 200,
        // while a fitted load scales the same thumbnail down to exactly 200x150.
        auto g = c.fitted ? LoadFittedGraphicFromFile(path, c.box) : LoadReducedGraphicFromFile(path, c.box);
        ASSERT_TRUE(g) << what;
        // The size of the picture itself is reported even when only its thumbnail was decoded.
        EXPECT_EQ(g->NaturalSize(), QSize(640, 480)) << what;
        EXPECT_EQ(g->ToImage().size(), c.pixels) << what;
        // The thumbnail keeps the 4:3 shape of the picture within its box, so 256 gives 256x192.
        EXPECT_EQ(g->DecodedSize(), c.fromThumbnail ? QSize(c.thumbnailBox, c.thumbnailBox * 3 / 4) : QSize(640, 480))
            << what;
        const QImage image = g->ToImage();
        // Both pictures are of one colour, so a single pixel is enough to tell them apart.
        EXPECT_TRUE(Near(image.pixel(image.width() / 2, image.height() / 2),
                         c.fromThumbnail ? qRgb(20, 20, 230) : qRgb(230, 20, 20), 12))
            << what;
    }
}

TEST(HeifPictures, RotationAndMirroringAreApplied) {
    TempDir dir;
    const QImage picture = QuadrantPicture(64, 32);
    // As EXIF numbers, 2 mirrors the picture, 3 turns it by half and 6 and 8 by a quarter. The
    // last two swap the sides, so 64x32 becomes 32x64, which a square picture would not show.
    for (int orientation : {2, 3, 6, 8}) {
        for (bool av1 : {false, true}) {
            THeifEncoding encoding;
            encoding.av1 = av1;
            encoding.orientation = orientation;
            const std::string path = dir.File(av1 ? "o.avif" : "o.heic");
            ASSERT_TRUE(WriteBytes(path, Encoded(picture, encoding)));
            const std::string what = std::string(CodecName(av1)) + " orientation " + std::to_string(orientation);
            const QImage upright = TurnedUpright(picture, orientation);
            auto g = LoadGraphicFromFile(path);
            ASSERT_TRUE(g) << what;
            EXPECT_EQ(g->NaturalSize(), upright.size()) << what;
            ExpectSameQuadrants(g->ToImage(), upright, 12, what);
            int w = 0, h = 0;
            EXPECT_TRUE(ReadGraphicSizeFromFile(path, w, h)) << what;
            // The size from the header has to allow for the turn as well, or a list would show
            // other sides than the loaded picture has.
            EXPECT_EQ(QSize(w, h), upright.size()) << what;
            auto fitted = LoadFittedGraphicFromFile(path, QSize(16, 16));
            ASSERT_TRUE(fitted) << what;
            // The box is applied to the upright picture: after a quarter turn 32x64 fits as 8x16,
            // not as 16x8.
            EXPECT_EQ(fitted->ToImage().size(), FittedSize(upright.size(), QSize(16, 16))) << what;
        }
    }
}

// A flat patch of a Display P3 green, stored with the P3 profile (or its code
// points): shown, it is that colour in sRGB, as Qt's own transform gives it.
TEST(HeifPictures, ColourSpacesAreConvertedToSRGB) {
    TempDir dir;
    const QRgb stored = qRgb(60, 200, 60);
    const QColorSpace p3(QColorSpace::DisplayP3);
    // The wanted colour is computed by Qt and not written down, so the test does not depend on
    // constants of its own.
    const QRgb expected = p3.transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(stored);
    // Unconverted pixels would be far off.
    ASSERT_FALSE(Near(expected, stored, 8));
    QImage patch(64, 64, QImage::Format_RGB32);
    patch.fill(stored);
    const struct {
        bool av1;
        bool icc;
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const auto &c : cases) {
        THeifEncoding encoding;
        encoding.av1 = c.av1;
        // High quality keeps the coding loss small, so that the narrow tolerance below measures
        // the conversion.
        encoding.quality = 95;
        if (c.icc)
            encoding.icc = p3.iccProfile();
        else
            encoding.nclxPrimaries = 12;  // SMPTE EG 432-1: P3 with a D65 white
        const std::string path = dir.File(c.av1 ? "c.avif" : "c.heic");
        ASSERT_TRUE(WriteBytes(path, Encoded(patch, encoding)));
        const std::string what = std::string(CodecName(c.av1)) + (c.icc ? " ICC" : " nclx");
        // A default QSize is not valid and stands for the load at full size. The fitted load is
        // checked too because it also scales, and the colour has to come out the same.
        for (QSize box : {QSize(), QSize(20, 20)}) {
            auto g = box.isValid() ? LoadFittedGraphicFromFile(path, box) : LoadGraphicFromFile(path);
            ASSERT_TRUE(g) << what;
            const QImage image = g->ToImage();
            // The pixels are sRGB already. With a colour space still attached, whoever honours it
            // could convert them a second time.
            EXPECT_FALSE(image.colorSpace().isValid()) << what;
            EXPECT_TRUE(Near(image.pixel(image.width() / 2, image.height() / 2), expected, 3)) << what;
        }
    }
}

TEST(HeifPictures, AlphaIsKept) {
    TempDir dir;
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The left half stays fully transparent and the right half becomes opaque red.
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x) picture.setPixel(x, y, qRgba(230, 20, 20, 255));
    for (bool av1 : {false, true}) {
        THeifEncoding encoding;
        encoding.av1 = av1;
        const std::string path = dir.File(av1 ? "a.avif" : "a.heic");
        ASSERT_TRUE(WriteBytes(path, Encoded(picture, encoding)));
        const std::string what = CodecName(av1);
        auto g = LoadGraphicFromFile(path);
        ASSERT_TRUE(g) << what;
        const QImage image = g->ToImage();
        EXPECT_EQ(image.format(), QImage::Format_ARGB32) << what;
        // Points well inside each half. Alpha is coded with losses too, so 8 steps are allowed at
        // either end: up to 8 for transparent, down to 247 for opaque.
        EXPECT_LE(qAlpha(image.pixel(8, 24)), 8) << what;
        EXPECT_GE(qAlpha(image.pixel(56, 24)), 247) << what;
        EXPECT_TRUE(Near(image.pixel(56, 24), qRgb(230, 20, 20), 12)) << what;
        auto fitted = LoadFittedGraphicFromFile(path, QSize(32, 32));
        ASSERT_TRUE(fitted) << what;
        const QImage small = fitted->ToImage();
        // Half the size, so the points used below, x 4 and 28, are the same places as 8 and 56
        // above.
        ASSERT_EQ(small.size(), QSize(32, 24)) << what;
        EXPECT_TRUE(small.hasAlphaChannel()) << what;
        EXPECT_LE(qAlpha(small.pixel(4, 12)), 8) << what;
        // Only the alpha channel of the scaled image is checked, not its exact format, so it is
        // brought to plain ARGB32 before its colour is read.
        EXPECT_TRUE(Near(small.convertToFormat(QImage::Format_ARGB32).pixel(28, 12), qRgb(230, 20, 20), 12))
            << what;
    }
}

TEST(HeifPictures, HighBitDepthsDecodeToEightBits) {
    TempDir dir;
    const QImage picture = QuadrantPicture(64, 48);
    const struct {
        bool av1;
        int bits;
    // Debian 12's libheif and aom abort writing AV1 at 10 bits, and write 12
    // bits only at 4:4:4.
    } cases[] = {{false, 10}, {true, 12}};
    // One depth above 8 bits for each codec; the loaded image must still be the ordinary 8-bit
    // format.
    for (const auto &c : cases) {
        THeifEncoding encoding;
        encoding.av1 = c.av1;
        encoding.bitDepth = c.bits;
        if (c.av1) encoding.chroma = "444";
        const std::string path = dir.File(c.av1 ? "d.avif" : "d.heic");
        ASSERT_TRUE(WriteBytes(path, Encoded(picture, encoding)));
        const std::string what = std::string(CodecName(c.av1)) + " " + std::to_string(c.bits) + " bits";
        auto g = LoadGraphicFromFile(path);
        ASSERT_TRUE(g) << what;
        EXPECT_EQ(g->ToImage().format(), QImage::Format_RGB32) << what;
        ExpectSameQuadrants(g->ToImage(), picture, 12, what);
        EXPECT_TRUE(LoadGraphicForCheck(path)) << what;
    }
}

// Every load refuses them, quietly.
TEST(HeifPictures, DamagedAndMislabelledFilesAreRefused) {
    TempDir dir;
    const QImage picture = QuadrantPicture(64, 48);
    THeifEncoding hevc, av1;
    av1.av1 = true;
    const std::string heic = Encoded(picture, hevc), avif = Encoded(picture, av1);
    // An empty file is refused as well, so without these two checks the cut and mislabelled cases
    // could pass without testing anything.
    ASSERT_FALSE(heic.empty());
    ASSERT_FALSE(avif.empty());
    // Three kinds of damage: files cut short, where one missing byte is enough; sound files whose
    // extension names the other codec or another format; and a file with nothing in it. The
    // content has to match the extension, since the same HEVC and AV1 bytes load under their own
    // names.
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"half.heic", heic.substr(0, heic.size() / 2)},
        {"lastbyte.heic", heic.substr(0, heic.size() - 1)},
        {"lastbyte.avif", avif.substr(0, avif.size() - 1)},
        {"meta.avif", avif.substr(0, 200)},
        {"hevc.avif", heic},
        {"av1.heic", avif},
        {"av1.heif", avif},
        {"png.heic", EncodeWithQt(picture, "png")},
        {"empty.avif", std::string()},
    };
    for (const auto &c : cases) {
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        int w = 0, h = 0;
        EXPECT_FALSE(LoadGraphicFromFile(path)) << c.name;
        EXPECT_FALSE(LoadGraphicForCheck(path)) << c.name;
        EXPECT_FALSE(LoadReducedGraphicFromFile(path, QSize(16, 16))) << c.name;
        EXPECT_FALSE(LoadFittedGraphicFromFile(path, QSize(16, 16))) << c.name;
        // A cut anywhere leaves item locations pointing past the end.
        EXPECT_FALSE(ReadGraphicSizeFromFile(path, w, h)) << c.name;
    }
}

// Bytes this process has read from files so far; -1 when it cannot be told.
long long BytesRead() {
    // The file holds pairs of a name with a colon and a number. The rchar count covers bytes given
    // to read calls even when they come from the cache, so a file written just before still
    // counts. Where the file cannot be opened, the loop ends at once and the result is -1.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// A list of many photos reads each one's header: the boxes that describe the
// items, never the coded pixels.
TEST(HeifPictures, TheHeaderReadsNoPixelData) {
    TempDir dir;
    THeifEncoding encoding;
    // Noise at full quality hardly compresses, which makes the coded pixels by far the largest
    // part of the file.
    encoding.quality = 100;
    const std::string bytes = Encoded(NoisePicture(1024, 768), encoding);
    // With more than 400,000 bytes in the file, the limit of 100,000 below cannot be kept by a
    // reader that goes through all of it.
    ASSERT_GT(bytes.size(), 400'000u);
    const std::string path = dir.File("noise.heic");
    ASSERT_TRUE(WriteBytes(path, bytes));
    const long long before = BytesRead();
    if (before < 0) GTEST_SKIP() << "no /proc/self/io here";
    int w = 0, h = 0;
    ASSERT_TRUE(ReadGraphicSizeFromFile(path, w, h));
    EXPECT_EQ(QSize(w, h), QSize(1024, 768));
    // The difference also includes what BytesRead itself reads, which is tiny beside the limit.
    EXPECT_LT(BytesRead() - before, 100'000);
}

TEST(HeifPictures, SDLImageSampleAvif) {
    const std::string sample = "/usr/libexec/installed-tests/SDL2_image/sample.avif";
    // A missing sample fails the test and does not skip it, so a machine that is not fully set up
    // is noticed.
    ASSERT_TRUE(FileExists(sample)) << "libsdl2-image-tests is missing: run scripts/deps.sh test";
    auto g = LoadGraphicFromFile(sample);
    ASSERT_TRUE(g);
    int w = 0, h = 0;
    EXPECT_TRUE(ReadGraphicSizeFromFile(sample, w, h));
    // No size is written down for this file: the header, the full load and the check only have to
    // agree with one another.
    EXPECT_EQ(QSize(w, h), g->ToImage().size());
    auto checked = LoadGraphicForCheck(sample);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->NaturalSize(), g->ToImage().size());
}

}  // namespace
