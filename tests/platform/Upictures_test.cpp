#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "ImagingFixtures.h"
#include "TestSupport.h"
#include "Uimagefactory.h"
#include "Ujpeg.h"
#ifdef HALVORIX_HAVE_WEBP
#include "WebPFiles.h"
#endif

namespace {

void ExpectQuadrants(const QImage &image, int tolerance) {
    const int w = image.width(), h = image.height();
    EXPECT_TRUE(Near(image.pixel(1, 1), qRgb(255, 0, 0), tolerance));
    EXPECT_TRUE(Near(image.pixel(w - 2, 1), qRgb(0, 255, 0), tolerance));
    EXPECT_TRUE(Near(image.pixel(1, h - 2), qRgb(0, 0, 255), tolerance));
    EXPECT_TRUE(Near(image.pixel(w - 2, h - 2), qRgb(255, 255, 255), tolerance));
}

TEST(PictureClasses, EachFormatDecodesItsPixels) {
    TempDir dir;
    const QImage picture = QuadrantPicture(32, 24);
    struct {
        const char *name;
        const char *format;
        int tolerance;
    } cases[] = {{"a.bmp", "bmp", 0},         {"a.png", "png", 0},  {"a.tif", "tiff", 0},
                 {"a.jpg", "jpeg", 12},       {"p.jpg", "jpeg-progressive", 12}};
    for (const auto &c : cases) {
        const bool progressive = std::string(c.format) == "jpeg-progressive";
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(WriteBytes(path, EncodeWithQt(picture, progressive ? "jpeg" : c.format, progressive)));
        auto g = LoadGraphicFromFile(path);
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(g->Width(), 32);
        EXPECT_EQ(g->Height(), 24);
        ExpectQuadrants(g->ToImage(), c.tolerance);
    }
    ASSERT_TRUE(WriteBytes(dir.File("a.gif"), TinyGif()));
    auto gif = LoadGraphicFromFile(dir.File("a.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->ToImage().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(gif->ToImage().pixel(1, 0), qRgb(0, 0, 255));
}

TEST(JPEGImage, GreyPicturesStayGrey) {
    TempDir dir;
    QImage grey(20, 10, QImage::Format_Grayscale8);
    grey.fill(200);
    ASSERT_TRUE(WriteBytes(dir.File("g.jpg"), EncodeWithQt(grey, "jpeg")));
    TJPEGImage jpeg;
    jpeg.LoadFromFile(dir.File("g.jpg"));
    EXPECT_EQ(jpeg.ToImage().format(), QImage::Format_Grayscale8);
    EXPECT_TRUE(Near(jpeg.ToImage().pixel(5, 5), qRgb(200, 200, 200), 2));
}

TEST(JPEGImage, CmykAndYcckBecomeRgb) {
    TempDir dir;
    // Each file is written to show pure red under its own convention: with the
    // Adobe marker ink values are stored inverted (255 = no ink).
    const uint8_t inverted[4] = {255, 0, 0, 255};
    const uint8_t plain[4] = {0, 255, 255, 0};
    struct {
        const char *name;
        const uint8_t *ink;
        bool ycck, adobe;
    } cases[] = {{"adobe-cmyk.jpg", inverted, false, true},
                 {"plain-cmyk.jpg", plain, false, false},
                 {"adobe-ycck.jpg", inverted, true, true}};
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteBytes(dir.File(c.name), CmykJpeg(16, 16, c.ink, c.ycck, c.adobe)));
        auto g = LoadGraphicFromFile(dir.File(c.name));
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(g->ToImage().format(), QImage::Format_RGB32) << c.name;
        EXPECT_TRUE(Near(g->ToImage().pixel(8, 8), qRgb(255, 0, 0), 6)) << c.name;
    }
}

TEST(JPEGImage, EndlessProgressiveScansAreRefused) {
    TempDir dir;
    // 64 coefficients times 10 bit planes: 640 scans, beyond any real picture.
    ASSERT_TRUE(WriteBytes(dir.File("many.jpg"), ProgressiveGreyJpeg(16, 16, 10)));
    // 64 times 6: 384 scans still decode.
    ASSERT_TRUE(WriteBytes(dir.File("fewer.jpg"), ProgressiveGreyJpeg(16, 16, 6)));
    EXPECT_FALSE(LoadGraphicFromFile(dir.File("many.jpg")));
    EXPECT_TRUE(LoadGraphicFromFile(dir.File("fewer.jpg")));
    TJPEGImage jpeg;
    EXPECT_THROW(jpeg.LoadFromFile(dir.File("many.jpg")), EInvalidGraphic);
}

TEST(JPEGImage, ErrorsThrowAndWarningsDoNot) {
    TempDir dir;
    QImage noisy = QuadrantPicture(256, 256);
    for (int y = 128; y < 256; ++y)
        for (int x = 0; x < 256; ++x) noisy.setPixel(x, y, qRgb((x * y) & 255, (x ^ y) & 255, (x * 7) & 255));
    const std::string good = EncodeWithQt(noisy, "jpeg");
    ASSERT_GT(good.size(), 10000u);
    // Garbage inside the entropy-coded data: libjpeg warns and the picture stays.
    std::string garbled = good;
    std::fill(garbled.begin() + long(good.size() * 3 / 4), garbled.begin() + long(good.size() * 3 / 4) + 40, '\x55');
    WriteBytes(dir.File("garbled.jpg"), garbled);
    TJPEGImage kept;
    EXPECT_NO_THROW(kept.LoadFromFile(dir.File("garbled.jpg")));
    EXPECT_EQ(kept.Width(), 256);
    EXPECT_TRUE(Near(kept.ToImage().pixel(1, 1), qRgb(255, 0, 0), 12));
    // Cut inside the entropy-coded data, or just after its header: libjpeg
    // warns that the data ended early, and the picture, mostly grey, is refused.
    for (size_t keep : {good.size() * 3 / 4, good.size() - 3, size_t(700)}) {
        WriteBytes(dir.File("cut.jpg"), good.substr(0, keep));
        TJPEGImage cut;
        EXPECT_THROW(cut.LoadFromFile(dir.File("cut.jpg")), EInvalidGraphic) << keep;
        EXPECT_FALSE(LoadGraphicFromFile(dir.File("cut.jpg"))) << keep;
    }
    // Cut inside the header: an error.
    WriteBytes(dir.File("head.jpg"), good.substr(0, 100));
    TJPEGImage head;
    EXPECT_THROW(head.LoadFromFile(dir.File("head.jpg")), EInvalidGraphic);
    EXPECT_THROW(head.LoadSizeFromFile(dir.File("head.jpg")), EInvalidGraphic);
    // Not a JPEG at all.
    WriteBytes(dir.File("text.jpg"), "hello, this is not a picture");
    EXPECT_THROW(head.LoadFromFile(dir.File("text.jpg")), EInvalidGraphic);
}

// A file cut short: PNG and TIFF readers report an error and give no picture
// (even though Qt's PNG reader has filled part of one); a bitmap is refused
// because its rows are missing, and a JPEG because libjpeg says its data ended
// early; the GIF decoder fills what is missing (transparent) and the picture is
// kept.
TEST(PictureClasses, TruncatedFilesGiveAPictureOrNoneByFormat) {
    TempDir dir;
    QImage noisy(128, 96, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) noisy.setPixel(x, y, qRgb((x * y) & 255, (x ^ y) & 255, x));
    QImage topDown = noisy;
    struct {
        const char *ext;
        std::string bytes;
        bool keptWhenHalf;
    } cases[] = {
        {".bmp", EncodeWithQt(noisy, "bmp"), false},
        {".bmp", EncodeWithQt(noisy.convertToFormat(QImage::Format_Indexed8), "bmp"), false},
        {".png", EncodeWithQt(noisy, "png"), false},
        {".tif", EncodeWithQt(noisy, "tiff"), false},
        {".jpg", EncodeWithQt(noisy, "jpeg"), false},
        {".gif", ReadBytes(PixbufTestImages() + "/randomly-modified/valid.1.gif"), true},
    };
    for (const auto &c : cases) {
        ASSERT_GT(c.bytes.size(), 300u);
        for (size_t keep : {size_t(0), size_t(1), size_t(8), size_t(30), c.bytes.size() / 2,
                            c.bytes.size() - 1, c.bytes.size()}) {
            const std::string path = dir.File(std::string("cut") + c.ext);
            WriteBytes(path, c.bytes.substr(0, keep));
            auto g = LoadGraphicFromFile(path);
            int w = 0, h = 0;
            const bool sized = ReadGraphicSizeFromFile(path, w, h);
            if (g) {
                EXPECT_TRUE(sized);
                EXPECT_EQ(g->ToImage().size(), QSize(w, h));
            }
            const bool expected = keep == c.bytes.size() || (keep > 30 && c.keptWhenHalf);
            // Only the final checksum or end marker is gone: the reader decides.
            if (keep == c.bytes.size() - 1 && std::string(c.ext) != ".bmp") continue;
            EXPECT_EQ(g != nullptr, expected) << c.ext << " cut at " << keep << " of " << c.bytes.size();
        }
    }
}

// A bitmap whose rows are all there loads, one byte fewer does not; stored
// top-down (negative height) too.
TEST(PictureClasses, BitmapRowsMustBeComplete) {
    TempDir dir;
    std::string bmp = EncodeWithQt(QuadrantPicture(10, 6), "bmp");
    std::string topDown = bmp;
    const int32_t negative = -6;
    std::memcpy(&topDown[22], &negative, 4);
    for (const std::string &bytes : {bmp, topDown}) {
        WriteBytes(dir.File("a.bmp"), bytes);
        EXPECT_TRUE(LoadGraphicFromFile(dir.File("a.bmp")));
        WriteBytes(dir.File("a.bmp"), bytes.substr(0, bytes.size() - 1));
        EXPECT_FALSE(LoadGraphicFromFile(dir.File("a.bmp")));
        int w, h;
        EXPECT_FALSE(ReadGraphicSizeFromFile(dir.File("a.bmp"), w, h));
    }
    // Padding beyond the rows is harmless.
    WriteBytes(dir.File("a.bmp"), bmp + std::string(100, '\0'));
    EXPECT_TRUE(LoadGraphicFromFile(dir.File("a.bmp")));
}

// The header read gives the size a full decode gives, for every kind and variant.
TEST(PictureClasses, HeaderSizeIsDecodedSize) {
    TempDir dir;
    std::vector<std::string> files;
    int n = 0;
    auto put = [&](const std::string &ext, const std::string &bytes) {
        files.push_back(dir.File("v" + std::to_string(n++) + ext));
        WriteBytes(files.back(), bytes);
    };
    for (QSize size : {QSize(1, 1), QSize(3, 5), QSize(17, 9), QSize(640, 1), QSize(1, 300)}) {
        const QImage rgb = QuadrantPicture(size.width(), size.height());
        for (auto f : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Grayscale8,
                       QImage::Format_Indexed8, QImage::Format_Mono, QImage::Format_RGBA64}) {
            const QImage image = rgb.convertToFormat(f);
            put(".bmp", EncodeWithQt(image, "bmp"));
            put(".png", EncodeWithQt(image, "png"));
            put(".tif", EncodeWithQt(image, "tiff"));
            put(".jpg", EncodeWithQt(image, "jpeg"));
            put(".jpg", EncodeWithQt(image, "jpeg", true));
        }
    }
    put(".gif", TinyGif());
    put(".gif", GifScreenWithSize(2100, 10));  // far wider than its 2 x 1 frame
    put(".gif", GifScreenWithSize(300, 0));    // no height: the frame's is taken
    const uint8_t ink[4] = {10, 20, 30, 40};
    put(".jpg", CmykJpeg(33, 7, ink, false, true));
    put(".tif", GreyTiff(5, 3, 15));
    // Debian's valid test pictures.
    const std::string images = PixbufTestImages();
    for (const std::string folder : {"/randomly-modified", "/reftests", "/gif-test-suite"})
        for (const std::string &f : FilesIn(images + folder)) files.push_back(f);
    for (const char *sdl : {"sample.bmp", "sample.jpg", "sample.png", "sample.tif", "palette.bmp", "palette.gif",
#ifdef HALVORIX_HAVE_WEBP
                            "sample.webp",
#endif
         })
        files.push_back(std::string("/usr/libexec/installed-tests/SDL2_image/") + sdl);

