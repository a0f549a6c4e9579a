#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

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
