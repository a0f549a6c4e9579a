#include "Usplashplacement.h"

#include <gtest/gtest.h>

#include <optional>

#include "Urandom.h"

namespace {
const QRect kScreen(0, 0, 1024, 768);
const QRect kWindow(100, 100, 400, 300);

QPoint Place(int8_t code, QSize picture, const QRect &screen = kScreen,
             std::optional<QRect> foreground = std::nullopt, bool foregroundMayBeHidden = false) {
    return PlaceInArea(SplashArea(code, screen, foreground, foregroundMayBeHidden), picture, code);
}
}  // namespace

TEST(SplashPlacement, AreaAndPosition) {
    struct Case {
        const char *what;
        int8_t code;
        QSize picture;
        QRect screen;
        std::optional<QRect> foreground;
        bool foregroundMayBeHidden;
        QPoint want;
    } cases[] = {
        {"800x600 centred", 0, {800, 600}, kScreen, {}, false, {112, 84}},
        {"1200x900 overhangs evenly", 0, {1200, 900}, kScreen, {}, false, {-88, -66}},
        {"odd overhang, to zero", 0, {1025, 769}, kScreen, {}, false, {0, 0}},
        {"screen-sized, random", 1, {1024, 768}, kScreen, {}, false, {0, 0}},
        {"own origin", 0, {800, 600}, {1920, 40, 1024, 768}, {}, false, {2032, 124}},
        {"screen, not window", 0, {200, 100}, kScreen, kWindow, false, {412, 334}},
        {"centred in window", 2, {200, 100}, kScreen, kWindow, false, {200, 200}},
        {"random, window-sized", 3, {400, 300}, kScreen, kWindow, false, {100, 100}},
        {"no window: empty area", 2, {200, 100}, kScreen, {}, false, {-100, -50}},
        {"none seen, Wayland: screen", 2, {200, 100}, kScreen, {}, true, {412, 334}},
        {"seen, Wayland: window", 2, {200, 100}, kScreen, kWindow, true, {200, 200}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Place(c.code, c.picture, c.screen, c.foreground, c.foregroundMayBeHidden), c.want)
            << c.what;
    }
}

// Random placement covers the whole range of offsets, for pictures smaller and
// larger than their area alike, and nothing is clipped to the area.
TEST(SplashPlacement, RandomStaysWithinTheDifferences) {
    struct Case {
        const char *what;
        int8_t code;
        QSize picture;
        std::optional<QRect> foreground;
        QRect corners;  // the rectangle the top-left corner must fill
    } cases[] = {
        {"smaller than the screen", 1, {200, 100}, {}, QRect(QPoint(0, 0), QPoint(823, 667))},
        {"larger than the screen", 1, {1200, 900}, {}, QRect(QPoint(0, 0), QPoint(175, 131))},
        {"smaller than the window",
         3,
         {200, 100},
         kWindow,
         QRect(QPoint(100, 100), QPoint(299, 299))},
        {"larger than the window",
         3,
         {500, 350},
         kWindow,
         QRect(QPoint(100, 100), QPoint(199, 149))},
    };
    SetRandomSeed(2024);
    for (const Case &c : cases) {
        QRect seen;
        for (int i = 0; i < 20000; ++i) {
            const QPoint p = Place(c.code, c.picture, kScreen, c.foreground);
            ASSERT_TRUE(c.corners.contains(p)) << c.what << ": " << p.x() << "," << p.y();
            seen |= QRect(p, QSize(1, 1));
        }
        EXPECT_EQ(seen, c.corners) << c.what;  // both ends of both ranges are reached
    }
}

TEST(SplashPlacement, DrawsTheVerticalOffsetFirst) {
    // dW = 824 and dH = 668 for a 200x100 picture on the screen.
    SetRandomSeed(99);
    const int y = Random(668);
    const int x = Random(824);
    SetRandomSeed(99);
    const int xFirst = Random(824);
    const int yThen = Random(668);
    ASSERT_NE(QPoint(x, y), QPoint(xFirst, yThen));  // the order shows in the result
    SetRandomSeed(99);
    EXPECT_EQ(Place(1, {200, 100}), QPoint(x, y));
}
