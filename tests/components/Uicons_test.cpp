/*
 * Checks that the compiled-in icons offer the sizes they were drawn at and that their pixels match
 * the PNG files in the resources folder. Images are compared by their largest channel difference,
 * with 1 allowed for rounding.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <cstdlib>

#include "Uicons.h"

namespace {

// Keeps only the widths, in the order Qt lists them, so the comparisons also depend on that order.
std::vector<int> Sizes(const QIcon &icon) {
    std::vector<int> sizes;
    for (const QSize &s : icon.availableSizes()) sizes.push_back(s.width());
    return sizes;
}

// Largest difference of any channel between two images of one size.
int Worst(const QImage &a, const QImage &b) {
    // One common format makes the channels comparable, whatever the images were stored as. The
    // loops follow the first image's size, so the second must not be smaller.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                worst = std::max(worst, std::abs(d));
        }
    return worst;
}

// A file that cannot be loaded gives a null image of size 0 x 0, which the size assertions in the
// tests catch.
QImage Drawn(const char *file) { return QImage(QStringLiteral(HALVORIX_RESOURCES "/") + QLatin1String(file)); }

TEST(Icons, EveryIconComesAtEachSizeItWasDrawnAt) {
    EXPECT_EQ(Sizes(ProgramIcon()), (std::vector<int>{16, 22, 24, 32, 48, 64}));
    for (const QIcon &glyph : {ExitIcon(), TestSplashGlyph(), ActivateGlyph()})
        EXPECT_EQ(Sizes(glyph), (std::vector<int>{16, 32}));
    // On a 2x screen a 24-pixel tray slot gets the 48-pixel picture, not a blown-up 24.
    const QPixmap sharp = ProgramIcon().pixmap(QSize(24, 24), 2.0);
    const QImage drawn = Drawn("halvorix-48.png");
    ASSERT_EQ(sharp.size(), QSize(48, 48));
    ASSERT_EQ(drawn.size(), QSize(48, 48));
    EXPECT_LE(Worst(sharp.toImage(), drawn), 1);
    // An enlarged 24-pixel picture is off by more than 40 somewhere, so it could not pass the
    // limit of 1 above.
    EXPECT_GT(Worst(Drawn("halvorix-24.png").scaled(48, 48), drawn), 40) << "the check tells sizes apart";
}

// The compiled-in pixels are the pictures in resources/, pixel for pixel, with
// their transparency (the tables hold premultiplied colours).
TEST(Icons, CompiledInPixelsAreThePictures) {
    const struct {
        QIcon icon;
        const char *file;
        int size;
    } cases[] = {
        {ProgramIcon(), "halvorix-16.png", 16}, {ProgramIcon(), "halvorix-64.png", 64},
        {ExitIcon(), "exit-32.png", 32},        {TestSplashGlyph(), "splash-16.png", 16},
        {ActivateGlyph(), "activate-32.png", 32},
    };
    for (const auto &c : cases) {
        const QImage drawn = Drawn(c.file);
        ASSERT_EQ(drawn.size(), QSize(c.size, c.size)) << c.file;
        const QImage made = c.icon.pixmap(QSize(c.size, c.size)).toImage();
        // Turning premultiplied colours back into plain ones rounds, hence the 1.
        EXPECT_LE(Worst(made, drawn), 1) << c.file;
        EXPECT_TRUE(drawn.hasAlphaChannel() && made.hasAlphaChannel()) << c.file;
    }
}

}  // namespace
