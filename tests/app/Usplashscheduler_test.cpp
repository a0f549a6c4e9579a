// The splash scheduler without a window: its working copy, the catalogue with
// real pictures in a temporary folder decoded on the workers, "hidden" in the
// test's hand, and the fake clock.
#include "Usplashscheduler.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ImagingFixtures.h"
#include "SplashTestSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "Uabstractsettings.h"
#include "Udecodeservice.h"
#include "Ugraphics.h"
#include "Uimageslist.h"
#include "Uquietsources.h"
#include "Usplashpause.h"

namespace {
constexpr double kDay = 86400.0;
const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255);

// Holds the workers' decodes until the test lets them through, so that the
// clocks can be moved while a picture decodes.
struct TDecodeGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
    void Set(bool value) {
        {
            std::lock_guard lock(mutex);
            open = value;
        }
        opened.notify_all();
    }
    static QImage Pass(QImage image) {
        TDecodeGate &gate = Instance();
        std::unique_lock lock(gate.mutex);
        gate.opened.wait(lock, [&] { return gate.open; });
        return image;
    }
    static TDecodeGate &Instance() {
        static TDecodeGate gate;
        return gate;
    }
};

// Stands where the presenter is: notes what the scheduler hands over.
class SplashScheduler;
class TRecordingTarget : public TSplashTarget {
public:
    explicit TRecordingTarget(SplashScheduler &test) : FTest(test) {}
    QSize Begin(TAttempt attempt) override;
    void Prepare(TAttempt attempt, const TGraphic &picture) override;
    void Show(TAttempt attempt, const TGraphic &picture) override;
    void Drop(TAttempt attempt) override;

private:
    SplashScheduler &FTest;
    TAttempt FPrepared = 0;
};

class SplashScheduler : public WindowTest {
    friend class TRecordingTarget;

protected:
    SplashScheduler() : WindowTest(46000.25) {}
    void SetUp() override {
        WindowTest::SetUp();
        MakeScheduler();
    }
    // Made anew, as at a restart, the pause is taken up again from the registry.
    void MakeScheduler() {
        FScheduler.reset();
        FPause = std::make_unique<TSplashPause>("Software\\Ruvo\\Glarin");
        FScheduler = std::make_unique<TSplashScheduler>(
            TSplashScheduler::TInputs{&FSettings, [] { return GetFactory()->GetImagesList(); },
                                      [this] { return FHidden; }, &FTarget, &TDecodeGate::Pass, FPause.get(),
                                      &FQuiet, nullptr},
            FService);
    }
    void TearDown() override {
        TDecodeGate::Instance().Set(true);
        FScheduler.reset();
        FPause.reset();
        WindowTest::TearDown();
    }
    // No splash until a moment before seconds from now, the next one a moment after.
    testing::AssertionResult NextSplashAfter(double seconds) {
        const size_t before = Splashes();
        Advance(seconds - 0.001);
        FScheduler->Reschedule();
        if (SplashComes()) return testing::AssertionFailure() << "a splash came before " << seconds << " s";
        Advance(0.002);
        FScheduler->Reschedule();
        if (!WaitSplashes(before + 1)) return testing::AssertionFailure() << "no splash after " << seconds << " s";
        return testing::AssertionSuccess();
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto &s : FShown) names.push_back(NameOf(s.colour));
        return names;
    }
    size_t Splashes() const { return FShown.size(); }
    bool WaitSplashes(size_t n) {
        return WaitForSplashes([this] { return Splashes(); }, n);
    }
    bool SplashComes(int ms = 60) {
        return SplashCame([this] { return Splashes(); }, ms);
    }
    // What the window does when it is hidden and shown.
    void Hide() {
        FHidden = true;
        FScheduler->Resume();
    }
    void Show() {
        FHidden = false;
        FScheduler->Pause();
    }
    void Activate(int32_t period) {
        FSettings.SetPeriod(period);
        Hide();
    }
    // Gives the next decode the time it takes on the clocks.
    void DecodeTakes(double seconds) {
        TDecodeGate::Instance().Set(false);
        ASSERT_TRUE(WaitFor([&] { return Scheduler().IsDecodePending(); }));
        Advance(seconds);
        TDecodeGate::Instance().Set(true);
    }
    // Nothing comes just before seconds from now, and splash n just after.
    void ExpectSplashAfter(double seconds, size_t n) {
        Advance(seconds - 0.001);
        Scheduler().Reschedule();
        EXPECT_FALSE(SplashComes()) << "splash " << n << " came before its moment";
        Advance(0.002);
        Scheduler().Reschedule();
        EXPECT_TRUE(WaitSplashes(n)) << "splash " << n << " did not come";
    }
    bool WaitHolding() {
        return WaitFor([&] { return Scheduler().IsHoldingPicture(); });
    }
    TMemoSettings &Settings() { return FSettings; }
    TSplashScheduler &Scheduler() { return *FScheduler; }
    TSplashPause &Pause() { return *FPause; }
    // The "not now" sources, with the full-screen question in the test's hand.
    TQuietSources FQuiet;

    struct Shown {
        QRgb colour;
        TDateTime at;
        QSize size;
        bool held;  // the picture the scheduler told of as held
    };
    std::vector<Shown> FShown;
    // The picture told of as held, until it is splashed or withdrawn.
    const TGraphic *FHeld = nullptr;
    int FWithdrawals = 0;
    QSize FBox;  // the area the pictures are splashed in

