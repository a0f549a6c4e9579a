#include <gtest/gtest.h>

#include <QColorSpace>
#include <QColorTransform>
#include <cstdlib>
#include <memory>
#include <webp/mux_types.h>

#include "ImagingFixtures.h"
#include "TestSupport.h"
#include "Uimagefactory.h"
#include "Uorientation.h"
#include "WebPFiles.h"

namespace {

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255), kWhite = qRgb(255, 255, 255);

// The pixel at x, y, not premultiplied.
QRgb At(const QImage &image, int x, int y) { return image.pixelColor(x, y).rgba(); }

// The pixels just inside the corners: top left, top right, bottom left, bottom right.
void ExpectCorners(const QImage &image, const QRgb (&corners)[4], int tolerance, const std::string &what) {
    const int w = image.width(), h = image.height();
    EXPECT_TRUE(Near(At(image, 1, 1), corners[0], tolerance)) << what << " top left";
    EXPECT_TRUE(Near(At(image, w - 2, 1), corners[1], tolerance)) << what << " top right";
    EXPECT_TRUE(Near(At(image, 1, h - 2), corners[2], tolerance)) << what << " bottom left";
    EXPECT_TRUE(Near(At(image, w - 2, h - 2), corners[3], tolerance)) << what << " bottom right";
}

// The file through every entry point of the factory.
struct TLoads {
    std::unique_ptr<TGraphic> whole, fitted, reduced, checked;
    bool sized = false;
    QSize header;
};

TLoads LoadEveryWay(const std::string &path, QSize box) {
    TLoads l;
    l.whole = LoadGraphicFromFile(path);
    l.fitted = LoadFittedGraphicFromFile(path, box);
    l.reduced = LoadReducedGraphicFromFile(path, box);
    l.checked = LoadGraphicForCheck(path);
    int w = 0, h = 0;
    l.sized = ReadGraphicSizeFromFile(path, w, h);
    l.header = QSize(w, h);
    return l;
}

// Lossy and lossless stills, opaque and with alpha, in every mode: the whole
// picture, the header's size, fitted and reduced straight to the fitted size by
// libwebp's scaling, and the check decoding into a single pixel.
TEST(WebPGraphic, StillsInEveryMode) {
    TempDir dir;
    QImage picture = QuadrantPicture(300, 200).convertToFormat(QImage::Format_ARGB32);
    QImage translucent = picture;
    for (int y = 100; y < 200; ++y)
        for (int x = 150; x < 300; ++x) translucent.setPixel(x, y, qRgba(255, 255, 255, 128));
    const struct {
        const char *name;
        bool lossless, alpha;
        int tolerance;
    } cases[] = {{"lossless", true, false, 0},
                 {"lossy", false, false, 16},
                 {"lossless-alpha", true, true, 2},
                 {"lossy-alpha", false, true, 16}};
    const QSize box(100, 100), fitted = FittedSize(QSize(300, 200), box);
    for (const auto &c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".webp");
        ASSERT_TRUE(WriteBytes(path, EncodeWebP(c.alpha ? translucent : picture, c.lossless)));
        const QRgb corners[4] = {kRed, kGreen, kBlue, c.alpha ? qRgba(255, 255, 255, 128) : kWhite};
        const TLoads l = LoadEveryWay(path, box);
        ASSERT_TRUE(l.whole && l.fitted && l.reduced && l.checked) << c.name;
        EXPECT_EQ(l.whole->ToImage().size(), QSize(300, 200)) << c.name;
        EXPECT_EQ(l.whole->ToImage().format(),
                  c.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32) << c.name;
        ExpectCorners(l.whole->ToImage(), corners, c.tolerance, c.name);
        EXPECT_TRUE(l.sized) << c.name;
        EXPECT_EQ(l.header, QSize(300, 200)) << c.name;
        EXPECT_EQ(l.fitted->ToImage().size(), fitted) << c.name;
        EXPECT_EQ(l.fitted->DecodedSize(), fitted) << c.name;  // scaled by libwebp, not after
        EXPECT_EQ(l.fitted->NaturalSize(), QSize(300, 200)) << c.name;
        ExpectCorners(l.fitted->ToImage(), corners, c.tolerance + 4, std::string(c.name) + " fitted");
        EXPECT_EQ(l.reduced->ToImage().size(), fitted) << c.name;
        EXPECT_EQ(l.reduced->NaturalSize(), QSize(300, 200)) << c.name;
        EXPECT_EQ(l.checked->NaturalSize(), QSize(300, 200)) << c.name;
        EXPECT_EQ(l.checked->ToImage().size(), QSize(1, 1)) << c.name;
    }
}

