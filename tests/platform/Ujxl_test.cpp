#include "Ujxl.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QColorTransform>
#include <QImageReader>
#include <cstdlib>
#include <string>

#include "ImagingFixtures.h"
#include "JxlFiles.h"
#include "TestSupport.h"
#include "Uimagefactory.h"

namespace {

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
           kWhite = qRgb(255, 255, 255);

// The colours near the picture's four corners: top-left, top-right,
// bottom-left, bottom-right.
void ExpectCorners(const QImage &image, const QRgb (&corners)[4], int tolerance,
                   const std::string &what) {
    const int w = image.width(), h = image.height(), m = std::max(1, std::min(w, h) / 10);
    EXPECT_TRUE(Near(image.pixel(m, m), corners[0], tolerance)) << what << " top-left";
    EXPECT_TRUE(Near(image.pixel(w - 1 - m, m), corners[1], tolerance)) << what << " top-right";
    EXPECT_TRUE(Near(image.pixel(m, h - 1 - m), corners[2], tolerance)) << what << " bottom-left";
    EXPECT_TRUE(Near(image.pixel(w - 1 - m, h - 1 - m), corners[3], tolerance))
        << what << " bottom-right";
}
const QRgb kQuadrants[4] = {kRed, kGreen, kBlue, kWhite};

std::string Put(TempDir &dir, const std::string &name, const std::string &bytes) {
    const std::string path = dir.File(name);
    EXPECT_FALSE(bytes.empty()) << name << ": the encoder wrote nothing";
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
}

// Every entry point on one file: the header, the whole picture, the check,
// a fitted and a reduced decode agree on its natural size.
void ExpectSizeEverywhere(const std::string &path, QSize natural, QSize box,
                          const std::string &what) {
    int w = 0, h = 0;
    EXPECT_TRUE(ReadGraphicSizeFromFile(path, w, h)) << what;
    EXPECT_EQ(QSize(w, h), natural) << what;
    auto whole = LoadGraphicFromFile(path);
    ASSERT_TRUE(whole) << what;
    EXPECT_EQ(whole->ToImage().size(), natural) << what;
    auto checked = LoadGraphicForCheck(path);
    ASSERT_TRUE(checked) << what;
    EXPECT_EQ(checked->NaturalSize(), natural) << what;
    auto fitted = LoadFittedGraphicFromFile(path, box);
    ASSERT_TRUE(fitted) << what;
    EXPECT_EQ(fitted->ToImage().size(), FittedSize(natural, box)) << what;
    EXPECT_EQ(fitted->NaturalSize(), natural) << what;
    auto reduced = LoadReducedGraphicFromFile(path, box);
    ASSERT_TRUE(reduced) << what;
    EXPECT_EQ(reduced->NaturalSize(), natural) << what;
}

// Bare codestreams and containers alike, lossless ones pixel for pixel, through
// every entry point; colour pictures come as RGB32, with alpha as ARGB32 (as
// Qt's PNG reader gives them), grey ones as Grayscale8.
TEST(JXLGraphic, EveryLoadOfCodestreamsAndContainers) {
    TempDir dir;
    const QImage picture = QuadrantPicture(40, 30);
    for (const bool container : {false, true}) {
        TJxlOptions options;
        options.container = container;
        const std::string bytes = EncodeJxl(picture, options);
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(bytes.compare(0, 2, "\xFF\x0A") == 0, !container)
            << "a bare codestream starts 0xFF 0x0A";
        const std::string name = container ? "boxed.jxl" : "bare.jxl";
        const std::string path = Put(dir, name, bytes);
        ExpectSizeEverywhere(path, QSize(40, 30), QSize(20, 20), name);
        auto whole = LoadGraphicFromFile(path);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->ToImage().format(), QImage::Format_RGB32) << name;
        EXPECT_EQ(whole->ToImage().convertToFormat(QImage::Format_RGB32),
                  picture.convertToFormat(QImage::Format_RGB32))
            << name << ": lossless pixels";
        auto fitted = LoadFittedGraphicFromFile(path, QSize(20, 20));
        ASSERT_TRUE(fitted);
        ExpectCorners(fitted->ToImage(), kQuadrants, 0, name + " fitted");
        TJXLGraphic check;
        check.LoadCheckFromFile(path);
        EXPECT_TRUE(check.ToImage().isNull()) << "the check keeps no pixels";
        EXPECT_EQ(check.NaturalSize(), QSize(40, 30));
    }

