// The pause of the scheduled splashes on its own: its end kept in the registry as
// seconds since 1970 (UTC), taken up after a restart, ended by the clock, and
// its wall-clock timer firing for real.
#include "Usplashpause.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Usaferegistry.h"
#include "WindowTestSupport.h"
#include "uMain.h"

namespace {
class SplashPause : public WindowTest {
protected:
    SplashPause() : WindowTest(46000.25) {}  // 9 December 2025, 06:00 local time
    std::string Stored() {
        TSafeRegistry registry(HKEY_CURRENT_USER);
        registry.OpenKeyReadOnly(SettingsKeyPath);
        return registry.ReadString(TSplashPause::ValueName, "(none)");
    }
    void Store(const std::string &text) {
        TSafeRegistry registry(HKEY_CURRENT_USER);
        registry.OpenKey(SettingsKeyPath, true);
        registry.WriteString(TSplashPause::ValueName, text);
    }
    static std::string Seconds(int hour, int minute, int day = 9) {
        return std::to_string(QDateTime(QDate(2025, 12, day), QTime(hour, minute)).toSecsSinceEpoch());
    }
};
}  // namespace

TEST_F(SplashPause, KeptAsUnixSecondsTakenUpAfterARestartAndEndedByTheClock) {
    Advance(10.5);
    auto pause = std::make_unique<TSplashPause>(SettingsKeyPath);
    EXPECT_FALSE(pause->IsPaused());
    QSignalSpy changed(pause.get(), &TSplashPause::Changed);
    pause->PauseFor(15 * 60);  // to 06:15:10.5, up to the whole minute
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(pause->IsPaused());
    EXPECT_DOUBLE_EQ(pause->Until(), 46000.25 + 16 / 1440.0);
    EXPECT_EQ(Stored(), Seconds(6, 16));

    pause = std::make_unique<TSplashPause>(SettingsKeyPath);  // a restart
    QSignalSpy ended(pause.get(), &TSplashPause::Changed);
    EXPECT_TRUE(pause->IsPaused());
    EXPECT_NEAR(pause->Until(), 46000.25 + 16 / 1440.0, 1e-9);
    Advance(16 * 60 - 10.5 - 0.001);
    EXPECT_TRUE(pause->IsPaused());
    Advance(0.001);
    EXPECT_FALSE(pause->IsPaused());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(Stored(), "(none)");
    EXPECT_FALSE(TSplashPause(SettingsKeyPath).IsPaused());
}

// Until the next 06:00 of the local clock: after it, the next day's; before it,
// the same day's. An end that is not in the future pauses nothing.
TEST_F(SplashPause, UntilTomorrowIsTheNextSixOClock) {
    TSplashPause pause(SettingsKeyPath);
    pause.PauseUntilMorning();  // at 06:00 itself
    EXPECT_DOUBLE_EQ(pause.Until(), 46001.25);
    EXPECT_EQ(Stored(), Seconds(6, 0, 10));
    Advance(18 * 3600);  // midnight
    EXPECT_TRUE(pause.IsPaused());
    Advance(5 * 3600);  // 05:00 the next day
    pause.PauseUntilMorning();
    EXPECT_DOUBLE_EQ(pause.Until(), 46001.25);
    Advance(3600 - 0.001);
    EXPECT_TRUE(pause.IsPaused());
    Advance(0.001);
    EXPECT_FALSE(pause.IsPaused());

    pause.PauseUntil(Clock());
    EXPECT_FALSE(pause.IsPaused());
    EXPECT_EQ(Stored(), "(none)");
}

// What the program did not write (also an end days or ages away), and a pause
// that ended while the program was not running, pause nothing; they are cleared away.
TEST_F(SplashPause, AStoredValueThatIsNoPauseIsIgnored) {
    for (const std::string &text : std::vector<std::string>{"soon", "-5", "", "12abc", Seconds(5, 59),
                                                            Seconds(7, 0, 12), "9223372036854775807"}) {
        Store(text);
        EXPECT_FALSE(TSplashPause(SettingsKeyPath).IsPaused()) << text;
    }
    EXPECT_EQ(Stored(), "(none)");
    Store(Seconds(7, 0));
    EXPECT_TRUE(TSplashPause(SettingsKeyPath).IsPaused());
}

// On the real clock the pause ends by its own timer, without being asked.
TEST_F(SplashPause, ItsTimerEndsItOnTheRealClock) {
    SetNowSource({});
    TSplashPause pause(SettingsKeyPath);
    QSignalSpy changed(&pause, &TSplashPause::Changed);
    const TDateTime end = Now() + 0.3 / 86400.0;
    pause.PauseUntil(end);
    ASSERT_EQ(changed.count(), 1);
    ASSERT_TRUE(WaitFor([&] { return changed.count() == 2; }));
    EXPECT_GE(Now(), end);
    EXPECT_EQ(pause.Until(), 0.0);
    pause.PauseFor(60);
    pause.Resume();
    EXPECT_FALSE(pause.IsPaused());
    EXPECT_EQ(Stored(), "(none)");
}
