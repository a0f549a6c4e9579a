// The splash engine without a window, driven through its working copy and the
// catalogue on the fake clock: real pictures in a temporary folder, decoded on
// the workers, and real splash windows.
#include "Usplashengine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ImagingFixtures.h"
#include "SplashTestSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "Ugraphics.h"
#include "Uimageslist.h"

namespace {
constexpr double kDay = 86400.0;
const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255);

class SplashEngine : public SplashTest {
protected:
    SplashEngine() : SplashTest(46000.25) {}
    // As "Activate" leaves it: the window hidden, splashing at period.
    static void Activate(TSplashEngine &engine, int32_t period) {
        engine.WorkingSettings().SetPeriod(period);
        engine.WorkingSettings().SetTime(60000);
        engine.WorkingSettings().SetAlpha(255);
        engine.SetWindowShown(false);
    }
};
}  // namespace

// The splash takes the working copy's time and opacity, the opacity's low 8 bits.
TEST_F(SplashEngine, SplashesWithTheWorkingCopysTimeAndOpacity) {
    AddPicture("a.png", kRed);
    const auto engine = MakeSplashEngine();
    const TDateTime hidden = Clock();
    Activate(*engine, 1);
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_DOUBLE_EQ(engine->Scheduler().LastSplashTime(), hidden);
    EXPECT_EQ(engine->Scheduler().SplashCount(), 1);
    engine->WorkingSettings().SetAlpha(256 + 100);
    engine->WorkingSettings().SetTime(4321);
    Advance(1.001);
    engine->Reschedule();
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_EQ(Last().splash->SplashTime(), 4321);
    EXPECT_NEAR(Last().splash->windowOpacity(), 100 / 255.0, 0.002);
    EXPECT_EQ(Names(), (std::vector<std::string>(2, "a.png")));
}

// Shown, the window holds splashing back; hidden again after a minute, the
// engine splashes at once; hidden again within the period, it waits for the
// period's end.
TEST_F(SplashEngine, AShownWindowHoldsSplashingBack) {
    AddPicture("a.png", kRed);
    const auto engine = MakeSplashEngine();
    Activate(*engine, 10);
    ASSERT_TRUE(WaitSplashes(1));
    const TDateTime first = engine->Scheduler().LastSplashTime();
    EXPECT_TRUE(engine->Scheduler().IsWaiting());

    engine->SetWindowShown(true);
    EXPECT_FALSE(engine->IsSplashingActive());
    EXPECT_FALSE(engine->Scheduler().IsWaiting());
    Advance(60);
    EXPECT_FALSE(SplashComes(250));

    engine->SetWindowShown(false);
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_DOUBLE_EQ(engine->Scheduler().LastSplashTime(), first + 60 / kDay);

    Advance(1);
    engine->SetWindowShown(true);
    engine->SetWindowShown(false);
    EXPECT_FALSE(SplashComes());
    Advance(8.999);
    engine->Reschedule();
    EXPECT_FALSE(SplashComes());
    Advance(0.002);
    engine->Reschedule();
    ASSERT_TRUE(WaitSplashes(3));
}

// A list whose pictures all lie on a disk that is away has no picture to
// splash, and the state says so rather than that the list is empty; a picture
// added makes it a list like any other.
TEST_F(SplashEngine, AListOfPicturesThatAreAwayIsNotReachable) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("images.lst"), dir.File("gone/a.png") + "\t8x8\t100\r\n"));
    ASSERT_TRUE(List().Load(dir.File("images.lst")));
    const auto engine = MakeSplashEngine();
    Activate(*engine, 1);
    ASSERT_TRUE(WaitFor([&] { return engine->State().listUnreachable; }));
    EXPECT_TRUE(engine->State().listEmpty);
    EXPECT_FALSE(SplashComes());
    AddPicture("b.png", kGreen);
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_FALSE(engine->State().listUnreachable);
}

