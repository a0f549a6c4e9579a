// The splash engine of the settings window, driven through its working copy and
// the catalogue, on the fake clock: real pictures in a temporary folder, decoded
// on the worker, and real splash windows.
#include "uMain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QScreen>
#include <cstdlib>
#include <functional>
#include <memory>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "ImagingFixtures.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "Uabstractsettings.h"
#include "Ufactory.h"
#include "Ugraphics.h"
#include "Uimageslist.h"
#include "Ruvotrayicon.h"
#include "Usplashpause.h"
#include "Usplashplacement.h"
#include "Udesktop.h"
#include "Urandom.h"
#include "Usysutils.h"
#include "uSplash.h"

namespace {
constexpr double kDay = 86400.0;

// Notes every splash window as it is shown: its picture's colour, place and time.
class SplashRecorder : public QObject {
public:
    struct Shown {
        QRgb colour;
        QPoint pos;
        TDateTime at;
        TfmSplash *splash;
    };
    std::vector<Shown> shown;

    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Show)
            if (auto *splash = qobject_cast<TfmSplash *>(object))
                shown.push_back({splash->Picture().pixel(0, 0), splash->SplashRect().topLeft(), Now(),
                                  splash});
        return false;
    }
};

class SplashEngine : public WindowTest {
protected:
    SplashEngine() : WindowTest(46000.25) {}
    void SetUp() override {
        WindowTest::SetUp();
        qApp->installEventFilter(&FRecorder);
    }
    void TearDown() override {
        qApp->removeEventFilter(&FRecorder);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfmSplash *>(w)) delete w;
        WindowTest::TearDown();
    }


    // The names of the pictures splashed so far, in order.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto &s : FRecorder.shown) names.push_back(NameOf(s.colour));
        return names;
    }
    size_t Splashes() const { return FRecorder.shown.size(); }
    const SplashRecorder::Shown &Last() const { return FRecorder.shown.back(); }
    bool WaitSplashes(size_t n) {
        return WaitFor([&] { return Splashes() >= n; });
    }
    // Gives the engine time to act: true when a splash came that should not.
    bool SplashComes(int ms = 60) {
        const size_t before = Splashes();
        return WaitFor([&] { return Splashes() > before; }, ms);
    }
    // The engine's window, hidden to the tray with the given period.
    void Activate(TfmMain &fm, int32_t period) {
        fm.GetWorkingSettings().SetPeriod(period);
        fm.GetWorkingSettings().SetTime(60000);
        fm.hide();
    }

private:
    SplashRecorder FRecorder;
};

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255);
}  // namespace

// The window hands its scheduler the working copy and the pictures to splash:
// the splash takes the working copy's time and opacity, the opacity's low 8 bits.
TEST_F(SplashEngine, SplashesWithTheWorkingCopysTimeAndOpacity) {
    AddPicture("a.png", kRed);
    TfmMain fm;
    const TDateTime hidden = Clock();
    Activate(fm, 1);
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_DOUBLE_EQ(fm.GetLastSplashTime(), hidden);
    EXPECT_EQ(fm.GetSplashCount(), 1);
    fm.GetWorkingSettings().SetAlpha(256 + 100);
    fm.GetWorkingSettings().SetTime(4321);
    Advance(1.001);
    fm.RescheduleSplash();
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_EQ(Last().splash->SplashTime(), 4321);
    EXPECT_NEAR(Last().splash->windowOpacity(), 100 / 255.0, 0.002);
    EXPECT_EQ(Names(), (std::vector<std::string>(2, "a.png")));
}

// Shown, the window pauses splashing; hidden again after a minute, it splashes at
// once; hidden again within the period, it waits for the period's end.
TEST_F(SplashEngine, ShowingPausesAndHidingResumes) {
    AddPicture("a.png", kRed);
    TfmMain fm;
    Activate(fm, 10);
    ASSERT_TRUE(WaitSplashes(1));
    const TDateTime first = fm.GetLastSplashTime();
    EXPECT_TRUE(fm.IsWaitingToSplash());

    fm.show();
    EXPECT_FALSE(fm.IsSplashingActive());
    EXPECT_FALSE(fm.IsWaitingToSplash());
    Advance(60);
    EXPECT_FALSE(SplashComes(250));  // two ticks of the window's own timer

    fm.hide();
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_DOUBLE_EQ(fm.GetLastSplashTime(), first + 60 / kDay);

    Advance(1);
    fm.show();
    fm.hide();
    EXPECT_FALSE(SplashComes());
    Advance(8.999);
    fm.RescheduleSplash();
    EXPECT_FALSE(SplashComes());
    Advance(0.002);
    fm.RescheduleSplash();
    ASSERT_TRUE(WaitSplashes(3));
}