    int readable = 0;
    for (const std::string &path : files) {
        auto g = LoadGraphicFromFile(path);
        int w = -1, h = -1;
        const bool sized = ReadGraphicSizeFromFile(path, w, h);
        if (!g) continue;
        ++readable;
        EXPECT_TRUE(sized) << path;
        EXPECT_EQ(QSize(w, h), QSize(g->Width(), g->Height())) << path;
        EXPECT_EQ(g->ToImage().size(), QSize(g->Width(), g->Height())) << path;
    }
    EXPECT_GE(readable, 160);
}

// Headers read from their fixed layout: a file cut anywhere in its first bytes
// gives its true size or none, and a header Qt's reader would refuse is refused
// (a damaged PNG header checksum, an unknown bitmap depth, a TIFF directory
// outside the file).
TEST(PictureClasses, HeaderReadsOfCutAndDamagedHeaders) {
    TempDir dir;
    const QImage picture = QuadrantPicture(37, 23);
    const std::pair<const char *, std::string> files[] = {
        {".png", EncodeWithQt(picture, "png")}, {".bmp", EncodeWithQt(picture, "bmp")},
        {".gif", GifWithSize(37, 23)},          {".tif", EncodeWithQt(picture, "tiff")},
        {".jpg", EncodeWithQt(picture, "jpeg")}};
    for (const auto &[ext, bytes] : files) {
        const std::string path = dir.File(std::string("cut") + ext);
        for (size_t keep = 0; keep < std::min<size_t>(bytes.size(), 400); ++keep) {
            ASSERT_TRUE(WriteBytes(path, bytes.substr(0, keep)));
            int w = -1, h = -1;
            if (ReadGraphicSizeFromFile(path, w, h)) {
                EXPECT_EQ(QSize(w, h), QSize(37, 23)) << ext << " " << keep;
            }
        }
        ASSERT_TRUE(WriteBytes(path, bytes));
        int w = -1, h = -1;
        EXPECT_TRUE(ReadGraphicSizeFromFile(path, w, h)) << ext;
        EXPECT_EQ(QSize(w, h), QSize(37, 23)) << ext;
    }
    auto refused = [&](const char *name, std::string bytes, size_t at, char value) {
        bytes[at] = value;
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        int w, h;
        EXPECT_FALSE(ReadGraphicSizeFromFile(path, w, h)) << name;
        EXPECT_FALSE(LoadGraphicFromFile(path)) << name;
    };
    refused("crc.png", files[0].second, 29, char(files[0].second[29] ^ 1));
    refused("depth.bmp", files[1].second, 28, 3);
    refused("far.tif", files[3].second, 7, 0x7F);
}