private:
    TMemoSettings FSettings;
    TRecordingTarget FTarget{*this};
    bool FHidden = false;
    TDecodeService FService;
    std::unique_ptr<TSplashPause> FPause;
    std::unique_ptr<TSplashScheduler> FScheduler;
};

QSize TRecordingTarget::Begin(TAttempt) { return FTest.FBox; }

void TRecordingTarget::Prepare(TAttempt attempt, const TGraphic &picture) {
    FPrepared = attempt;
    FTest.FHeld = &picture;
}

void TRecordingTarget::Show(TAttempt attempt, const TGraphic &picture) {
    FTest.FShown.push_back({picture.ToImage().pixel(0, 0) | 0xff000000, Now(), QSize(picture.Width(), picture.Height()),
                            &picture == FTest.FHeld && attempt == FPrepared});
    FTest.FHeld = nullptr;
    FPrepared = 0;
}

void TRecordingTarget::Drop(TAttempt attempt) {
    // Only what was made for a held picture counts as withdrawn.
    if (attempt != FPrepared || !FTest.FHeld) return;
    FTest.FHeld = nullptr;
    FPrepared = 0;
    ++FTest.FWithdrawals;
}
}  // namespace

// Sorted by name, the counter is increased before use: b, c, a, b, c, each more
// than one period after the start of the one before, the first at once.
TEST_F(SplashScheduler, WalksTheSortedPicturesOnePeriodApartStartToStart) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    AddPicture("c.png", kBlue);
    List().SetSortOrder(soName);
    const TDateTime hidden = Clock();
    Activate(1);
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_DOUBLE_EQ(Scheduler().LastSplashTime(), hidden);
    for (size_t n = 2; n <= 5; ++n) {
        ExpectSplashAfter(1, n);
        ASSERT_EQ(Splashes(), n);
        EXPECT_DOUBLE_EQ(Scheduler().LastSplashTime(), Clock());
        EXPECT_DOUBLE_EQ(FShown.back().at, Clock());
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "c.png", "a.png", "b.png", "c.png"}));
    EXPECT_EQ(Scheduler().SplashCount(), 5);
}