// The window goes while its scheduler and its preview wait for pictures being
// decoded: nothing is splashed, nothing is left running (ASan and TSan builds).
TEST_F(SplashEngine, DestroyedWhileItsPicturesDecode) {
    QImage noise(3000, 2000, QImage::Format_RGB32);
    uint32_t seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) line[x] = (seed = seed * 1664525u + 1013904223u) | 0xFF000000u;
    }
    const std::string big = FDir.File("noise.png");
    ASSERT_TRUE(noise.save(QString::fromStdString(big), "PNG"));
    ASSERT_TRUE(List().Add(big));
    {
        TfmMain fm;
        fm.ImageSelected(List().Find(big));
        Advance(0.31);
        ASSERT_TRUE(WaitFor([&] { return fm.PreviewDecodes() == 1; }));
        Activate(fm, 0);
        fm.SplashNextPicture();
        ASSERT_TRUE(fm.IsDecodePending());
        ASSERT_TRUE(fm.Decoder().PendingCount() >= 1);
    }
    EXPECT_FALSE(SplashComes(100));
    EXPECT_EQ(Splashes(), 0u);
}

// "Centered at screen" is measured on the primary screen, in screen pixels.
TEST_F(SplashEngine, CentresOnThePrimaryScreen) {
    TfmMain fm;
    fm.GetWorkingSettings().SetPosition(0);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(kRed);
    fm.SplashPicture(TBitmap(image));
    ASSERT_EQ(Splashes(), 1u);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(Last().pos,
              screen.topLeft() + QPoint((screen.width() - 200) / 2, (screen.height() - 100) / 2));
    EXPECT_EQ(fm.GetSplashCount(), 0);  // a splash by hand is no scheduled one
    EXPECT_EQ(fm.GetLastSplashTime(), 0.0);
}

// A picture larger than the screen is decoded at the size it is shown at and
// splashed whole, centred or at random, inside the screen; a whole picture
// handed to SplashPicture is scaled down to fit as well.
TEST_F(SplashEngine, APictureLargerThanTheScreenIsSplashedWholeInsideIt) {
    const std::string path = FDir.File("photo.jpg");
    ASSERT_TRUE(QuadrantPicture(3000, 2000).save(QString::fromStdString(path), "JPEG"));
    ASSERT_TRUE(List().Add(path));
    TfmMain fm;
    const QRect screen = ScreenPixels(*QGuiApplication::primaryScreen());
    const QSize fitted = QSize(3000, 2000).scaled(screen.size(), Qt::KeepAspectRatio);
    std::vector<TfmSplash *> splashes;
    for (int8_t code : {0, 1}) {
        fm.GetWorkingSettings().SetPosition(code);
        fm.SplashNextPicture();
        ASSERT_TRUE(WaitSplashes(splashes.size() + 1)) << int(code);
        TfmSplash *splash = Last().splash;
        EXPECT_EQ(fm.SplashDecodedSize(), fitted) << int(code);
        EXPECT_EQ(splash->Picture().size(), fitted) << int(code);
        EXPECT_EQ(splash->SplashRect().size(), fitted) << int(code);
        EXPECT_TRUE(screen.contains(splash->SplashRect())) << int(code);
        // The whole picture: its four corners' colours at the splash's corners.
        const QImage &shown = splash->Picture();
        const int r = shown.width() - 3, b = shown.height() - 3;
        for (const auto &[x, y, want] : {std::tuple{2, 2, kRed}, {r, 2, kGreen}, {2, b, kBlue},
                                         {r, b, qRgb(255, 255, 255)}}) {
            const QRgb got = shown.pixel(x, y);
            EXPECT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                          std::abs(qBlue(got) - qBlue(want)),
                      30)
                << int(code) << " at " << x << "," << y;
        }
        splashes.push_back(splash);
    }
    EXPECT_EQ(splashes[0]->SplashRect().center(), screen.center());

    fm.GetWorkingSettings().SetPosition(0);
    fm.SplashPicture(TBitmap(QuadrantPicture(screen.width() * 2, screen.height())));
    ASSERT_EQ(Splashes(), 3u);
    EXPECT_EQ(Last().splash->SplashRect().size(), QSize(screen.width(), screen.height() / 2));
    EXPECT_TRUE(screen.contains(Last().splash->SplashRect()));
}

namespace {
QString Hint(const TfmMain &fm) { return fm.trayIcon->Hint(); }
}  // namespace