// A list that gains its first pictures while the window is hidden (an add
// that ends after "Activate") splashes at once, as one that had them does,
// and the state no longer says the list is empty.
TEST_F(SplashEngine, AListThatGainsItsFirstPicturesSplashesAtOnce) {
    const auto engine = MakeSplashEngine();
    int told = 0;
    QObject::connect(engine.get(), &TSplashEngine::StateChanged, [&] { ++told; });
    Activate(*engine, 3600);
    ASSERT_TRUE(WaitFor([&] { return told > 0 && engine->State().listEmpty; }));
    EXPECT_FALSE(SplashComes());

    told = 0;
    AddPicture("a.png", kRed);
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_EQ(Names(), std::vector<std::string>{"a.png"});
    EXPECT_GT(told, 0);
    EXPECT_FALSE(engine->State().listEmpty);
    // The next one waits its period.
    AddPicture("b.png", kGreen);
    EXPECT_FALSE(SplashComes());
    EXPECT_NEAR((engine->Scheduler().NextDue() - Clock()) * kDay, 3600, 1e-3);
}

// The engine goes while its pictures are decoded: nothing is splashed,
// nothing is left running (ASan and TSan builds).
TEST_F(SplashEngine, DestroyedWhileItsPicturesDecode) {
    const std::string big = FDir.File("noise.png");
    ASSERT_TRUE(NoisePicture(3000, 2000).save(QString::fromStdString(big), "PNG"));
    ASSERT_TRUE(List().Add(big));
    {
        const auto engine = MakeSplashEngine();
        Activate(*engine, 0);
        engine->SplashNext();
        ASSERT_TRUE(engine->Scheduler().IsDecodePending());
        ASSERT_GE(engine->Decoder().PendingCount(), 1);
    }
    EXPECT_FALSE(SplashComes(100));
    EXPECT_EQ(Splashes(), 0u);
}

// "Centered at screen" is measured on the primary screen, in screen pixels; a
// splash by hand is no scheduled one.
TEST_F(SplashEngine, CentresOnThePrimaryScreen) {
    const auto engine = MakeSplashEngine();
    engine->WorkingSettings().SetPosition(0);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(kRed);
    engine->Presenter().SplashNow(TBitmap(image));
    ASSERT_EQ(Splashes(), 1u);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(Last().pos, screen.topLeft() + QPoint((screen.width() - 200) / 2, (screen.height() - 100) / 2));
    EXPECT_EQ(engine->Scheduler().SplashCount(), 0);
    EXPECT_EQ(engine->Scheduler().LastSplashTime(), 0.0);
}

