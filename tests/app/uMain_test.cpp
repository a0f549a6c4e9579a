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
#include <QScreen>
#include <cstdlib>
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