// SDL_image's sample, from another writer, in every mode.
TEST(WebPGraphic, AnotherWritersFileLoads) {
    const TLoads sample = LoadEveryWay("/usr/libexec/installed-tests/SDL2_image/sample.webp", QSize(10, 10));
    ASSERT_TRUE(sample.whole && sample.fitted && sample.checked) << "libsdl2-image-tests is missing?";
    EXPECT_EQ(sample.whole->ToImage().size(), QSize(23, 42));
    EXPECT_EQ(sample.header, QSize(23, 42));
    EXPECT_EQ(sample.fitted->ToImage().size(), FittedSize(QSize(23, 42), QSize(10, 10)));
}

// Every EXIF orientation turns the picture upright in every mode, its size from
// the header too; the chunk's TIFF structure bare or after "Exif\0\0", either
// byte order. Without the VP8X chunk's EXIF flag the chunk is not the
// picture's (libwebp's demuxer ignores it) and the picture stays as stored.
TEST(WebPGraphic, EveryOrientationComesUpright) {
    TempDir dir;
    // Upright corners of the stored red, green / blue, white quadrants.
    const QRgb upright[9][4] = {{},
                                {kRed, kGreen, kBlue, kWhite},
                                {kGreen, kRed, kWhite, kBlue},
                                {kWhite, kBlue, kGreen, kRed},
                                {kBlue, kWhite, kRed, kGreen},
                                {kRed, kBlue, kGreen, kWhite},
                                {kBlue, kRed, kWhite, kGreen},
                                {kWhite, kGreen, kBlue, kRed},
                                {kGreen, kWhite, kRed, kBlue}};
    const struct {
        int orientation;
        bool bigEndian, prefixed, flagged;
        int shown;
    } cases[] = {{1, false, false, true, 1}, {2, false, true, true, 2}, {3, true, false, true, 3},
                 {4, false, true, true, 4},  {5, false, false, true, 5}, {6, true, true, true, 6},
                 {7, false, false, true, 7}, {8, false, true, true, 8},  {6, false, true, false, 1}};
    const std::string simple = EncodeWebP(QuadrantPicture(60, 40), true);
    const QSize box(30, 30);
    for (const auto &c : cases) {
        const std::string what = "orientation " + std::to_string(c.orientation) + (c.flagged ? "" : " unflagged");
        const std::string path = dir.File("turned.webp");
        const std::string exif = (c.prefixed ? std::string("Exif\0\0", 6) : std::string()) +
                                 ExifTiffWithOrientation(c.orientation, c.bigEndian);
        ASSERT_TRUE(WriteBytes(path, WebPWithMetadata(simple, 60, 40, false, {}, exif, c.flagged)));
        const QSize natural = SwapsSides(c.shown) ? QSize(40, 60) : QSize(60, 40);
        const QSize fitted = FittedSize(natural, box);
        const TLoads l = LoadEveryWay(path, box);
        ASSERT_TRUE(l.whole && l.fitted && l.reduced && l.checked) << what;
        EXPECT_EQ(l.whole->ToImage().size(), natural) << what;
        EXPECT_EQ(l.whole->NaturalSize(), natural) << what;
        ExpectCorners(l.whole->ToImage(), upright[c.shown], 0, what);
        EXPECT_EQ(l.header, natural) << what;
        EXPECT_EQ(l.fitted->ToImage().size(), fitted) << what;
        EXPECT_EQ(l.fitted->NaturalSize(), natural) << what;
        EXPECT_EQ(l.fitted->DecodedSize(), fitted) << what;
        ExpectCorners(l.fitted->ToImage(), upright[c.shown], 8, what + " fitted");
        EXPECT_EQ(l.reduced->ToImage().size(), fitted) << what;
        ExpectCorners(l.reduced->ToImage(), upright[c.shown], 8, what + " reduced");
        EXPECT_EQ(l.checked->NaturalSize(), natural) << what;
    }
    // The EXIF chunk past the header read's first bytes (after a large chunk
    // of another kind), after an animation's frames, and inside a frame after
    // its image, where libwebp's demuxer reads on as if the frame had ended.
    const std::string exif = RiffChunk("EXIF", ExifTiffWithOrientation(6, false));
    const std::string frame = AnmfChunk(0, 0, 60, 40, WebPImageChunks(simple));
    const std::pair<const char *, std::string> farther[] = {
        {"far", WebPFile(Vp8xChunk(EXIF_FLAG, 60, 40) + WebPImageChunks(simple) +
                         RiffChunk("XTRA", std::string(20000, 'x')) + exif)},
        {"animation", WebPFile(Vp8xChunk(ANIMATION_FLAG | EXIF_FLAG, 60, 40) + AnimChunk() + frame + frame + exif)},
        {"in-frame", WebPFile(Vp8xChunk(ANIMATION_FLAG | EXIF_FLAG, 60, 40) + AnimChunk() +
                              AnmfChunk(0, 0, 60, 40, WebPImageChunks(simple) + exif))}};
    for (const auto &[name, bytes] : farther) {
        const std::string path = dir.File(std::string(name) + ".webp");
        ASSERT_TRUE(WriteBytes(path, bytes));
        const TLoads l = LoadEveryWay(path, box);
        ASSERT_TRUE(l.whole && l.fitted) << name;
        EXPECT_EQ(l.whole->ToImage().size(), QSize(40, 60)) << name;
        ExpectCorners(l.whole->ToImage(), upright[6], 0, name);
        EXPECT_EQ(l.header, QSize(40, 60)) << name;
        EXPECT_EQ(l.fitted->ToImage().size(), QSize(20, 30)) << name;
    }
}