// Qt decodes a GIF to its logical screen, whatever the size of its first frame.
TEST(GIFGraphic, SizeIsTheLogicalScreenAndOnlyGif87aAndGif89aAreRead) {
    TempDir dir;
    const std::string path = dir.File("a.gif");
    struct {
        std::string bytes;
        QSize size;  // invalid: refused
    } cases[] = {
        {TinyGif(), QSize(2, 1)},
        {GifScreenWithSize(12000, 12000), QSize(12000, 12000)},  // within the bound
        {GifScreenWithSize(12500, 12500), QSize()},              // over it
        {GifScreenWithSize(0, 7), QSize(2, 7)},
        {"GIF87a" + TinyGif().substr(6), QSize(2, 1)},
        {"GIF88a" + TinyGif().substr(6), QSize()},
        {"gif89a" + TinyGif().substr(6), QSize()},
        {"GIF90a" + TinyGif().substr(6), QSize()},
        {TinyGif().substr(0, 9), QSize()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 6) + " " + std::to_string(c.bytes.size()) + " bytes");
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        int w = -1, h = -1;
        EXPECT_EQ(ReadGraphicSizeFromFile(path, w, h), c.size.isValid());
        if (c.size.isValid()) {
            EXPECT_EQ(QSize(w, h), c.size);
        }
        // The big one decodes to its size too, but that takes half a gigabyte.
        if (c.size.isValid() && c.size.width() < 10000) {
            auto g = LoadGraphicFromFile(path);
            ASSERT_TRUE(g);
            EXPECT_EQ(g->ToImage().size(), c.size);
        } else if (!c.size.isValid()) {
            EXPECT_FALSE(LoadGraphicFromFile(path));
        }
    }
}

