// The settings window as the splash engine's view: what it hands the engine
// (its controls, its menu, being shown or hidden) and what it shows of it (the
// tray's hint and icon), on the fake clock with real pictures, real splash
// windows and real events.
#include "uMain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImagingFixtures.h"
#include "SplashTestSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "Uimageslist.h"
#include "Ruvotrayicon.h"
#include "uSplash.h"

namespace {
class SplashWindow : public SplashTest {
protected:
    SplashWindow() : SplashTest(46000.25) {}
    // The window hidden to the tray with the given period.
    void Activate(TfmMain &fm, int32_t period) {
        fm.GetWorkingSettings().SetPeriod(period);
        fm.GetWorkingSettings().SetTime(60000);
        fm.hide();
    }
};

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0);

QString Hint(const TfmMain &fm) { return fm.trayIcon->Hint(); }
}  // namespace

// The window and its engine go while the preview and the scheduler wait for
// pictures being decoded: nothing is splashed, nothing is left running (ASan
// and TSan builds).
TEST_F(SplashWindow, DestroyedWhileItsPicturesDecode) {
    const std::string big = FDir.File("noise.png");
    ASSERT_TRUE(NoisePicture(3000, 2000).save(QString::fromStdString(big), "PNG"));
    ASSERT_TRUE(List().Add(big));
    {
        TTestWindow fm;
        fm.ImageSelected(List().Find(big));
        Advance(0.31);
        ASSERT_TRUE(WaitFor([&] { return fm.Preview().Decodes() == 1; }));
        Activate(fm, 0);
        fm.SplashNextPicture();
        ASSERT_TRUE(fm.Engine().Scheduler().IsDecodePending());
        ASSERT_GE(fm.Engine().Decoder().PendingCount(), 1);
    }
    EXPECT_FALSE(SplashComes(100));
    EXPECT_EQ(Splashes(), 0u);
}

// The window wires the scheduler to the tray: the hint names the next splash,
// why the program keeps quiet (the bus, or a full-screen window at the due
// moment), and the pause, whose icon and "Resume" hold across a restart and go
// when it ends by itself.
TEST_F(SplashWindow, TheTrayTellsTheNextSplashKeepingQuietAndThePause) {
    AddPicture("a.png", kRed);
    {
        TTestWindow fm;
        bool fullScreen = false;
        fm.Engine().Quiet().SetFullScreenQuery([&] { return fullScreen; });
        Activate(fm, 10);
        ASSERT_TRUE(WaitSplashes(1));
        EXPECT_EQ(Hint(fm), "Halvorix: next splash at 06:00:10");
        fm.Engine().Quiet().SetHeld(TQuietSource::NotificationsInhibited, true);
        EXPECT_EQ(Hint(fm), "Halvorix: not splashing while notifications are silenced");
        fm.Engine().Quiet().SetHeld(TQuietSource::ScreenSaver, true);
        EXPECT_EQ(Hint(fm), "Halvorix: not splashing while the screen is locked");
        fm.Engine().Quiet().SetHeld(TQuietSource::NotificationsInhibited, false);
        fm.Engine().Quiet().SetHeld(TQuietSource::ScreenSaver, false);
        EXPECT_EQ(Hint(fm), "Halvorix: next splash at 06:00:10");
        fullScreen = true;
        Advance(10.001);
        fm.RescheduleSplash();
        ASSERT_TRUE(WaitFor([&] { return Hint(fm) == "Halvorix: not splashing while a full-screen window is active"; }));
        EXPECT_FALSE(SplashComes());

        fm.acPauseShort->trigger();
        ASSERT_TRUE(WaitFor([&] { return fm.acResume->isVisible(); }));
        EXPECT_EQ(fm.trayIcon->IconIndex(), 2);
        EXPECT_EQ(Hint(fm), "Halvorix: paused until 06:16");
        EXPECT_FALSE(fm.Engine().Scheduler().IsWaiting());
    }
    Advance(60);
    TTestWindow fm;
    Activate(fm, 10);
    EXPECT_TRUE(fm.Engine().Pause().IsPaused());
    EXPECT_EQ(fm.trayIcon->IconIndex(), 2);
    EXPECT_TRUE(fm.acResume->isVisible());
    EXPECT_EQ(Hint(fm), "Halvorix: paused until 06:16");
    EXPECT_FALSE(SplashComes(150));

    Advance(14 * 60 + 50);  // 06:16
    fm.RescheduleSplash();
    ASSERT_TRUE(WaitSplashes(2));
    ASSERT_TRUE(WaitFor([&] { return fm.trayIcon->IconIndex() == 3; }));
    EXPECT_FALSE(fm.acResume->isVisible());
    EXPECT_EQ(Hint(fm), "Halvorix: next splash at 06:16:10");
}

