#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "TestSupport.h"
#include "Ugraphics.h"
#include "Usysutils.h"
#include "uSplash.h"

namespace {
TBitmap Picture(int w, int h, QColor colour = Qt::red) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return TBitmap(image);
}
}  // namespace

// The splash keeps its place and size as given; its window covers only the part
// that lies on the screen (the offscreen platform's), and shows there exactly the
// picture's pixels that belong there.
TEST(Splash, SetupPlacesSizesAndShowsWhatLiesOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        QPoint point;
        QSize size;
        uint8_t alpha;
        QRect window;
    } cases[] = {
        {{100, 50}, {80, 60}, 255, {100, 50, 80, 60}},
        // larger than the screen, overhanging all its edges
        {{-88, -66}, {1200, 900}, 128, screen},
        {{-30, 100}, {200, 150}, 1, {0, 100, 170, 150}},
        {{screen.width() - 10, screen.height() - 5}, {40, 40}, 200,
         {screen.width() - 10, screen.height() - 5, 10, 5}},
    };
    for (const auto &c : cases) {
        auto *splash = new TfmSplash;
        {
            // Each pixel tells its own place in the picture.
            QImage image(c.size, QImage::Format_RGB32);
            for (int y = 0; y < c.size.height(); ++y)
                for (int x = 0; x < c.size.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 7));
            splash->SetupSplash(TBitmap(image), c.alpha, 5000, c.point);
        }  // the caller's picture goes; the splash keeps its copy
        splash->show();
        EXPECT_EQ(splash->SplashRect(), QRect(c.point, c.size));
        EXPECT_EQ(splash->geometry(), c.window) << c.point.x();
        EXPECT_NEAR(splash->windowOpacity(), c.alpha / 255.0, 0.002);
        EXPECT_EQ(splash->Alpha(), c.alpha);
        EXPECT_EQ(splash->SplashTime(), 5000);
        const QImage shown = splash->grab().toImage();
        ASSERT_EQ(shown.size(), c.window.size());
        for (const QPoint at : {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1)}) {
            const QPoint inPicture = c.window.topLeft() + at - c.point;
            EXPECT_EQ(shown.pixel(at), qRgb(inPicture.x() % 256, inPicture.y() % 256, 7))
                << c.point.x() << " at " << at.x() << "," << at.y();
        }
        delete splash;
    }
}

// Wholly off the screen, nothing can be seen: the window is a pixel at its
// corner, and a time of 0 does not wait for a paint that an X server never asks
// for (the offscreen platform paints it anyway).
TEST(Splash, WhollyOffTheScreenIsAPixelAtItsCorner) {
    QPointer<TfmSplash> splash = new TfmSplash;
    splash->SetupSplash(Picture(50, 40), 255, 0, {-200, -100});
    splash->show();
    EXPECT_EQ(splash->geometry(), QRect(-200, -100, 1, 1));
    EXPECT_EQ(splash->SplashRect(), QRect(-200, -100, 50, 40));
    EXPECT_TRUE(WaitFor([&] { return splash.isNull(); }));
}

// Where the compositor blends by the pixels' alpha, the window is translucent,
// asks for no window opacity, and its pixels carry the opacity: premultiplied,
// also where the picture has transparent parts over the button face.
TEST(Splash, PaintedAlphaPutsTheOpacityIntoThePixels) {
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    image.setPixelColor(19, 9, Qt::transparent);
    auto *splash = new TfmSplash(TOpacityBlending::PaintedAlpha);
    splash->SetupSplash(TBitmap(TfmSplash::PaintReady(image)), 128, 5000, {10, 10});
    splash->show();
    EXPECT_TRUE(splash->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(splash->windowOpacity(), 1.0);
    QImage shown(splash->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    splash->render(&shown);
    const QRgb red = shown.pixel(0, 0);
    EXPECT_NEAR(qAlpha(red), 128, 1);
    EXPECT_NEAR(qRed(red), 128, 1);
    EXPECT_EQ(qGreen(red), 0);
    const QColor face = splash->palette().button().color();
    const QRgb corner = shown.pixel(19, 9);
    EXPECT_NEAR(qAlpha(corner), 128, 1);
    EXPECT_NEAR(qGreen(corner), face.green() * 128 / 255, 1);
    delete splash;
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

// The splash measures its time on the monotonic clock; here the test moves that
// clock by hand, and the splash's own timer still does the checking.
class SplashTime : public ::testing::Test {
protected:
    void SetUp() override { SetMonotonicSource([this] { return FNow; }); }
    void TearDown() override { SetMonotonicSource({}); }
    void AdvanceMs(int64_t ms) { FNow += ms * 1000000; }

    static QPointer<TfmSplash> Show(int32_t time, QPoint at = {0, 0}) {
        QPointer<TfmSplash> splash = new TfmSplash;
        splash->SetupSplash(Picture(20, 20), 255, time, at);
        splash->show();
        return splash;
    }

private:
    int64_t FNow = int64_t(1000) * 1000000000;
};

// Counts the paints a window received before it was closed.
class PaintsBeforeClose : public QObject {
public:
    int paints = 0, paintsAtClose = -1;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++paints;
        if (e->type() == QEvent::Close) paintsAtClose = paints;
        return false;
    }
};

TEST_F(SplashTime, ClosesAndFreesItselfOnceItsTimeIsUp) {
    QPointer<TfmSplash> splash = Show(120);
    // Checks run (the timer fires 120 ms of real time after showing and then every
    // millisecond), but 119 ms have passed on the splash's clock.
    AdvanceMs(119);
    EXPECT_FALSE(WaitFor([&] { return splash.isNull(); }, 400));
    AdvanceMs(1);
    EXPECT_TRUE(WaitFor([&] { return splash.isNull(); }));
}

TEST_F(SplashTime, ATimeOfZeroOrLessShowsThePictureForOneTick) {
    for (int32_t time : {0, -5}) {
        QPointer<TfmSplash> splash = new TfmSplash;
        PaintsBeforeClose paints;
        splash->installEventFilter(&paints);
        splash->SetupSplash(Picture(20, 20), 255, time, {0, 0});
        splash->show();
        // No time passes on the splash's clock: it is up at once.
        ASSERT_TRUE(WaitFor([&] { return splash.isNull(); })) << time;
        EXPECT_GE(paints.paintsAtClose, 1) << time << ": closed before it was drawn";
    }
}

TEST_F(SplashTime, SeveralLiveAtOnceEachOnItsOwnTime) {
    QPointer<TfmSplash> first = Show(150);
    AdvanceMs(50);
    QPointer<TfmSplash> second = Show(400, {5, 5});
    AdvanceMs(100);  // the first's time is up, 300 ms of the second's remain
    EXPECT_TRUE(WaitFor([&] { return first.isNull(); }));
    EXPECT_FALSE(second.isNull());
    // 420 ms after the first was shown, 370 ms after the second: the second's
    // checks (from 400 ms of real time on) must measure from its own showing.
    AdvanceMs(270);
    EXPECT_FALSE(WaitFor([&] { return second.isNull(); }, 600));
    AdvanceMs(30);
    EXPECT_TRUE(WaitFor([&] { return second.isNull(); }));
}

// The real clock and the real timer, without asserting how long it took.
TEST(Splash, ClosesOnTheRealClock) {
    QPointer<TfmSplash> splash = new TfmSplash;
    splash->SetupSplash(Picture(20, 20), 255, 30, {0, 0});
    splash->show();
    EXPECT_TRUE(WaitFor([&] { return splash.isNull(); }));
}