TEST(PictureSizeBound, CountsPixelsNotSides) {
    struct {
        int64_t w, h;
        bool ok;
    } cases[] = {{1, 1, true},
                 {12247, 12247, true},       // 149.99 Mpx
                 {kMaxPicturePixels, 1, true},
                 {1, kMaxPicturePixels, true},
                 {kMaxPicturePixels + 1, 1, false},
                 {12248, 12248, false},
                 {60000, 60000, false},
                 {0, 10, false},
                 {10, 0, false},
                 {-1, -1, false},
                 {int64_t(1) << 40, int64_t(1) << 40, false}};
    for (const auto &c : cases) {
        if (c.ok)
            EXPECT_NO_THROW(CheckPictureSize(c.w, c.h)) << c.w << "x" << c.h;
        else
            EXPECT_THROW(CheckPictureSize(c.w, c.h), EInvalidGraphic) << c.w << "x" << c.h;
    }
}

// Qt's own default allocation limit (128 MB) would refuse this ordinary photo size.
TEST(PictureSizeBound, FortyMegapixelPicturesLoad) {
    TempDir dir;
    QImage big(7360, 5520, QImage::Format_RGB32);
    big.fill(qRgb(10, 200, 30));
    const std::string path = dir.File("big.png");
    {
        QImageWriter writer(QString::fromStdString(path), "png");
        writer.setCompression(1);
        ASSERT_TRUE(writer.write(big));
    }
    auto g = LoadGraphicFromFile(path);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Width(), 7360);
    EXPECT_EQ(g->ToImage().pixel(7000, 5000), qRgb(10, 200, 30));
}