// A picture with a Display P3 profile comes converted to sRGB, whole and
// fitted: each patch is what Qt's own transform makes of it (pure P3 green
// lies outside sRGB and comes back clipped; the softer green shows the
// conversion). A profile Qt cannot parse leaves the pixels as decoded.
TEST(WebPGraphic, IccProfileIsConvertedToSRGB) {
    TempDir dir;
    const QRgb soft = qRgb(60, 180, 90);
    QImage patches(16, 16, QImage::Format_RGB32);
    patches.fill(kGreen);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x) patches.setPixel(x, y, soft);
    const std::string simple = EncodeWebP(patches, true);
    const QColorSpace p3(QColorSpace::DisplayP3);
    const QByteArray profile = p3.iccProfile();
    ASSERT_FALSE(profile.isEmpty());
    const QColorTransform toSRGB = p3.transformationToColorSpace(QColorSpace::SRgb);
    const QRgb green = toSRGB.map(QColor(kGreen)).toRgb().rgb(), softer = toSRGB.map(QColor(soft)).toRgb().rgb();
    ASSERT_FALSE(Near(softer, soft, 6)) << "the conversion would not show";
    ASSERT_TRUE(WriteBytes(dir.File("p3.webp"), WebPWithMetadata(simple, 16, 16, false, profile.toStdString(), {})));
    ASSERT_TRUE(WriteBytes(dir.File("odd.webp"), WebPWithMetadata(simple, 16, 16, false, "no profile Qt can parse", {})));
    auto whole = LoadGraphicFromFile(dir.File("p3.webp"));
    auto fitted = LoadFittedGraphicFromFile(dir.File("p3.webp"), QSize(8, 8));
    auto odd = LoadGraphicFromFile(dir.File("odd.webp"));
    ASSERT_TRUE(whole && fitted && odd);
    EXPECT_TRUE(Near(At(whole->ToImage(), 3, 8), green, 2));
    EXPECT_TRUE(Near(At(whole->ToImage(), 12, 8), softer, 2));
    EXPECT_EQ(fitted->ToImage().size(), QSize(8, 8));
    EXPECT_TRUE(Near(At(fitted->ToImage(), 1, 4), green, 2));
    EXPECT_TRUE(Near(At(fitted->ToImage(), 6, 4), softer, 2));
    EXPECT_EQ(At(odd->ToImage(), 3, 8), kGreen);
    EXPECT_EQ(At(odd->ToImage(), 12, 8), soft);
}

