#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include "Ugraphics.h"
#include "uSplash.h"

namespace {
TBitmap Picture(int w, int h, QColor colour = Qt::red) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return TBitmap(image);
}
}  // namespace

TEST(Splash, SetupPlacesSizesAndCopies) {
    struct Case {
        QPoint point;
        QSize size;
        uint8_t alpha;
    } cases[] = {
        {{100, 50}, {80, 60}, 255},
        {{-88, -66}, {1200, 900}, 128},  // larger than the screen, overhanging it
        {{0, 0}, {1, 1}, 1},
    };
    for (const auto &c : cases) {
        auto *splash = new TfmSplash;
        {
            TBitmap picture = Picture(c.size.width(), c.size.height());
            splash->SetupSplash(picture, c.alpha, 5000, c.point);
        }  // the caller's picture goes; the splash keeps its copy
        splash->show();
        EXPECT_EQ(splash->pos(), c.point);
        EXPECT_EQ(splash->size(), c.size);
        EXPECT_EQ(splash->geometry().topLeft(), c.point);
        EXPECT_NEAR(splash->windowOpacity(), c.alpha / 255.0, 0.002);
        EXPECT_EQ(splash->Picture().size(), c.size);
        EXPECT_EQ(splash->Picture().pixelColor(0, 0), QColor(Qt::red));
        EXPECT_EQ(splash->SplashTime(), 5000);
        delete splash;
    }
}

// Focus and taskbar are the window system's: the offscreen platform activates every
// window it shows, so the end-to-end test checks them on a real X server. Here:
// the window asks for them.
TEST(Splash, AsksForNoFrameNoFocusNoTaskbarButton) {
    TfmSplash splash;
    const Qt::WindowFlags flags = splash.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);  // tool windows have no taskbar button
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(splash.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(splash.focusPolicy(), Qt::NoFocus);
}

TEST(Splash, ClosesAndFreesItselfWhenItsTimeIsUp) {
    for (int time : {120, 0, -5}) {
        QPointer<TfmSplash> splash = new TfmSplash;
        TBitmap picture = Picture(20, 20);
        splash->SetupSplash(picture, 255, time, {0, 0});
        QElapsedTimer clock;
        clock.start();
        splash->show();
        QTest::qWait(1);  // deferred deletion needs the loop
        if (time > 0) {
            EXPECT_FALSE(splash.isNull());
        }
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 2000);
        const qint64 elapsed = clock.elapsed();
        if (time > 0) {
            EXPECT_GE(elapsed, time);
            EXPECT_LT(elapsed, time + 100);
        } else {
            EXPECT_LT(elapsed, 100) << time;  // closes at the first check
        }
    }
}

TEST(Splash, SeveralLiveAtOnceEachOnItsOwnTime) {
    QPointer<TfmSplash> first = new TfmSplash, second = new TfmSplash;
    TBitmap picture = Picture(20, 20);
    first->SetupSplash(picture, 255, 150, {0, 0});
    second->SetupSplash(picture, 255, 400, {5, 5});
    first->show();
    QTest::qWait(50);
    second->show();
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 1000);
    EXPECT_FALSE(second.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 1000);
}