// Headers just under and just over the bound, of every kind: the header read
// accepts the first and refuses the second, so the bound is what refuses.
TEST(PictureSizeBound, AppliesFromEveryHeader) {
    TempDir dir;
    struct {
        const char *ext;
        std::string (*make)(int, int);
    } kinds[] = {{".png", PngWithSize}, {".bmp", BmpWithSize}, {".jpg", JpegWithSize},
                 {".gif", GifWithSize},
                 {".tif", [](int w, int h) { return GreyTiff(uint32_t(w), uint32_t(h), 64); }},
#ifdef HALVORIX_HAVE_WEBP
                 {".webp", WebPCanvasWithSize}, {".webp", LosslessWebPWithSize},
#endif
    };
    for (const auto &k : kinds) {
        const std::string under = dir.File(std::string("under") + k.ext);
        const std::string over = dir.File(std::string("over") + k.ext);
        const std::string huge = dir.File(std::string("huge") + k.ext);
        WriteBytes(under, k.make(12000, 12000));  // 144 Mpx
        // A bitmap's rows must all be there; a sparse file holds them cheaply.
        if (std::string(k.ext) == ".bmp") {
            ASSERT_EQ(::truncate(under.c_str(), 54 + 36000LL * 12000), 0);
        }
        WriteBytes(over, k.make(12500, 12500));   // 156 Mpx
        WriteBytes(huge, k.make(60000, 60000));
        int w = 0, h = 0;
        EXPECT_TRUE(ReadGraphicSizeFromFile(under, w, h)) << k.ext;
        EXPECT_EQ(w, 12000);
        EXPECT_FALSE(ReadGraphicSizeFromFile(over, w, h)) << k.ext;
        EXPECT_FALSE(ReadGraphicSizeFromFile(huge, w, h)) << k.ext;
        EXPECT_FALSE(LoadGraphicFromFile(over)) << k.ext;
        EXPECT_FALSE(LoadGraphicFromFile(huge)) << k.ext;
    }
}