    QImage alpha(16, 8, QImage::Format_ARGB32);
    alpha.fill(qRgba(10, 200, 30, 128));
    auto g = LoadGraphicFromFile(Put(dir, "alpha.jxl", EncodeJxl(alpha)));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ToImage().format(), QImage::Format_ARGB32);
    EXPECT_EQ(g->ToImage().pixel(3, 3), qRgba(10, 200, 30, 128));
    // The same picture as Qt's PNG reader gives it.
    auto png = LoadGraphicFromFile(Put(dir, "alpha.png", EncodeWithQt(alpha, "png")));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->ToImage().format(), g->ToImage().format());

    QImage grey(17, 9, QImage::Format_Grayscale8);
    grey.fill(77);
    g = LoadGraphicFromFile(Put(dir, "grey.jxl", EncodeJxl(grey)));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ToImage().format(), QImage::Format_Grayscale8);
    EXPECT_EQ(g->ToImage(), grey);
    g = LoadGraphicFromFile(Put(dir, "greyalpha.jxl", GreyAlphaJxl(5, 3, 77, 200)));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ToImage().format(), QImage::Format_ARGB32);
    EXPECT_EQ(g->ToImage().pixel(2, 1), qRgba(77, 77, 77, 200));
}

// Stored with each of the eight orientations, the picture comes out upright:
// its sides swapped for 5 to 8 by every entry point, and its corners where
// the orientation puts them, decoded whole, fitted, and from the DC image.
TEST(JXLGraphic, OrientationTurnsThePictureUpright) {
    TempDir dir;
    // The stored quadrants red, green / blue, white seen upright.
    const struct {
        int orientation;
        QRgb corners[4];
    } cases[] = {
        {1, {kRed, kGreen, kBlue, kWhite}}, {2, {kGreen, kRed, kWhite, kBlue}},
        {3, {kWhite, kBlue, kGreen, kRed}}, {4, {kBlue, kWhite, kRed, kGreen}},
        {5, {kRed, kBlue, kGreen, kWhite}}, {6, {kBlue, kRed, kWhite, kGreen}},
        {7, {kWhite, kGreen, kBlue, kRed}}, {8, {kGreen, kWhite, kRed, kBlue}},
    };
    for (const auto &c : cases) {
        const std::string what = "orientation " + std::to_string(c.orientation);
        const QSize upright = c.orientation >= 5 ? QSize(30, 40) : QSize(40, 30);
        TJxlOptions options;
        options.orientation = c.orientation;
        const std::string path = Put(dir, "o" + std::to_string(c.orientation) + ".jxl",
                                     EncodeJxl(QuadrantPicture(40, 30), options));
        ExpectSizeEverywhere(path, upright, QSize(15, 15), what);
        auto whole = LoadGraphicFromFile(path);
        ASSERT_TRUE(whole) << what;
        ExpectCorners(whole->ToImage(), c.corners, 0, what);
        auto fitted = LoadFittedGraphicFromFile(path, QSize(15, 15));
        ASSERT_TRUE(fitted) << what;
        ExpectCorners(fitted->ToImage(), c.corners, 0, what + " fitted");

        // Lossy, large enough for its DC image to cover the preview.
        options.lossless = false;
        const std::string lossy = Put(dir, "l" + std::to_string(c.orientation) + ".jxl",
                                      EncodeJxl(QuadrantPicture(320, 240), options));
        auto reduced = LoadReducedGraphicFromFile(lossy, QSize(30, 30));
        ASSERT_TRUE(reduced) << what;
        EXPECT_EQ(reduced->ToImage().size(), upright) << what << ": an eighth of the upright size";
        ExpectCorners(reduced->ToImage(), c.corners, 24, what + " from the DC image");
    }
}