TEST_F(SplashScheduler, OnePictureEveryTimeAndAnEmptyCatalogueNever) {
    Activate(1);
    EXPECT_FALSE(SplashComes(150));
    EXPECT_EQ(Scheduler().SplashCount(), 0);  // an empty catalogue changes nothing
    EXPECT_EQ(Scheduler().LastSplashTime(), 0.0);

    AddPicture("only.png", kRed);
    Show();
    Hide();
    ASSERT_TRUE(WaitSplashes(1));
    for (size_t n = 2; n <= 3; ++n) {
        Advance(1.001);
        Scheduler().Reschedule();
        ASSERT_TRUE(WaitSplashes(n));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>(3, "only.png")));
}

// A picture gone from disk is skipped: the last splash time stays, the next one
// comes about 100 ms after the failed attempt, and the entry stays listed.
TEST_F(SplashScheduler, SkipsAPictureThatNoLongerDecodes) {
    AddPicture("a.png", kRed);
    const std::string gone = AddPicture("b.png", kGreen);
    AddPicture("c.png", kBlue);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));
    List().SetSortOrder(soName);
    const TDateTime attempt = Clock();
    Activate(10);
    ASSERT_TRUE(WaitFor([&] { return Scheduler().SplashCount() == 1 && !Scheduler().IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(Scheduler().LastSplashTime(), 0.0);
    Advance(0.099);
    Scheduler().Reschedule();
    EXPECT_FALSE(SplashComes());
    Advance(0.002);
    Scheduler().Reschedule();
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_EQ(Names(), std::vector<std::string>{"c.png"});
    EXPECT_NEAR((Scheduler().LastSplashTime() - attempt) * kDay, 0.101, 1e-6);
    EXPECT_EQ(Scheduler().SplashCount(), 2);
    // The file is gone, not damaged: the entry stays unmarked, in the list file
    // too (the file may be back soon).
    ASSERT_TRUE(List().Find(gone));
    EXPECT_FALSE(List().Find(gone)->DecodeFailed());
}

TEST_F(SplashScheduler, DoNotSplashNeverSplashesAndWaitsForNothing) {
    AddPicture("a.png", kRed);
    Activate(0);
    EXPECT_FALSE(Scheduler().IsActive());
    EXPECT_FALSE(Scheduler().IsWaiting());
    Advance(3600);
    Scheduler().Reschedule();
    EXPECT_FALSE(SplashComes(150));
    EXPECT_EQ(Scheduler().SplashCount(), 0);
}

// Shown, the window pauses splashing (its own timer's steps do nothing);
// hidden again after a minute, it splashes at once; hidden again within the
// period, it waits for the period's end.
TEST_F(SplashScheduler, ShowingPausesAndHidingResumes) {
    AddPicture("a.png", kRed);
    Activate(10);
    ASSERT_TRUE(WaitSplashes(1));
    const TDateTime first = Scheduler().LastSplashTime();
    EXPECT_TRUE(Scheduler().IsWaiting());

    Show();
    EXPECT_FALSE(Scheduler().IsActive());
    EXPECT_FALSE(Scheduler().IsWaiting());
    Advance(60);
    Scheduler().Step();
    EXPECT_FALSE(SplashComes(100));

    Hide();
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_DOUBLE_EQ(Scheduler().LastSplashTime(), first + 60 / kDay);

    Advance(1);
    Show();
    Hide();
    EXPECT_FALSE(SplashComes());
    ExpectSplashAfter(9, 3);
}

// The picture decoded for an attempt is splashed only if its entry is still
// listed and the window stayed hidden; no second attempt starts meanwhile.
TEST_F(SplashScheduler, DropsThePictureOfARemovedEntryOrAShownWindow) {
    const std::string a = AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    List().SetSortOrder(soName);
    Activate(0);  // attempts made here only

    Scheduler().SplashNext();  // position 1: b
    ASSERT_TRUE(Scheduler().IsDecodePending());
    Scheduler().SplashNext();
    EXPECT_EQ(Scheduler().SplashCount(), 1);
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_EQ(Names().back(), "b.png");

    Scheduler().SplashNext();  // position 0: a, removed while it decodes
    ASSERT_TRUE(Scheduler().IsDecodePending());
    List().Remove(List().Find(a));
    ASSERT_TRUE(WaitFor([&] { return !Scheduler().IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());

    Scheduler().SplashNext();  // the only one left: b, and the list is cleared
    ASSERT_TRUE(Scheduler().IsDecodePending());
    List().Clear();
    ASSERT_TRUE(WaitFor([&] { return !Scheduler().IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());

    AddPicture("c.png", kBlue);
    Scheduler().SplashNext();
    ASSERT_TRUE(Scheduler().IsDecodePending());
    Show();
    Hide();
    ASSERT_TRUE(WaitFor([&] { return !Scheduler().IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(Splashes(), 1u);
    EXPECT_EQ(Scheduler().LastSplashTime(), Clock());  // only the one splash stamped it
}

// The schedule ignores the wall clock: set back an hour (the end of summer
// time) or forward, the next splash still comes one period after the last.
TEST_F(SplashScheduler, SettingTheWallClockMovesNoSplash) {
    AddPicture("a.png", kRed);
    Activate(1);
    ASSERT_TRUE(WaitSplashes(1));
    size_t n = 1;
    for (const double step : {-3600.0, 3600.0, -1.0}) {
        SCOPED_TRACE(step);
        Advance(0.5);
        SetWallClock(step);
        Scheduler().Reschedule();
        EXPECT_FALSE(SplashComes());
        ExpectSplashAfter(0.5, ++n);
        ASSERT_EQ(Splashes(), n);
        EXPECT_DOUBLE_EQ(Scheduler().LastSplashTime(), Clock());  // still reported on the wall clock
    }
}

// The next picture is decoded twice the last decode's time (plus a margin)
// before it falls due, held, and shown at its moment, no later; not earlier
// than that lead, so it is never held for long.
TEST_F(SplashScheduler, DecodesAheadAndShowsOnTheDot) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    List().SetSortOrder(soName);
    Activate(1);
    DecodeTakes(0.2);  // the first, due at once, comes when decoded
    ASSERT_TRUE(WaitSplashes(1));
    const TDateTime first = Scheduler().LastSplashTime();
    EXPECT_DOUBLE_EQ(first, Clock());

    Advance(0.55);  // the lead is 2 x 0.2 s and a little more: not yet
    Scheduler().Reschedule();
    EXPECT_FALSE(WaitFor([&] { return Scheduler().IsDecodePending() || Scheduler().IsHoldingPicture(); }, 60));
    Advance(0.05);  // on its own timer from here
    ASSERT_TRUE(WaitHolding());
    EXPECT_NE(FHeld, nullptr);  // told, so that its splash can be made ahead
    EXPECT_EQ(Scheduler().SplashCount(), 2);
    EXPECT_FALSE(SplashComes());
    TDecodeGate::Instance().Set(false);  // no decode from here: the held picture is shown
    Advance(0.401);
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_FALSE(FShown[0].held);
    EXPECT_TRUE(FShown[1].held);
    EXPECT_EQ(FWithdrawals, 0);
    EXPECT_NEAR((FShown.back().at - first) * kDay, 1.001, 1e-6);
    EXPECT_FALSE(Scheduler().IsHoldingPicture());
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "a.png"}));
}

// A picture chosen ahead is chosen again when the list or the settings change
// before it falls due: the entry is the one due at that moment, and the
// counter steps once per splash.
TEST_F(SplashScheduler, AChangeBeforeTheMomentChoosesAnew) {
    AddPicture("a.png", kRed);
    AddPicture("c.png", kBlue);
    List().SetSortOrder(soName);
    Activate(1);
    ASSERT_TRUE(WaitSplashes(1));  // position 1: c
    Advance(0.99);
    Scheduler().Reschedule();
    ASSERT_TRUE(WaitHolding());  // position 2 of a, c: a

    AddPicture("b.png", kGreen);  // a, b, c: position 2 is c now
    Advance(0.011);
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_EQ(Scheduler().SplashCount(), 2);
    EXPECT_EQ(FWithdrawals, 1);  // what was made for a goes
    EXPECT_FALSE(FShown[1].held);

    Advance(0.99);
    Scheduler().Reschedule();
    ASSERT_TRUE(WaitHolding());  // position 3: a
    Settings().SetPeriod(2);     // what the window does when the period changes
    Scheduler().Reschedule();
    EXPECT_FALSE(Scheduler().IsHoldingPicture());
    EXPECT_EQ(FWithdrawals, 2);
    EXPECT_EQ(FHeld, nullptr);
    Advance(0.011);
    EXPECT_FALSE(SplashComes());
    Advance(1);
    Scheduler().Reschedule();
    ASSERT_TRUE(WaitSplashes(3));

    Advance(1.99);
    Scheduler().Reschedule();
    ASSERT_TRUE(WaitHolding());  // position 4: b
    Show();                      // shown before its moment: as if never chosen
    EXPECT_FALSE(Scheduler().IsHoldingPicture());
    EXPECT_EQ(FWithdrawals, 3);
    EXPECT_EQ(Scheduler().SplashCount(), 3);
    Advance(60);
    Hide();
    ASSERT_TRUE(WaitSplashes(4));
    EXPECT_EQ(Names(), (std::vector<std::string>{"c.png", "c.png", "a.png", "b.png"}));
    EXPECT_EQ(Scheduler().SplashCount(), 4);
}

// Showing the window while a picture decodes drops the picture, not its turn:
// in the sorted order the next attempt takes the same picture again.
TEST_F(SplashScheduler, APictureDroppedByShowingTheWindowIsNotSkipped) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    AddPicture("c.png", kBlue);
    List().SetSortOrder(soName);
    Activate(0);  // attempts made here only

    TDecodeGate::Instance().Set(false);
    Scheduler().SplashNext();  // position 1: b, held on its worker
    ASSERT_TRUE(Scheduler().IsDecodePending());
    Show();
    Hide();
    TDecodeGate::Instance().Set(true);
    ASSERT_TRUE(WaitFor([&] { return !Scheduler().IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(Scheduler().SplashCount(), 0);
    for (size_t n = 1; n <= 3; ++n) {
        Scheduler().SplashNext();
        ASSERT_TRUE(WaitSplashes(n));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "c.png", "a.png"}));
    EXPECT_EQ(Scheduler().SplashCount(), 3);
}

// Each picture is decoded to fit the area as it is when its decode starts: a
// picture larger than that area comes scaled down to fit it, one that fits
// comes whole, and no area at all decodes the whole picture.
TEST_F(SplashScheduler, DecodesEachPictureToFitItsAreaAsItStarts) {
    const std::string path = FDir.File("photo.jpg");
    ASSERT_TRUE(QuadrantPicture(3000, 2000).save(QString::fromStdString(path), "JPEG"));
    ASSERT_TRUE(List().Add(path));
    Activate(0);
    const struct {
        QSize box, shown;
    } cases[] = {{QSize(1000, 1000), QSize(1000, 666)},
                 {QSize(1920, 1080), QSize(1620, 1080)},
                 {QSize(4000, 3000), QSize(3000, 2000)},
                 {QSize(), QSize(3000, 2000)}};
    for (const auto &c : cases) {
        FBox = c.box;
        Scheduler().SplashNext();
        FBox = QSize(10, 10);  // changed after the start: not used
        ASSERT_TRUE(WaitSplashes(Splashes() + 1));
        EXPECT_EQ(FShown.back().size, c.shown) << c.box.width() << "x" << c.box.height();
    }
}

// While the bus says "not now" no timer waits; the splashes due meanwhile are
// skipped, a period apart, and the next comes a period after the last skipped
// one. The skips are no attempts: the order goes on where it stopped.
TEST_F(SplashScheduler, KeptQuietByTheBusTheDueSplashesAreSkipped) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    List().SetSortOrder(soName);
    Activate(10);
    ASSERT_TRUE(WaitSplashes(1));
    const TDateTime first = Scheduler().LastSplashTime();

    FQuiet.SetHeld(TQuietSource::NotificationsInhibited, true);
    EXPECT_FALSE(Scheduler().IsWaiting());
    EXPECT_EQ(Scheduler().QuietReason(), TQuietReason::NotificationsOff);
    Advance(25);  // due at 10 s and 20 s
    Scheduler().Reschedule();
    EXPECT_FALSE(SplashComes());
    FQuiet.SetHeld(TQuietSource::IdleInhibited, true);
    FQuiet.SetHeld(TQuietSource::ScreenSaver, true);
    EXPECT_EQ(Scheduler().QuietReason(), TQuietReason::ScreenLocked);
    FQuiet.SetHeld(TQuietSource::NotificationsInhibited, false);
    FQuiet.SetHeld(TQuietSource::ScreenSaver, false);
    // A video or a presentation holding the idle back keeps it quiet too.
    EXPECT_FALSE(Scheduler().IsWaiting());
    EXPECT_EQ(Scheduler().QuietReason(), TQuietReason::ScreenKeptOn);
    FQuiet.SetHeld(TQuietSource::IdleInhibited, false);
    EXPECT_TRUE(Scheduler().IsWaiting());
    EXPECT_EQ(Scheduler().QuietReason(), TQuietReason::None);
    EXPECT_NEAR((Scheduler().NextDue() - first) * kDay, 30.0, 1e-3);
    ASSERT_TRUE(NextSplashAfter(5));
    EXPECT_NEAR((Scheduler().LastSplashTime() - first) * kDay, 30.001, 1e-6);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "a.png"}));
    EXPECT_EQ(Scheduler().SplashCount(), 2);
}

// A full-screen window is looked for when a splash falls due, and once more as
// its picture reaches the screen: that one is skipped and the next is due a
// period later, when it is looked for again.
TEST_F(SplashScheduler, AFullScreenWindowAtTheDueMomentSkipsThatSplash) {
    AddPicture("a.png", kRed);
    bool fullScreen = false;
    int asked = 0;
    FQuiet.SetFullScreenQuery([&] {
        ++asked;
        return fullScreen;
    });
    Activate(10);
    ASSERT_TRUE(WaitSplashes(1));
    EXPECT_EQ(asked, 2);
    fullScreen = true;
    Advance(10.001);
    Scheduler().Reschedule();
    ASSERT_TRUE(WaitFor([&] { return asked == 3; }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(Scheduler().QuietReason(), TQuietReason::FullScreen);
    EXPECT_TRUE(Scheduler().IsWaiting());
    fullScreen = false;
    ASSERT_TRUE(NextSplashAfter(10));  // a period after the skipped one
    EXPECT_EQ(Scheduler().QuietReason(), TQuietReason::None);
}

// A picture that reaches the screen after its moment (a big one, decoded
// late) is asked about then too: a window gone full screen meanwhile skips it,
// and it keeps its turn.
TEST_F(SplashScheduler, APictureLateForItsMomentIsAskedAboutAFullScreenWindowThen) {
    AddPicture("a.png", kRed);
    AddPicture("b.png", kGreen);
    List().SetSortOrder(soName);
    bool fullScreen = false;
    FQuiet.SetFullScreenQuery([&] { return fullScreen; });
    TDecodeGate::Instance().Set(false);
    Activate(10);
    ASSERT_TRUE(WaitFor([&] { return Scheduler().IsDecodePending(); }));
    fullScreen = true;
    Advance(0.5);
    TDecodeGate::Instance().Set(true);
    ASSERT_TRUE(WaitFor([&] { return !Scheduler().IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(Splashes(), 0u);
    EXPECT_EQ(Scheduler().QuietReason(), TQuietReason::FullScreen);
    EXPECT_EQ(Scheduler().SplashCount(), 0);
    fullScreen = false;
    ASSERT_TRUE(NextSplashAfter(9.5));  // a period after the skipped moment
    EXPECT_EQ(Names(), std::vector<std::string>{"b.png"});
}

// Paused: no splash and no timer waiting; still paused after a restart; at its
// end splashing goes on by itself, at once when a period has passed.
TEST_F(SplashScheduler, APauseHoldsAcrossARestartAndEndsByItself) {
    AddPicture("a.png", kRed);
    Activate(10);
    ASSERT_TRUE(WaitSplashes(1));
    Advance(20);
    Pause().PauseFor(15 * 60);
    ASSERT_TRUE(WaitFor([&] { return !Scheduler().IsWaiting(); }));
    Scheduler().Reschedule();
    EXPECT_FALSE(Scheduler().IsWaiting());
    EXPECT_FALSE(SplashComes());

    Advance(60);
    MakeScheduler();
    Activate(10);
    EXPECT_TRUE(Pause().IsPaused());
    EXPECT_DOUBLE_EQ(Pause().Until() * 1440.0, std::ceil(Pause().Until() * 1440.0 - 1e-9));  // a whole minute
    EXPECT_FALSE(SplashComes(150));
    EXPECT_FALSE(Scheduler().IsWaiting());

    ASSERT_TRUE(NextSplashAfter(14 * 60 + 40));  // 06:16
    EXPECT_FALSE(Pause().IsPaused());
}

// "Until tomorrow" reaches over midnight to 06:00; "Resume" ends it at once.
TEST_F(SplashScheduler, UntilTomorrowCrossesTheDayChangeAndResumeEndsIt) {
    AddPicture("a.png", kRed);
    Activate(10);
    ASSERT_TRUE(WaitSplashes(1));
    Advance(16 * 3600);  // 22:00
    Pause().PauseUntilMorning();
    EXPECT_DOUBLE_EQ(Pause().Until(), 46001.25);
    Advance(7 * 3600);  // 05:00 the next day
    Scheduler().Reschedule();
    EXPECT_FALSE(SplashComes());
    EXPECT_TRUE(Pause().IsPaused());
    Pause().Resume();
    ASSERT_TRUE(WaitSplashes(2));
    EXPECT_FALSE(Pause().IsPaused());
}

// A pause, or the bus's "not now", that comes while the picture is decoded
// keeps it off the screen; the attempt counts as skipped at its due moment, and
// the picture, never seen, keeps its turn in the order.
TEST_F(SplashScheduler, APictureDecodedMeanwhileStaysOffTheScreenWhenPausedOrQuiet) {
    AddPicture("a.png", kRed);
    Activate(0);  // attempts made here only
    Scheduler().SplashNext();
    ASSERT_TRUE(Scheduler().IsDecodePending());
    Pause().PauseFor(60);
    ASSERT_TRUE(WaitFor([&] { return !Scheduler().IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    Pause().Resume();

    Scheduler().SplashNext();
    ASSERT_TRUE(Scheduler().IsDecodePending());
    FQuiet.SetHeld(TQuietSource::ScreenSaver, true);
    ASSERT_TRUE(WaitFor([&] { return !Scheduler().IsDecodePending(); }));
    EXPECT_FALSE(SplashComes());
    EXPECT_EQ(Scheduler().LastSplashTime(), 0.0);
    EXPECT_EQ(Scheduler().SplashCount(), 0);
    EXPECT_EQ(Scheduler().QuietReason(), TQuietReason::ScreenLocked);

    FQuiet.SetHeld(TQuietSource::ScreenSaver, false);
    EXPECT_EQ(Scheduler().QuietReason(), TQuietReason::None);
    Scheduler().SplashNext();
    ASSERT_TRUE(WaitSplashes(1));
}