// A picture only shown within the preview's 189 x 127 is decoded no larger than
// covering its fitted size needs: JPEG at n/8 of its size by libjpeg's DCT
// scaling, PNG by Qt's reader scaling as it reads, the other formats in full.
TEST(ReducedDecode, DecodesNoLargerThanTheFittedSizeNeeds) {
    TempDir dir;
    const QSize box(189, 127);
    struct {
        const char *name;
        int width, height;
        QSize decoded;
    } cases[] = {
        {"small.jpg", 100, 80, {100, 80}},      // fits: natural size
        {"exact.jpg", 189, 127, {189, 127}},    // fits exactly
        {"double.jpg", 378, 254, {189, 127}},   // 4/8 is the fitted size itself
        {"odd.jpg", 1001, 751, {251, 188}},     // 2/8, rounded up; 1/8 would be too small
        {"wide.jpg", 400, 100, {200, 50}},      // covers 189 x 47, not the whole box
        {"photo.jpg", 2000, 1500, {250, 188}},  // 1/8, the smallest there is
        // Read straight to the fitted size where Qt's PNG reader scales as it
        // reads (Qt 6.4); Qt 6.8's reads in full.
        {"photo.png", 2000, 1500, PngReaderScales() ? QSize(169, 127) : QSize(2000, 1500)},
        {"photo.bmp", 600, 450, {600, 450}},    // no reduced read: in full
    };
    for (const auto &c : cases) {
        const std::string path = dir.File(c.name);
        const std::string ext = std::string(c.name).substr(std::string(c.name).rfind('.') + 1);
        ASSERT_TRUE(WriteBytes(path, EncodeWithQt(QuadrantPicture(c.width, c.height),
                                                  ext == "jpg" ? "jpeg" : ext.c_str())));
        auto g = LoadReducedGraphicFromFile(path, box);
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(QSize(g->Width(), g->Height()), c.decoded) << c.name;
        EXPECT_EQ(g->ToImage().size(), c.decoded) << c.name;
        EXPECT_EQ(g->NaturalSize(), QSize(c.width, c.height)) << c.name;
        ExpectQuadrants(g->ToImage(), 24);
        // The whole picture is still there to be had.
        auto full = LoadGraphicFromFile(path);
        ASSERT_TRUE(full);
        EXPECT_EQ(QSize(full->Width(), full->Height()), QSize(c.width, c.height)) << c.name;
    }
    // CMYK rows are converted at the reduced width too (3/8 here).
    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(WriteBytes(dir.File("cmyk.jpg"), CmykJpeg(400, 400, red, false, true)));
    auto cmyk = LoadReducedGraphicFromFile(dir.File("cmyk.jpg"), box);
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->ToImage().size(), QSize(150, 150));
    EXPECT_TRUE(Near(cmyk->ToImage().pixel(75, 75), qRgb(255, 0, 0), 6));
}

// The reduced decode refuses what the full one refuses, from the same checks,
// and keeps what libjpeg only warns about.
TEST(ReducedDecode, HostileAndDamagedJpegsAsInFull) {
    TempDir dir;
    const QSize box(189, 127);
    QImage noisy = QuadrantPicture(1024, 768);
    for (int y = 384; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) noisy.setPixel(x, y, qRgb((x * y) & 255, (x ^ y) & 255, (x * 7) & 255));
    const std::string good = EncodeWithQt(noisy, "jpeg");
    WriteBytes(dir.File("cut.jpg"), good.substr(0, good.size() * 3 / 4));
    WriteBytes(dir.File("head.jpg"), good.substr(0, 100));
    WriteBytes(dir.File("text.jpg"), "hello, this is not a picture");
    WriteBytes(dir.File("huge.jpg"), JpegWithSize(60000, 60000));
    WriteBytes(dir.File("over.jpg"), JpegWithSize(12500, 12500));
    WriteBytes(dir.File("scans.jpg"), ProgressiveGreyJpeg(16, 16, 10));
    for (const char *refused : {"cut.jpg", "head.jpg", "text.jpg", "huge.jpg", "over.jpg", "scans.jpg"}) {
        TJPEGImage jpeg;
        EXPECT_THROW(jpeg.LoadReducedFromFile(dir.File(refused), box), EInvalidGraphic) << refused;
        EXPECT_FALSE(LoadReducedGraphicFromFile(dir.File(refused), box)) << refused;
    }
    // A header claiming 144 megapixels over a few bytes of data: within the
    // bound, and the reduced decode holds 1/64 of its pixels.
    WriteBytes(dir.File("claims.jpg"), JpegWithSize(12000, 12000));
    TJPEGImage claims;
    EXPECT_NO_THROW(claims.LoadReducedFromFile(dir.File("claims.jpg"), box));
    EXPECT_EQ(claims.ToImage().size(), QSize(1500, 1500));
}