// The window wires the scheduler to the tray: the hint names the next splash,
// why the program keeps quiet (the bus, or a full-screen window at the due
// moment), and the pause, whose icon and "Resume" hold across a restart and go
// when it ends by itself.
TEST_F(SplashEngine, TheTrayTellsTheNextSplashKeepingQuietAndThePause) {
    AddPicture("a.png", kRed);
    {
        TfmMain fm;
        bool fullScreen = false;
        fm.Quiet().SetFullScreenQuery([&] { return fullScreen; });
        Activate(fm, 10);
        ASSERT_TRUE(WaitSplashes(1));
        EXPECT_EQ(Hint(fm), "Halvorix: next splash at 06:00:10");
        fm.Quiet().SetHeld(TQuietSource::NotificationsInhibited, true);
        EXPECT_EQ(Hint(fm), "Halvorix: not splashing while notifications are silenced");
        fm.Quiet().SetHeld(TQuietSource::ScreenSaver, true);
        EXPECT_EQ(Hint(fm), "Halvorix: not splashing while the screen is locked");
        fm.Quiet().SetHeld(TQuietSource::NotificationsInhibited, false);
        fm.Quiet().SetHeld(TQuietSource::ScreenSaver, false);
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
        EXPECT_FALSE(fm.IsWaitingToSplash());
    }
    Advance(60);
    TfmMain fm;
    Activate(fm, 10);
    EXPECT_TRUE(fm.Pause().IsPaused());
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

// The hint while the window is shown, and with nothing to splash.
TEST_F(SplashEngine, TheHintWithTheWindowShownAndAnEmptyList) {
    TfmMain fm;
    fm.show();
    EXPECT_EQ(Hint(fm), "Halvorix");
    Activate(fm, 10);
    ASSERT_TRUE(WaitFor([&] { return Hint(fm) == "Halvorix: no pictures in the list"; }));
    fm.show();
    EXPECT_EQ(Hint(fm), "Halvorix");
}

namespace {
// The splash windows that exist: shown ones until their time is up, and one
// made ahead of its moment.
std::vector<TfmSplash *> LiveSplashes() {
    std::vector<TfmSplash *> splashes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *splash = qobject_cast<TfmSplash *>(w)) splashes.push_back(splash);
    return splashes;
}
// The splash made ahead: its native window made, not shown.
TfmSplash *PreparedSplash() {
    for (TfmSplash *splash : LiveSplashes())
        if (!splash->isVisible() && splash->testAttribute(Qt::WA_WState_Created)) return splash;
    return nullptr;
}
// The rectangle the generator seeded with seed gives, the generator left as it was.
QRect SeededPlace(uint32_t seed, const QRect &area, QSize picture, int8_t code) {
    const TRandomState before = RandomState();
    SetRandomSeed(seed);
    const QRect rect = PlaceSplash(area, picture, code);
    SetRandomState(before);
    return rect;
}

// A window system with a foreground window, which the offscreen platform has
// not: the test moves it and reads what is handed back.
class TStandInDesktop : public TDesktop {
public:
    TNativeWindow foreground = 7;
    QRect rect{100, 80, 400, 300};
    std::vector<TNativeWindow> handedBack;
    TNativeWindow GetForegroundWindow() override { return foreground; }
    bool GetWindowRect(TNativeWindow window, TScreenRect &out) override {
        if (window != foreground) return false;
        out = {rect.left(), rect.top(), rect.width(), rect.height()};
        return true;
    }
    void SetForegroundWindow(TNativeWindow window) override { handedBack.push_back(window); }
    bool ForegroundMayBeHidden() override { return false; }
    void SetTaskbarButton(TNativeWindow, bool) override {}
    void SetShowsNormal(TNativeWindow) override {}
    bool GetFrameExtents(TNativeWindow, TFrameExtents &) override { return false; }
    bool FollowIconic(TNativeWindow, std::function<void(bool)>) override { return false; }
    bool IsFullScreen(TNativeWindow) override { return false; }
    TOpacityBlending GetOpacityBlending() override { return TOpacityBlending::WindowOpacity; }
};
}  // namespace

