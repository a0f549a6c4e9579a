#include "Usplashplacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Urandom.h"

namespace {
const QRect kScreen(0, 0, 1024, 768);
const QRect kWindow(100, 100, 400, 300);

// A second screen to the right of the first.
const QRect kRight(1024, 0, 1280, 1024);

QRect PlaceRect(int8_t code, QSize picture, const QRect &screen = kScreen,
                std::optional<QRect> foreground = std::nullopt, const QRect &pointerScreen = kScreen,
                const std::vector<QRect> &screens = {kScreen, kRight}) {
    return PlaceSplash(SplashArea(code, screen, foreground, pointerScreen, screens), picture, code);
}

QPoint Place(int8_t code, QSize picture, const QRect &screen = kScreen,
             std::optional<QRect> foreground = std::nullopt, const QRect &pointerScreen = kScreen) {
    return PlaceRect(code, picture, screen, foreground, pointerScreen).topLeft();
}
}  // namespace

TEST(SplashPlacement, AreaAndPosition) {
    struct Case {
        const char *what;
        int8_t code;
        QSize picture;
        QRect screen;
        std::optional<QRect> foreground;
        QRect pointerScreen;
        QPoint want;
    } cases[] = {
        {"800x600 centred", 0, {800, 600}, kScreen, {}, kScreen, {112, 84}},
        {"1200x900 fitted: the screen", 0, {1200, 900}, kScreen, {}, kScreen, {0, 0}},
        {"a pixel too large, fitted", 0, {1025, 769}, kScreen, {}, kScreen, {0, 0}},
        {"screen-sized, random", 1, {1024, 768}, kScreen, {}, kScreen, {0, 0}},
        {"own origin", 0, {800, 600}, {1920, 40, 1024, 768}, {}, kScreen, {2032, 124}},
        {"screen, not window", 0, {200, 100}, kScreen, kWindow, kRight, {412, 334}},
        {"centred in window", 2, {200, 100}, kScreen, kWindow, kRight, {200, 200}},
        {"random, window-sized", 3, {400, 300}, kScreen, kWindow, kScreen, {100, 100}},
        // Without a real window, the screen the pointer is on.
        {"no window: the pointer's screen", 2, {200, 100}, kScreen, {}, kScreen, {412, 334}},
        {"no window, pointer on the right", 2, {200, 100}, kScreen, {}, kRight, {1564, 462}},
        {"Mutter's 1x1 stand-in off the screen", 2, {200, 100}, kScreen, QRect(-100, -100, 1, 1), kScreen, {412, 334}},
        {"a 1x1 window on the screen", 2, {200, 100}, kScreen, QRect(300, 300, 1, 1), kScreen, {412, 334}},
        {"a window on no screen", 2, {200, 100}, kScreen, QRect(5000, 0, 400, 300), kScreen, {412, 334}},
        // A window reaching past its screen: the part on the screen.
        {"half off the left edge", 2, {200, 100}, kScreen, QRect(-200, 100, 400, 300), kScreen, {0, 200}},
        {"mostly on the right screen", 2, {200, 100}, kScreen, QRect(924, 100, 600, 300), kScreen, {1174, 200}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Place(c.code, c.picture, c.screen, c.foreground, c.pointerScreen), c.want) << c.what;
    }
}

// Random placement covers the whole range of offsets, for pictures smaller than
// their area and for fitted ones, which keep the rest of the area's free side.
TEST(SplashPlacement, RandomStaysWithinTheDifferences) {
    struct Case {
        const char *what;
        int8_t code;
        QSize picture;
        std::optional<QRect> foreground;
        QRect corners;  // the rectangle the top-left corner must fill
    } cases[] = {
        {"smaller than the screen", 1, {200, 100}, {}, QRect(QPoint(0, 0), QPoint(823, 667))},
        {"wider than the screen", 1, {2048, 384}, {}, QRect(QPoint(0, 0), QPoint(0, 575))},
        {"smaller than the window",
         3,
         {200, 100},
         kWindow,
         QRect(QPoint(100, 100), QPoint(299, 299))},
        {"larger than the window",
         3,
         {500, 350},
         kWindow,
         QRect(QPoint(100, 100), QPoint(100, 119))},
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

// Every picture is seen whole: for the four codes, pictures smaller than, equal
// to, wider than, taller than and much larger than the screen and the active
// window land inside their area, scaled down to the largest size that fits
// with their proportions kept (within a pixel), and unscaled when they fit.
// Without a foreground window, the pointer's screen is the area.
TEST(SplashPlacement, EveryPictureFitsInsideItsArea) {
    const QRect screen(0, 0, 1600, 1000);
    const QRect window(300, 200, 640, 480);
    struct Case {
        const char *what;
        QSize picture;
        QSize onScreen, inWindow;  // the size shown in each area
    } cases[] = {
        {"smaller", {320, 240}, {320, 240}, {320, 240}},
        {"the window's size", {640, 480}, {640, 480}, {640, 480}},
        {"the screen's size", {1600, 1000}, {1600, 1000}, {640, 400}},
        {"wider", {3200, 400}, {1600, 200}, {640, 80}},
        {"taller", {300, 2000}, {150, 1000}, {72, 480}},
        {"a 60 MP photo", {9487, 6325}, {1499, 1000}, {640, 426}},
        {"a long strip", {100000, 3}, {1600, 1}, {640, 1}},
    };
    SetRandomSeed(7);
    for (const Case &c : cases) {
        for (int8_t code = 0; code < 4; ++code) {
            const QRect area = IsScreenPosition(code) ? screen : window;
            const QSize want = IsScreenPosition(code) ? c.onScreen : c.inWindow;
            for (int draw = 0; draw < (IsCentredPosition(code) ? 1 : 50); ++draw) {
                const QRect r = PlaceRect(code, c.picture, screen, window);
                const std::string what = std::string(c.what) + ", code " + std::to_string(code);
                ASSERT_EQ(r.size(), want) << what;
                EXPECT_TRUE(area.contains(r)) << what;
                // Proportions: the shown height is the picture's at the shown width, within a pixel.
                EXPECT_LE(std::abs(double(r.height()) - double(r.width()) * c.picture.height() / c.picture.width()),
                          1.0)
                    << what;
                if (IsCentredPosition(code)) {
                    EXPECT_EQ(r.center(), area.center()) << what;
                }
            }
        }
    }
    // No foreground window: fitted to the pointer's screen, whole.
    EXPECT_EQ(PlaceRect(2, {9487, 6325}, screen, std::nullopt, screen, {screen}), QRect(50, 0, 1499, 1000));
    EXPECT_TRUE(screen.contains(PlaceRect(3, {9487, 6325}, screen, std::nullopt, screen, {screen})));
    // The box a splash is decoded for: its area's size; none for the empty area.
    EXPECT_EQ(SplashBox(window), QSize(640, 480));
    EXPECT_FALSE(SplashBox(QRect(0, 0, 0, 0)).isValid());
}