// A picture to be shown within a box comes back at exactly its fitted size (the
// natural size when it fits), with its proportions kept, its colours where they
// were, and its natural size known: JPEG from the smallest DCT scale covering
// the fitted size, PNG read straight to it, the other formats decoded whole;
// each then scaled down by averaging.
TEST(FittedDecode, GivesExactlyTheFittedSize) {
    TempDir dir;
    const QSize box(1600, 1000);
    struct {
        const char *name;
        int width, height;
        QSize fitted, decoded;
    } cases[] = {
        {"small.jpg", 800, 600, {800, 600}, {800, 600}},        // fits: untouched
        {"screen.jpg", 1600, 1000, {1600, 1000}, {1600, 1000}},
        {"photo.jpg", 6000, 4000, {1500, 1000}, {1500, 1000}},  // 2/8 is the fitted size
        {"odd.jpg", 4001, 2999, {1334, 1000}, {1501, 1125}},    // 3/8, then scaled
        {"wide.jpg", 8000, 1000, {1600, 200}, {2000, 250}},     // 2/8 covers the width
        {"tall.png", 1000, 4000, {250, 1000}, PngReaderScales() ? QSize(250, 1000) : QSize(1000, 4000)},
        {"photo.bmp", 3200, 2400, {1333, 1000}, {3200, 2400}},
        {"photo.tiff", 2000, 1200, {1600, 960}, {2000, 1200}},
    };
    for (const auto &c : cases) {
        const std::string path = dir.File(c.name);
        std::string ext = std::string(c.name).substr(std::string(c.name).rfind('.') + 1);
        if (ext == "jpg") ext = "jpeg";
        ASSERT_TRUE(WriteBytes(path, EncodeWithQt(QuadrantPicture(c.width, c.height), ext.c_str()))) << c.name;
        auto g = LoadFittedGraphicFromFile(path, box);
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(QSize(g->Width(), g->Height()), c.fitted) << c.name;
        EXPECT_EQ(g->ToImage().size(), c.fitted) << c.name;
        EXPECT_EQ(g->NaturalSize(), QSize(c.width, c.height)) << c.name;
        EXPECT_EQ(g->DecodedSize(), c.decoded) << c.name;
        ExpectQuadrants(g->ToImage(), 24);
    }
    // Grey and CMYK rows are scaled as they come too, grey staying grey.
    QImage grey(1000, 800, QImage::Format_Grayscale8);
    grey.fill(200);
    ASSERT_TRUE(WriteBytes(dir.File("grey.jpg"), EncodeWithQt(grey, "jpeg")));
    auto g = LoadFittedGraphicFromFile(dir.File("grey.jpg"), QSize(300, 300));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ToImage().size(), QSize(300, 240));
    EXPECT_EQ(g->DecodedSize(), QSize(375, 300));
    EXPECT_EQ(g->ToImage().format(), QImage::Format_Grayscale8);
    EXPECT_TRUE(Near(g->ToImage().pixel(150, 120), qRgb(200, 200, 200), 2));
    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(WriteBytes(dir.File("cmyk.jpg"), CmykJpeg(400, 400, red, false, true)));
    auto cmyk = LoadFittedGraphicFromFile(dir.File("cmyk.jpg"), QSize(90, 90));
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->ToImage().size(), QSize(90, 90));
    EXPECT_EQ(cmyk->DecodedSize(), QSize(100, 100));
    EXPECT_TRUE(Near(cmyk->ToImage().pixel(45, 45), qRgb(255, 0, 0), 6));
    // An invalid box: the whole picture, as LoadGraphicFromFile gives it.
    auto whole = LoadFittedGraphicFromFile(dir.File("photo.jpg"), QSize());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->ToImage().size(), QSize(6000, 4000));
    // What the whole decode refuses, the fitted one refuses too.
    WriteBytes(dir.File("over.jpg"), JpegWithSize(12500, 12500));
    WriteBytes(dir.File("text.png"), "not a picture");
    EXPECT_FALSE(LoadFittedGraphicFromFile(dir.File("over.jpg"), box));
    EXPECT_FALSE(LoadFittedGraphicFromFile(dir.File("text.png"), box));
}

// The scale averages: a fine black-and-white checkerboard fitted to half its
// size is an even grey, not a pattern picked out of every other pixel.
TEST(FittedDecode, ScalesDownByAveraging) {
    QImage checker(400, 400, QImage::Format_RGB32);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage scaled = ScaleDownTo(checker, QSize(133, 133));
    ASSERT_EQ(scaled.size(), QSize(133, 133));
    for (const QPoint p : {QPoint(0, 0), QPoint(66, 66), QPoint(132, 17), QPoint(5, 131)})
        EXPECT_TRUE(Near(scaled.pixel(p), qRgb(128, 128, 128), 24)) << p.x() << "," << p.y();
    EXPECT_EQ(ScaleDownTo(checker, checker.size()).constBits(), checker.constBits());  // its size: untouched
}

}  // namespace
