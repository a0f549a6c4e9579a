// The splash engine of the settings window, driven through its working copy and
// the catalogue, on the fake clock: real pictures in a temporary folder, decoded
// on the worker, and real splash windows.
#include "uMain.h"

#include <gtest/gtest.h>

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

// Showing the window while a picture decodes drops the picture, not its turn:
// in the sorted order the next attempt takes the same picture again.
TEST_F(SplashEngine, APictureDroppedByShowingTheWindowIsNotSkipped) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    AddPicture("c.png", kBlue);
    TfmMain fm;
    List().SetSortOrder(soName);
    Activate(fm, 0);  // attempts made here only

    fm.SplashNextPicture();  // position 1: b, while the window is shown and hidden again
    ASSERT_TRUE(fm.IsDecodePending());
    fm.show();
    fm.hide();
    ASSERT_TRUE(WaitFor([&] { return !fm.IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(fm.GetSplashCount(), 0);
    for (size_t n = 1; n <= 3; ++n) {
        fm.SplashNextPicture();
        ASSERT_TRUE(WaitSplashes(n));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "c.png", "a.png"}));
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