// A preview decode stops at the 1/8 DC image where that still covers the
// fitted size, and reads the whole picture where it does not; a fitted decode
// scales whichever it got to exactly the fitted size.
TEST(JXLGraphic, ReducedDecodesTakeTheDCImageWhenItCovers) {
    TempDir dir;
    TJxlOptions lossy;
    lossy.lossless = false;
    const std::string path = Put(dir, "photo.jxl", EncodeJxl(QuadrantPicture(643, 481), lossy));
    const struct {
        QSize box, decoded;
    } cases[] = {
        {{80, 80}, {81, 61}},    // fitted 80 x 60: an eighth, rounded up, covers it
        {{81, 61}, {81, 61}},    // fitted 81 x 61 is the DC image's size itself
        {{82, 82}, {643, 481}},  // fitted 82 x 61: an eighth is too narrow
        {{1000, 1000}, {643, 481}},
    };
    for (const auto &c : cases) {
        auto reduced = LoadReducedGraphicFromFile(path, c.box);
        ASSERT_TRUE(reduced) << c.box.width();
        EXPECT_EQ(reduced->ToImage().size(), c.decoded) << c.box.width();
        EXPECT_EQ(reduced->NaturalSize(), QSize(643, 481));
        ExpectCorners(reduced->ToImage(), kQuadrants, 24,
                      "reduced into " + std::to_string(c.box.width()));
        auto fitted = LoadFittedGraphicFromFile(path, c.box);
        ASSERT_TRUE(fitted) << c.box.width();
        EXPECT_EQ(fitted->ToImage().size(), FittedSize(QSize(643, 481), c.box)) << c.box.width();
        EXPECT_EQ(fitted->DecodedSize(), c.decoded) << c.box.width();
        ExpectCorners(fitted->ToImage(), kQuadrants, 24,
                      "fitted into " + std::to_string(c.box.width()));
    }
}

// Pictures in Display P3 come out in sRGB as Qt's own conversion gives them:
// lossless ones (their pixels in P3, converted from the profile) within 2
// levels, lossy ones (rendered to sRGB by libjxl) within what the encoding
// loses. The profile is an ICC profile or libjxl's own description of P3.
TEST(JXLGraphic, ColoursComeOutInSRGB) {
    TempDir dir;
    const QColorSpace p3(QColorSpace::DisplayP3);
    const QColorTransform toSRGB = p3.transformationToColorSpace(QColorSpace(QColorSpace::SRgb));
    const QRgb patches[] = {qRgb(90, 200, 80), qRgb(200, 120, 60)};
    const struct {
        const char *name;
        bool lossless, icc;
        int tolerance;
    } cases[] = {{"icc.jxl", true, true, 2},
                 {"described.jxl", true, false, 2},
                 {"lossy-icc.jxl", false, true, 4},
                 {"lossy-described.jxl", false, false, 4}};
    for (const auto &c : cases) {
        QImage picture(64, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) picture.setPixel(x, y, patches[x / 32]);
        TJxlOptions options;
        options.lossless = c.lossless;
        if (c.icc)
            options.icc = p3.iccProfile();
        else
            options.p3 = true;
        const std::string path = Put(dir, c.name, EncodeJxl(picture, options));
        auto whole = LoadGraphicFromFile(path);
        auto fitted = LoadFittedGraphicFromFile(path, QSize(32, 32));
        ASSERT_TRUE(whole && fitted) << c.name;
        for (int i = 0; i < 2; ++i) {
            const QRgb wanted = toSRGB.map(patches[i]);
            EXPECT_TRUE(Near(whole->ToImage().pixel(16 + 32 * i, 16), wanted, c.tolerance))
                << c.name << " patch " << i;
            EXPECT_TRUE(Near(fitted->ToImage().pixel(8 + 16 * i, 8), wanted, c.tolerance))
                << c.name << " patch " << i;
        }
        EXPECT_FALSE(whole->ToImage().colorSpace().isValid()) << c.name;
    }
}

// An animation shows its first frame.
TEST(JXLGraphic, AnimationGivesItsFirstFrame) {
    TempDir dir;
    TJxlOptions options;
    options.frames = 3;
    const std::string path = Put(dir, "anim.jxl", EncodeJxl(QuadrantPicture(40, 30), options));
    auto g = LoadGraphicFromFile(path);
    ASSERT_TRUE(g);
    ExpectCorners(g->ToImage(), kQuadrants, 0, "first frame");
    ExpectSizeEverywhere(path, QSize(40, 30), QSize(10, 10), "animation");
}

