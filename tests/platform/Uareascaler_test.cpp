// Scaling down by averaging, row by row: exact means where a target pixel
// covers parts of source pixels, in both directions, and the rows a decoder
// hands over in any number.
#include "Uareascaler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds the grey picture's rows to a scaler into a target of size.
QImage Scale(const QImage &source, QSize size) {
    QImage target(size, QImage::Format_Grayscale8);
    target.fill(0);
    TAreaScaler scaler(source.size(), target);
    for (int y = 0; y < source.height(); ++y) scaler.AddRow(source.constScanLine(y));
    return target;
}

QImage Grey(int w, int h, const std::vector<int> &values) {
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.scanLine(y)[x] = uchar(values[size_t(y * w + x)]);
    return image;
}

std::vector<int> Values(const QImage &image) {
    std::vector<int> values;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) values.push_back(image.constScanLine(y)[x]);
    return values;
}

}  // namespace

TEST(AreaScaler, EachTargetPixelIsTheMeanOfTheAreaItCovers) {
    struct {
        const char *what;
        QImage source;
        QSize size;
        std::vector<int> want;
    } cases[] = {
        // 3 -> 2: the middle pixel is split in halves, (0 + 0.5 * 90) / 1.5 = 30.
        {"a third across", Grey(3, 1, {0, 90, 180}), {2, 1}, {30, 150}},
        {"a third down", Grey(1, 3, {0, 90, 180}), {1, 2}, {30, 150}},
        {"halves both ways", Grey(4, 2, {0, 40, 80, 120, 160, 200, 240, 0}), {2, 1}, {100, 110}},
        {"unchanged", Grey(2, 2, {1, 2, 3, 4}), {2, 2}, {1, 2, 3, 4}},
        {"all into one", Grey(3, 3, {9, 9, 9, 0, 0, 0, 9, 9, 9}), {1, 1}, {6}},
        // 5 -> 3 rows: 5/3 source rows a target row, the second row split 2:1.
        {"five rows to three", Grey(1, 5, {30, 60, 90, 120, 150}), {1, 3}, {42, 90, 138}},
    };
    for (const auto &c : cases) EXPECT_EQ(Values(Scale(c.source, c.size)), c.want) << c.what;
}

// A 32-bit picture averages every byte of its pixels; rows past the source's
// height change nothing.
TEST(AreaScaler, ColourPixelsAndSurplusRows) {
    QImage source(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QImage target(2, 2, QImage::Format_RGB32);
    TAreaScaler scaler(source.size(), target);
    for (int y = 0; y < 4; ++y) scaler.AddRow(source.constScanLine(y));
    const QImage kept = target.copy();
    scaler.AddRow(source.constScanLine(0));
    EXPECT_EQ(target, kept);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(target.pixel(x, y), qRgb(128, 128, 128)) << x << "," << y;
}
