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
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "Uabstractsettings.h"
#include "Ufactory.h"
#include "Ugraphics.h"
#include "Uimageslist.h"
#include "Ruvotrayicon.h"
#include "Usplashpause.h"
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

    // A 4x4 picture of one colour, added to the catalogue under name.
    std::string AddPicture(const std::string &name, QRgb colour) {
        const std::string path = FDir.File(name);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        EXPECT_TRUE(List().Add(path)) << name;
        FNames[colour | 0xff000000] = name;
        return path;
    }

    // The names of the pictures splashed so far, in order.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto &s : FRecorder.shown) names.push_back(FNames[s.colour]);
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
    std::map<QRgb, std::string> FNames;
};

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255);
}  // namespace

// Sorted by name, the counter is increased before use: b, c, a, b, c, each more
// than one period after the start of the one before, the first at once.
TEST_F(SplashEngine, WalksTheSortedPicturesOnePeriodApartStartToStart) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    AddPicture("c.png", kBlue);
    TfmMain fm;
    List().SetSortOrder(soName);
    const TDateTime hidden = Clock();
    Activate(fm, 1);
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_DOUBLE_EQ(fm.GetLastSplashTime(), hidden);
    for (size_t n = 2; n <= 5; ++n) {
        Advance(0.999);
        fm.RescheduleSplash();
        EXPECT_FALSE(SplashComes()) << "splash " << n << " came before its period was over";
        Advance(0.002);
        fm.RescheduleSplash();
        ASSERT_TRUE(WaitSplashes(n));
        EXPECT_DOUBLE_EQ(fm.GetLastSplashTime(), Clock());
        EXPECT_DOUBLE_EQ(Last().at, Clock());
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "c.png", "a.png", "b.png", "c.png"}));
    EXPECT_EQ(fm.GetSplashCount(), 5);
    // The splash takes the working copy's time and opacity, the opacity's low 8 bits.
    fm.GetWorkingSettings().SetAlpha(256 + 100);
    fm.GetWorkingSettings().SetTime(4321);
    Advance(1.001);
    fm.RescheduleSplash();
    ASSERT_TRUE(WaitSplashes(6));
    EXPECT_EQ(Last().splash->SplashTime(), 4321);
    EXPECT_NEAR(Last().splash->windowOpacity(), 100 / 255.0, 0.002);
}

TEST_F(SplashEngine, OnePictureEveryTimeAndAnEmptyCatalogueNever) {
    TfmMain fm;
    Activate(fm, 1);
    EXPECT_FALSE(SplashComes(150));
    EXPECT_EQ(fm.GetSplashCount(), 0);  // an empty catalogue changes nothing
    EXPECT_EQ(fm.GetLastSplashTime(), 0.0);

    AddPicture("only.png", kRed);
    fm.show();
    fm.hide();
    ASSERT_TRUE(WaitSplashes(1));
    for (size_t n = 2; n <= 3; ++n) {
        Advance(1.001);
        fm.RescheduleSplash();
        ASSERT_TRUE(WaitSplashes(n));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>(3, "only.png")));
}