// Refused by every entry point with EInvalidGraphic, and quietly (libjxl
// writes nothing to stderr): files cut short (the header as long as it is
// whole), headers claiming too many pixels, files whose bytes are no JPEG XL.
TEST(JXLGraphic, DamagedAndForeignFilesAreRefused) {
    TempDir dir;
    QImage noisy(256, 192, QImage::Format_RGB32);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            noisy.setPixel(x, y, qRgb((x * y) & 255, (x ^ y) & 255, (x * 7) & 255));
    TJxlOptions lossy;
    lossy.lossless = false;
    testing::internal::CaptureStderr();
    for (const bool lossless : {true, false}) {
        const std::string good = lossless ? EncodeJxl(noisy) : EncodeJxl(noisy, lossy);
        ASSERT_GT(good.size(), 1000u);
        for (const size_t keep :
             {good.size() - 1, good.size() * 3 / 4, good.size() / 2, size_t(40)}) {
            const std::string what =
                std::string(lossless ? "lossless" : "lossy") + " cut to " + std::to_string(keep);
            const std::string path = Put(dir, "cut.jxl", good.substr(0, keep));
            TJXLGraphic g;
            EXPECT_THROW(g.LoadFromFile(path), EInvalidGraphic) << what;
            EXPECT_THROW(g.LoadCheckFromFile(path), EInvalidGraphic) << what;
            EXPECT_THROW(g.LoadFittedFromFile(path, QSize(1000, 1000)), EInvalidGraphic) << what;
            EXPECT_FALSE(LoadGraphicForCheck(path)) << what;
            // The header comes first and is whole.
            EXPECT_NO_THROW(g.LoadSizeFromFile(path)) << what;
            EXPECT_EQ(g.NaturalSize(), QSize(256, 192)) << what;
        }
    }
    // The DC image comes first in a picture of more than one group of 256 x 256
    // pixels: a preview of a lossy file cut after it is made from it, where
    // the whole and the check decodes refuse the file.
    const QImage large = noisy.scaled(1024, 768);
    const std::string good = EncodeJxl(large, lossy);
    const std::string cut = Put(dir, "cut.jxl", good.substr(0, good.size() * 3 / 4));
    TJXLGraphic g;
    EXPECT_NO_THROW(g.LoadReducedFromFile(cut, QSize(100, 100)));
    EXPECT_EQ(g.ToImage().size(), QSize(128, 96));
    EXPECT_THROW(g.LoadFromFile(cut), EInvalidGraphic);
    EXPECT_THROW(g.LoadCheckFromFile(cut), EInvalidGraphic);
    const std::string png = EncodeWithQt(QuadrantPicture(8, 8), "png");
    const std::pair<const char *, std::string> refused[] = {
        {"empty.jxl", ""},
        {"one.jxl", "\xFF"},
        {"signature.jxl", "\xFF\x0A"},
        {"boxed.jxl", std::string("\0\0\0\x0CJXL \r\n\x87\n", 12)},
        {"png.jxl", png},
        {"text.jxl", "hello, this is not a picture"},
        {"huge.jxl", JxlHeaderOnly(30000, 30000)},    // 900 megapixels
        {"over.jxl", JxlHeaderOnly(12500, 12500)},    // 156 megapixels
        {"claims.jxl", JxlHeaderOnly(12000, 12000)},  // within the bound, and no frame
    };
    for (const auto &r : refused) {
        const std::string path = dir.File(r.first);
        ASSERT_TRUE(WriteBytes(path, r.second));
        TJXLGraphic g;
        EXPECT_THROW(g.LoadFromFile(path), EInvalidGraphic) << r.first;
        EXPECT_THROW(g.LoadReducedFromFile(path, QSize(10, 10)), EInvalidGraphic) << r.first;
        EXPECT_THROW(g.LoadFittedFromFile(path, QSize(10, 10)), EInvalidGraphic) << r.first;
        EXPECT_THROW(g.LoadCheckFromFile(path), EInvalidGraphic) << r.first;
        if (std::string(r.first) == "claims.jxl") {
            EXPECT_NO_THROW(g.LoadSizeFromFile(path));
            EXPECT_EQ(g.NaturalSize(), QSize(12000, 12000));
        } else {
            EXPECT_THROW(g.LoadSizeFromFile(path), EInvalidGraphic) << r.first;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// SDL_image's sample, written by another encoder, shows what its PNG shows.
TEST(JXLGraphic, SdlImageSampleMatchesItsPng) {
    const std::string folder = "/usr/libexec/installed-tests/SDL2_image/";
    auto jxl = LoadGraphicFromFile(folder + "sample.jxl");
    ASSERT_TRUE(jxl) << "libsdl2-image-tests is missing: run scripts/deps.sh test";
    const QImage png =
        QImage(QString::fromStdString(folder + "sample.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(jxl->ToImage().size(), png.size());
    int worst = 0;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const QRgb a = jxl->ToImage().pixel(x, y), b = png.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 24);
    int w = 0, h = 0;
    EXPECT_TRUE(ReadGraphicSizeFromFile(folder + "sample.jxl", w, h));
    EXPECT_EQ(QSize(w, h), png.size());
}

}  // namespace