// A file cut anywhere, or whose bitstream is cut with the container's sizes
// made to fit (only the decoder can tell), is refused by every decode, the
// check's single-pixel one too; a file cut short is refused from its header
// already. Files that are not WebP are refused, whatever their name.
TEST(WebPGraphic, CutAndForeignFilesAreRefused) {
    TempDir dir;
    const std::string path = dir.File("bad.webp");
    // Whether the header read still gave a size.
    auto refused = [&](const std::string &bytes, const std::string &what) {
        EXPECT_TRUE(WriteBytes(path, bytes));
        const TLoads l = LoadEveryWay(path, QSize(64, 64));
        EXPECT_FALSE(l.whole) << what;
        EXPECT_FALSE(l.fitted) << what;
        EXPECT_FALSE(l.reduced) << what;
        EXPECT_FALSE(l.checked) << what;
        return l.sized;
    };
    const QImage noise = NoisePicture(256, 192);
    for (const bool lossless : {false, true}) {
        const std::string good = EncodeWebP(noise, lossless, 80);
        const std::string kind = lossless ? "lossless" : "lossy";
        ASSERT_TRUE(WriteBytes(path, good));
        ASSERT_TRUE(LoadGraphicForCheck(path)) << kind;
        for (size_t keep : {size_t(0), size_t(1), size_t(11), size_t(12), size_t(29), size_t(30),
                            good.size() / 2, good.size() - 2, good.size() - 1})
            EXPECT_FALSE(refused(good.substr(0, keep), kind + " cut at " + std::to_string(keep))) << kind;
        std::string cut = good.substr(0, good.size() - 200);
        const auto putLE32 = [&cut](size_t at, size_t v) {
            for (int i = 0; i < 4; ++i) cut[at + i] = char((v >> (8 * i)) & 0xFF);
        };
        putLE32(4, cut.size() - 8);
        putLE32(16, cut.size() - 20);
        EXPECT_TRUE(refused(cut, kind + " bitstream cut")) << "the header is whole";
    }
    EXPECT_FALSE(refused(EncodeWithQt(QuadrantPicture(8, 8), "png"), "a PNG"));
    EXPECT_FALSE(refused("hello, this is not a picture", "text"));
    EXPECT_FALSE(refused(std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0", 20) + std::string(24, '\0'), "a WAVE"));
    EXPECT_FALSE(refused(WebPFile(RiffChunk("XXXX", "what")), "no image chunk"));
    // What follows the RIFF chunk is not the picture's.
    ASSERT_TRUE(WriteBytes(path, EncodeWebP(QuadrantPicture(8, 8), true) + "trailing bytes"));
    EXPECT_TRUE(LoadGraphicFromFile(path));
}

// Of an animation, the first frame as a viewer shows it: placed on the
// canvas, transparent around it, the canvas the picture's size; a frame that
// covers the canvas is scaled by libwebp as it decodes, one that does not
// with its canvas after.
TEST(WebPGraphic, AnAnimationShowsItsFirstFrameOnItsCanvas) {
    TempDir dir;
    auto solid = [](int w, int h, QRgb colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        return WebPImageChunks(EncodeWebP(image, true));
    };
    const std::string second = AnmfChunk(0, 0, 40, 30, solid(40, 30, kBlue));
    const std::string head = Vp8xChunk(ANIMATION_FLAG | ALPHA_FLAG, 40, 30) + AnimChunk();
    ASSERT_TRUE(WriteBytes(dir.File("inset.webp"), WebPFile(head + AnmfChunk(10, 6, 20, 16, solid(20, 16, kRed)) + second)));
    ASSERT_TRUE(WriteBytes(dir.File("cover.webp"), WebPFile(head + AnmfChunk(0, 0, 40, 30, solid(40, 30, kGreen)) + second)));
    const QSize box(20, 20), fitted(20, 15);

    const TLoads inset = LoadEveryWay(dir.File("inset.webp"), box);
    ASSERT_TRUE(inset.whole && inset.fitted && inset.reduced && inset.checked);
    const QImage frame = inset.whole->ToImage();
    EXPECT_EQ(frame.size(), QSize(40, 30));
    EXPECT_EQ(frame.pixel(15, 10), kRed);
    EXPECT_EQ(frame.pixel(10, 6), kRed);
    EXPECT_EQ(qAlpha(frame.pixel(9, 6)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(38, 28)), 0);
    EXPECT_EQ(inset.header, QSize(40, 30));
    EXPECT_EQ(inset.fitted->ToImage().size(), fitted);
    EXPECT_EQ(inset.fitted->DecodedSize(), QSize(40, 30));
    EXPECT_TRUE(Near(inset.fitted->ToImage().pixel(10, 7), kRed, 2));
    EXPECT_EQ(qAlpha(inset.fitted->ToImage().pixel(1, 1)), 0);
    EXPECT_EQ(inset.checked->NaturalSize(), QSize(40, 30));

    const TLoads cover = LoadEveryWay(dir.File("cover.webp"), box);
    ASSERT_TRUE(cover.whole && cover.fitted && cover.checked);
    EXPECT_EQ(cover.whole->ToImage().size(), QSize(40, 30));
    EXPECT_EQ(cover.whole->ToImage().pixel(20, 15), kGreen);
    EXPECT_EQ(cover.fitted->ToImage().size(), fitted);
    EXPECT_EQ(cover.fitted->DecodedSize(), fitted);
    EXPECT_TRUE(Near(cover.fitted->ToImage().pixel(10, 7), kGreen, 2));
}

}  // namespace