// A picture gone from disk is skipped: FLastSplashTime stays, the next one comes
// about 100 ms after the failed attempt, and the entry stays listed.
TEST_F(SplashEngine, SkipsAPictureThatNoLongerDecodes) {
    AddPicture("a.png", kRed);
    const std::string gone = AddPicture("b.png", kGreen);
    AddPicture("c.png", kBlue);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));
    TfmMain fm;
    List().SetSortOrder(soName);
    const TDateTime attempt = Clock();
    Activate(fm, 10);
    ASSERT_TRUE(WaitFor([&] { return fm.GetSplashCount() == 1 && !fm.IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(fm.GetLastSplashTime(), 0.0);
    Advance(0.099);
    fm.RescheduleSplash();
    EXPECT_FALSE(SplashComes());
    Advance(0.002);
    fm.RescheduleSplash();
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_EQ(Names(), std::vector<std::string>{"c.png"});
    EXPECT_NEAR((fm.GetLastSplashTime() - attempt) * kDay, 0.101, 1e-6);
    EXPECT_EQ(fm.GetSplashCount(), 2);
    ASSERT_TRUE(List().Find(gone));
    EXPECT_TRUE(List().Find(gone)->DecodeFailed());
}

TEST_F(SplashEngine, DoNotSplashNeverSplashesAndWaitsForNothing) {
    AddPicture("a.png", kRed);
    TfmMain fm;
    Activate(fm, 0);
    EXPECT_FALSE(fm.IsSplashingActive());
    EXPECT_FALSE(fm.IsWaitingToSplash());
    Advance(3600);
    fm.RescheduleSplash();
    EXPECT_FALSE(SplashComes(150));
    EXPECT_EQ(fm.GetSplashCount(), 0);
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

// The picture decoded for an attempt is splashed only if its entry is still
// listed and the window stayed hidden; no second attempt starts meanwhile.
TEST_F(SplashEngine, DropsThePictureOfARemovedEntryOrAShownWindow) {
    const std::string a = AddPicture("a.png", kRed);
    const std::string b = AddPicture("b.png", kGreen);
    TfmMain fm;
    List().SetSortOrder(soName);
    Activate(fm, 0);  // attempts made here only

    fm.SplashNextPicture();  // position 1: b
    ASSERT_TRUE(fm.IsDecodePending());
    fm.SplashNextPicture();
    EXPECT_EQ(fm.GetSplashCount(), 1);
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_EQ(Names().back(), "b.png");

    fm.SplashNextPicture();  // position 0: a, removed while it decodes
    ASSERT_TRUE(fm.IsDecodePending());
    List().Remove(List().Find(a));
    ASSERT_TRUE(WaitFor([&] { return !fm.IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());

    fm.SplashNextPicture();  // the only one left: b, and the list is cleared
    ASSERT_TRUE(fm.IsDecodePending());
    List().Clear();
    ASSERT_TRUE(WaitFor([&] { return !fm.IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());

    AddPicture("c.png", kBlue);
    fm.SplashNextPicture();
    ASSERT_TRUE(fm.IsDecodePending());
    fm.show();
    fm.hide();
    ASSERT_TRUE(WaitFor([&] { return !fm.IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(Splashes(), 1u);
    EXPECT_EQ(fm.GetLastSplashTime(), Clock());  // only the one splash stamped it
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

namespace {
QString Hint(const TfmMain &fm) { return fm.trayIcon->Hint(); }
}  // namespace

// While the bus says to keep quiet no timer waits; the splashes due meanwhile are
// skipped, a period apart, and the next comes a period after the last skipped one.
// The skips are no attempts: the order goes on where it stopped.
TEST_F(SplashEngine, KeptQuietByTheBusTheDueSplashesAreSkipped) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    TfmMain fm;
    List().SetSortOrder(soName);
    Activate(fm, 10);
    ASSERT_TRUE(WaitSplashes(1));
    const TDateTime first = fm.GetLastSplashTime();
    EXPECT_EQ(Hint(fm), "Halvorix: next splash at 06:00:10");

    fm.Quiet().SetHeld(TQuietSource::NotificationsInhibited, true);
    EXPECT_FALSE(fm.IsWaitingToSplash());
    EXPECT_EQ(Hint(fm), "Halvorix: not splashing while notifications are silenced");
    Advance(25);  // due at 10 s and 20 s
    fm.RescheduleSplash();
    EXPECT_FALSE(SplashComes());
    fm.Quiet().SetHeld(TQuietSource::ScreenSaver, true);
    EXPECT_EQ(Hint(fm), "Halvorix: not splashing while the screen is locked");
    fm.Quiet().SetHeld(TQuietSource::NotificationsInhibited, false);
    fm.Quiet().SetHeld(TQuietSource::ScreenSaver, false);
    EXPECT_TRUE(fm.IsWaitingToSplash());
    EXPECT_EQ(Hint(fm), "Halvorix: next splash at 06:00:30");
    EXPECT_FALSE(SplashComes());
    Advance(4.999);
    fm.RescheduleSplash();
    EXPECT_FALSE(SplashComes());
    Advance(0.002);
    fm.RescheduleSplash();
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_NEAR((fm.GetLastSplashTime() - first) * kDay, 30.001, 1e-6);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "a.png"}));
    EXPECT_EQ(fm.GetSplashCount(), 2);
}

// A full-screen window is looked for when a splash falls due: that one is
// skipped and the next is due a period later, when it is looked for again.
TEST_F(SplashEngine, AFullScreenWindowAtTheDueMomentSkipsThatSplash) {
    AddPicture("a.png", kRed);
    TfmMain fm;
    bool fullScreen = false;
    int asked = 0;
    fm.Quiet().SetFullScreenQuery([&] {
        ++asked;
        return fullScreen;
    });
    Activate(fm, 10);
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_EQ(asked, 1);
    fullScreen = true;
    Advance(10.001);
    fm.RescheduleSplash();
    ASSERT_TRUE(WaitFor([&] { return asked == 2; }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(Hint(fm), "Halvorix: not splashing while a full-screen window is active");
    EXPECT_TRUE(fm.IsWaitingToSplash());
    fullScreen = false;
    Advance(9.998);
    fm.RescheduleSplash();
    EXPECT_FALSE(SplashComes());
    Advance(0.003);
    fm.RescheduleSplash();
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_EQ(Hint(fm), "Halvorix: next splash at 06:00:30");
}

// A pause from the tray menu: no splash and no timer waiting, the paused icon
// and hint; it is still there after a restart; at its end splashing goes on by
// itself, and the icon, the hint and the menu are as before.
TEST_F(SplashEngine, APauseHoldsAcrossARestartAndEndsByItself) {
    AddPicture("a.png", kRed);
    {
        TfmMain fm;
        Activate(fm, 10);
        ASSERT_TRUE(WaitSplashes(1));
        Advance(20);
        fm.acPauseShort->trigger();
        ASSERT_TRUE(WaitFor([&] { return fm.acResume->isVisible(); }));
        EXPECT_EQ(fm.trayIcon->IconIndex(), 2);
        EXPECT_EQ(Hint(fm), "Halvorix: paused until 06:16");
        EXPECT_FALSE(fm.IsWaitingToSplash());
        fm.RescheduleSplash();
        EXPECT_FALSE(SplashComes());
    }
    Advance(60);
    TfmMain fm;
    fm.GetWorkingSettings().SetPeriod(10);
    fm.GetWorkingSettings().SetTime(60000);
    fm.hide();
    EXPECT_TRUE(fm.Pause().IsPaused());
    EXPECT_FALSE(SplashComes(150));
    EXPECT_EQ(fm.trayIcon->IconIndex(), 2);
    EXPECT_TRUE(fm.acResume->isVisible());

    Advance(14 * 60 + 40 - 0.001);  // a moment before 06:16
    fm.RescheduleSplash();
    EXPECT_FALSE(SplashComes());
    Advance(0.002);
    fm.RescheduleSplash();
    ASSERT_TRUE(WaitSplashes(2));
    ASSERT_TRUE(WaitFor([&] { return fm.trayIcon->IconIndex() == 3; }));
    EXPECT_FALSE(fm.acResume->isVisible());
    EXPECT_EQ(Hint(fm), "Halvorix: next splash at 06:16:10");
}

// "Until tomorrow" reaches over midnight to 06:00; "Resume" ends it at once.
TEST_F(SplashEngine, UntilTomorrowCrossesTheDayChangeAndResumeEndsIt) {
    AddPicture("a.png", kRed);
    TfmMain fm;
    Activate(fm, 10);
    ASSERT_TRUE(WaitSplashes(1));
    Advance(16 * 3600);  // 22:00
    fm.acPauseTomorrow->trigger();
    ASSERT_TRUE(WaitFor([&] { return fm.acResume->isVisible(); }));
    EXPECT_EQ(Hint(fm), "Halvorix: paused until 06:00");
    EXPECT_DOUBLE_EQ(fm.Pause().Until(), 46001.25);
    Advance(7 * 3600);  // 05:00 the next day
    fm.RescheduleSplash();
    EXPECT_FALSE(SplashComes());
    EXPECT_TRUE(fm.Pause().IsPaused());
    fm.acResume->trigger();
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_FALSE(fm.Pause().IsPaused());
}

// A pause, or the bus's "not now", that comes while the picture is decoded
// keeps it off the screen; the attempt counts as skipped.
TEST_F(SplashEngine, APictureDecodedMeanwhileStaysOffTheScreenWhenPausedOrQuiet) {
    AddPicture("a.png", kRed);
    TfmMain fm;
    Activate(fm, 0);  // attempts made here only
    fm.SplashNextPicture();
    ASSERT_TRUE(fm.IsDecodePending());
    fm.Pause().PauseFor(60);
    ASSERT_TRUE(WaitFor([&] { return !fm.IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    fm.Pause().Resume();

    fm.SplashNextPicture();
    ASSERT_TRUE(fm.IsDecodePending());
    fm.Quiet().SetHeld(TQuietSource::ScreenSaver, true);
    ASSERT_TRUE(WaitFor([&] { return !fm.IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(fm.GetLastSplashTime(), 0.0);

    fm.Quiet().SetHeld(TQuietSource::ScreenSaver, false);
    fm.SplashNextPicture();
    ASSERT_TRUE(WaitSplashes(1));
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