// The picture decoded ahead is splashed by a window made while it waited: not
// shown before its moment, shown at it, where the direct path would put it.
TEST_F(SplashEngine, TheNextSplashIsMadeAheadAndShownOnTheDot) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    const QRect screen = ScreenPixels(*QGuiApplication::primaryScreen());
    for (int8_t code : {0, 1}) {
        TfmMain fm;
        fm.SetSortOrder(soName);  // a random order would draw from the generator too
        fm.GetWorkingSettings().SetPosition(code);
        Activate(fm, 1);
        const size_t first = Splashes();
        ASSERT_TRUE(WaitSplashes(first + 1)) << int(code);  // due at once: shown as it comes
        SetRandomSeed(31);
        Advance(0.99);
        fm.RescheduleSplash();
        ASSERT_TRUE(WaitFor([] { return PreparedSplash() != nullptr; })) << int(code);
        TfmSplash *prepared = PreparedSplash();
        const QRect expected = SeededPlace(31, screen, QSize(4, 4), code);
        EXPECT_EQ(prepared->SplashRect(), expected) << int(code);
        EXPECT_FALSE(SplashComes()) << int(code);
        EXPECT_FALSE(prepared->isVisible()) << int(code);

        Advance(0.011);
        ASSERT_TRUE(WaitSplashes(first + 2)) << int(code);
        EXPECT_EQ(Last().splash, prepared) << int(code);
        EXPECT_TRUE(prepared->isVisible()) << int(code);
        EXPECT_EQ(prepared->SplashRect(), expected) << int(code);
        EXPECT_EQ(PreparedSplash(), nullptr) << int(code);
        EXPECT_EQ(Names().back(), "a.png") << int(code);
    }
}

// Whatever withdraws the waiting picture drops its splash unshown and frees it;
// the window that goes frees it too.
TEST_F(SplashEngine, AWithdrawnPictureTakesItsSplashUnshown) {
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
         [](TfmMain &fm, bool &) { fm.Quiet().SetHeld(TQuietSource::NotificationsInhibited, true); }},
        {"a full-screen window at the moment",
         [this](TfmMain &, bool &fullScreen) {
             fullScreen = true;
             Advance(0.011);
         }},
    };
    for (const Case &c : cases) {
        auto fm = std::make_unique<TfmMain>();
        bool fullScreen = false;
        fm->Quiet().SetFullScreenQuery([&] { return fullScreen; });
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
        fm->Pause().Resume();
        fm.reset();
        // Only shown splashes are left, each to free itself when its time is up.
        for (TfmSplash *splash : LiveSplashes()) EXPECT_TRUE(splash->isVisible()) << c.name;
        for (TfmSplash *splash : LiveSplashes()) delete splash;
    }

    // The window goes with a splash made ahead.
    auto fm = std::make_unique<TfmMain>();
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

// Inside the active window, the area is looked at again at the moment: a
// window moved, resized or changed meanwhile gets the splash where the direct
// path would put it then, scaled down when it no longer fits, and the
// foreground read at the moment is handed back.
TEST_F(SplashEngine, InsideTheActiveWindowTheAreaAtTheMomentCounts) {
    const std::string path = FDir.File("wide.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(kBlue);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    ASSERT_TRUE(List().Add(path));
    struct Case {
        int8_t code;
        TNativeWindow foreground;  // at the moment
        QRect area;                // at the moment
        QSize shown;
    };
    const QRect before(100, 80, 400, 300);
    const Case cases[] = {
        {2, 7, before, QSize(40, 30)},
        {3, 7, before, QSize(40, 30)},
        {2, 7, QRect(300, 200, 400, 300), QSize(40, 30)},
        {3, 7, QRect(-50, 20, 200, 120), QSize(40, 30)},
        {3, 8, QRect(500, 40, 20, 20), QSize(20, 15)},
        {2, 8, QRect(10, 10, 30, 60), QSize(30, 22)},
    };
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.code) + " in " + std::to_string(c.area.x()) + "," +
                                 std::to_string(c.area.width());
        auto owned = std::make_unique<TStandInDesktop>();
        TStandInDesktop *desktop = owned.get();
        TfmMain fm;
        fm.SetSortOrder(soName);
        fm.UseDesktop(std::move(owned));
        fm.GetWorkingSettings().SetPosition(c.code);
        Activate(fm, 1);
        ASSERT_TRUE(WaitSplashes(Splashes() + 1)) << name;
        SetRandomSeed(57);
        Advance(0.99);
        fm.RescheduleSplash();
        ASSERT_TRUE(WaitFor([] { return PreparedSplash() != nullptr; })) << name;
        TfmSplash *prepared = PreparedSplash();
        EXPECT_EQ(prepared->SplashRect(), SeededPlace(57, before, QSize(40, 30), c.code)) << name;

        desktop->foreground = c.foreground;
        desktop->rect = c.area;
        desktop->handedBack.clear();
        Advance(0.011);
        ASSERT_TRUE(WaitFor([&] { return prepared->isVisible(); })) << name;
        EXPECT_EQ(Last().splash, prepared) << name;
        EXPECT_EQ(prepared->SplashRect(), SeededPlace(57, c.area, QSize(40, 30), c.code)) << name;
        EXPECT_EQ(prepared->SplashRect().size(), c.shown) << name;
        EXPECT_EQ(prepared->Picture().size(), c.shown) << name;
        EXPECT_EQ(desktop->handedBack, std::vector<TNativeWindow>{c.foreground}) << name;
    }
}