// A picture larger than the screen is decoded at the size it is shown at and
// splashed whole, centred or at random, inside the screen; a whole picture
// splashed by hand is scaled down to fit as well.
TEST_F(SplashEngine, APictureLargerThanTheScreenIsSplashedWholeInsideIt) {
    const std::string path = FDir.File("photo.jpg");
    ASSERT_TRUE(QuadrantPicture(3000, 2000).save(QString::fromStdString(path), "JPEG"));
    ASSERT_TRUE(List().Add(path));
    const auto engine = MakeSplashEngine();
    const QRect screen = ScreenPixels(*QGuiApplication::primaryScreen());
    const QSize fitted = QSize(3000, 2000).scaled(screen.size(), Qt::KeepAspectRatio);
    std::vector<TfmSplash *> splashes;
    for (int8_t code : {0, 1}) {
        engine->WorkingSettings().SetPosition(code);
        engine->SplashNext();
        ASSERT_TRUE(WaitSplashes(splashes.size() + 1)) << int(code);
        TfmSplash *splash = Last().splash;
        EXPECT_EQ(engine->Presenter().LastDecodedSize(), fitted) << int(code);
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

    engine->WorkingSettings().SetPosition(0);
    engine->Presenter().SplashNow(TBitmap(QuadrantPicture(screen.width() * 2, screen.height())));
    ASSERT_EQ(Splashes(), 3u);
    EXPECT_EQ(Last().splash->SplashRect().size(), QSize(screen.width(), screen.height() / 2));
    EXPECT_TRUE(screen.contains(Last().splash->SplashRect()));
}

// The picture decoded ahead is splashed by a window made while it waited: not
// shown before its moment, shown at it, where the direct path would put it.
TEST_F(SplashEngine, TheNextSplashIsMadeAheadAndShownOnTheDot) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    const QRect screen = ScreenPixels(*QGuiApplication::primaryScreen());
    for (int8_t code : {0, 1}) {
        const auto engine = MakeSplashEngine();
        List().SetSortOrder(soName);  // a random order would draw from the generator too
        engine->WorkingSettings().SetPosition(code);
        Activate(*engine, 1);
        const size_t first = Splashes();
        ASSERT_TRUE(WaitSplashes(first + 1)) << int(code);  // due at once: shown as it comes
        SetRandomSeed(31);
        Advance(0.99);
        engine->Reschedule();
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

// Inside the active window, the area is looked at again at the moment: a
// window moved, resized or changed meanwhile gets the splash where the direct
// path would put it then, scaled down when it no longer fits and up to the
// picture's own size when it grew since the decode, and the foreground read at
// the moment is handed back. A window reaching past the screen gives the part
// on it; none at all, the screen.
TEST_F(SplashEngine, InsideTheActiveWindowTheAreaAtTheMomentCounts) {
    const std::string path = FDir.File("wide.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(kBlue);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    ASSERT_TRUE(List().Add(path));
    struct Case {
        int8_t code;
        QRect begin;               // as the decode starts
        TNativeWindow foreground;  // at the moment
        QRect area;                // at the moment
        QSize shown;
    };
    const QRect before(100, 80, 400, 300), small(100, 80, 20, 20);
    const Case cases[] = {
        {2, before, 7, before, QSize(40, 30)},
        {3, before, 7, before, QSize(40, 30)},
        {2, before, 7, QRect(300, 200, 400, 300), QSize(40, 30)},
        {3, before, 7, QRect(-50, 20, 200, 120), QSize(40, 30)},
        {3, before, 8, QRect(500, 40, 20, 20), QSize(20, 15)},
        {2, before, 8, QRect(10, 10, 30, 60), QSize(30, 22)},
        // Decoded small for a small window that then grew: the picture's own size.
        {2, small, 7, before, QSize(40, 30)},
        {3, small, 8, QRect(0, 0, 32, 32), QSize(32, 24)},
        // No active window at the moment, or Mutter's 1 x 1 stand-in off the screen.
        {2, before, 0, QRect(), QSize(40, 30)},
        {3, before, 9, QRect(-100, -100, 1, 1), QSize(40, 30)},
    };
    const QRect screen = ScreenPixels(*QGuiApplication::primaryScreen());
    // Where the splash goes at the moment: the part of the window on the screen.
    auto areaAt = [&](const Case &c) {
        const QRect part = c.area & screen;
        return c.foreground && part.width() >= 2 && part.height() >= 2 ? part : screen;
    };
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.code) + " from " + std::to_string(c.begin.width()) + " in " +
                                 std::to_string(c.area.x()) + "," + std::to_string(c.area.width());
        auto owned = std::make_unique<TStandInDesktop>();
        TStandInDesktop *desktop = owned.get();
        const auto engine = MakeSplashEngine();
        List().SetSortOrder(soName);
        engine->UseDesktop(std::move(owned));
        engine->WorkingSettings().SetPosition(c.code);
        Activate(*engine, 1);
        ASSERT_TRUE(WaitSplashes(Splashes() + 1)) << name;
        desktop->rect = c.begin;
        SetRandomSeed(57);
        Advance(0.99);
        engine->Reschedule();
        ASSERT_TRUE(WaitFor([] { return PreparedSplash() != nullptr; })) << name;
        TfmSplash *prepared = PreparedSplash();
        const QSize decoded = FittedSize(QSize(40, 30), c.begin.size());
        EXPECT_EQ(prepared->SplashRect(), SeededPlace(57, c.begin, decoded, c.code)) << name;

        desktop->foreground = c.foreground;
        desktop->rect = c.area;
        desktop->handedBack.clear();
        Advance(0.011);
        ASSERT_TRUE(WaitFor([&] { return prepared->isVisible(); })) << name;
        EXPECT_EQ(Last().splash, prepared) << name;
        EXPECT_EQ(engine->Presenter().LastDecodedSize(), decoded) << name;
        EXPECT_EQ(prepared->SplashRect(), SeededPlace(57, areaAt(c), QSize(40, 30), c.code)) << name;
        EXPECT_EQ(prepared->SplashRect().size(), c.shown) << name;
        EXPECT_EQ(prepared->Picture().size(), c.shown) << name;
        EXPECT_EQ(desktop->handedBack, std::vector<TNativeWindow>{c.foreground}) << name;
    }
}