// The hint while the window is shown, and with nothing to splash until the
// list gains a picture while the window is hidden.
TEST_F(SplashWindow, TheHintWithTheWindowShownAndAnEmptyList) {
    TTestWindow fm;
    fm.show();
    EXPECT_EQ(Hint(fm), "Halvorix");
    Activate(fm, 10);
    ASSERT_TRUE(WaitFor([&] { return Hint(fm) == "Halvorix: no pictures in the list"; }));
    AddPicture("a.png", kRed);
    ASSERT_TRUE(WaitSplashes(1));
    ASSERT_TRUE(WaitFor([&] { return Hint(fm) == "Halvorix: next splash at 06:00:10"; }));
    fm.show();
    EXPECT_EQ(Hint(fm), "Halvorix");
}



// Whatever withdraws the waiting picture drops its splash unshown and frees it;
// the window that goes frees it too.
TEST_F(SplashWindow, AWithdrawnPictureTakesItsSplashUnshown) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    struct Case {
        const char *name;
        std::function<void(TfmMain &, bool &fullScreen)> cancel;
    };
    const Case cases[] = {
        {"the opacity changed", [](TfmMain &fm, bool &) { fm.tbAlpha->setValue(fm.tbAlpha->value() - 10); }},
        {"the time changed", [](TfmMain &fm, bool &) { fm.edSplashTime->setText("250"); }},
        {"the window shown", [](TfmMain &fm, bool &) { fm.show(); }},
        {"paused from the tray", [](TfmMain &fm, bool &) { fm.acPauseShort->trigger(); }},
        {"notifications silenced",
         [](TfmMain &fm, bool &) { fm.Engine().Quiet().SetHeld(TQuietSource::NotificationsInhibited, true); }},
        {"a full-screen window at the moment",
         [this](TfmMain &, bool &fullScreen) {
             fullScreen = true;
             Advance(0.011);
         }},
    };
    for (const Case &c : cases) {
        auto fm = std::make_unique<TTestWindow>();
        bool fullScreen = false;
        fm->Engine().Quiet().SetFullScreenQuery([&] { return fullScreen; });
        Activate(*fm, 1);
        ASSERT_TRUE(WaitSplashes(Splashes() + 1)) << c.name;
        Advance(0.99);
        fm->RescheduleSplash();
        ASSERT_TRUE(WaitFor([] { return PreparedSplash() != nullptr; })) << c.name;
        TfmSplash *prepared = PreparedSplash();
        bool freed = false;
        QObject::connect(prepared, &QObject::destroyed, [&] { freed = true; });
        const size_t before = Splashes();
        c.cancel(*fm, fullScreen);
        EXPECT_TRUE(WaitFor([&] { return freed; })) << c.name;
        EXPECT_EQ(Splashes(), before) << c.name;  // never shown
        EXPECT_FALSE(SplashComes()) << c.name;
        fm->Engine().Pause().Resume();
        fm.reset();
        // Only shown splashes are left, each to free itself when its time is up.
        for (TfmSplash *splash : LiveSplashes()) EXPECT_TRUE(splash->isVisible()) << c.name;
        for (TfmSplash *splash : LiveSplashes()) delete splash;
    }

    // The window goes with a splash made ahead.
    auto fm = std::make_unique<TTestWindow>();
    Activate(*fm, 1);
    ASSERT_TRUE(WaitSplashes(Splashes() + 1));
    Advance(0.99);
    fm->RescheduleSplash();
    ASSERT_TRUE(WaitFor([] { return PreparedSplash() != nullptr; }));
    bool freed = false;
    QObject::connect(PreparedSplash(), &QObject::destroyed, [&] { freed = true; });
    fm.reset();
    EXPECT_TRUE(freed);
}

