#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <cstdlib>

#include "Uicons.h"

namespace {

std::vector<int> Sizes(const QIcon &icon) {
    std::vector<int> sizes;
    for (const QSize &s : icon.availableSizes()) sizes.push_back(s.width());
    return sizes;
}

// Largest difference of any channel between two images of one size.
int Worst(const QImage &a, const QImage &b) {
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

TEST(Icons, EveryIconComesAtEachSizeItWasDrawnAt) {
    EXPECT_EQ(Sizes(ProgramIcon()), (std::vector<int>{16, 22, 24, 32, 48, 64, 128, 256}));
    for (const QIcon &glyph : {ExitIcon(), TestSplashGlyph(), ActivateGlyph()})
        EXPECT_EQ(Sizes(glyph), (std::vector<int>{16, 32}));
    // On a 2x screen a 24-pixel tray slot gets the 48-pixel picture, not a blown-up 24.
    const QPixmap sharp = ProgramIcon().pixmap(QSize(24, 24), 2.0);
    const QImage drawn(":/icons/halvorix-48.png");
    ASSERT_EQ(sharp.size(), QSize(48, 48));
    ASSERT_EQ(drawn.size(), QSize(48, 48));
    EXPECT_LE(Worst(sharp.toImage(), drawn), 1);
    EXPECT_GT(Worst(QImage(":/icons/halvorix-24.png").scaled(48, 48), drawn), 40) << "the check tells sizes apart";
}

}  // namespace
