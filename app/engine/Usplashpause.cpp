#include "Usplashpause.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <string>

#include "Usaferegistry.h"

const char *const TSplashPause::ValueName = "pausedUntil";

namespace {
constexpr double kSecondsPerDay = 86400.0;
const QDate kStampEpoch(1899, 12, 30);
constexpr int kMorningHour = 6;
// No pause the menu makes lasts longer than a day. A stored end further off
// is not one the program wrote (or the clock was set back since): it is
// dropped rather than pausing for good.
constexpr double kLongestPauseDays = 2.0;
// The wall-clock timer waits at most this long before it looks at the clock again.
constexpr double kLongestWaitSeconds = 86400.0;

TDateTime Stamp(const QDateTime &local) {
    const QDateTime t = local.toLocalTime();
    return double(kStampEpoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0);
}
}  // namespace

// A time stamp is the local clock's reading: its date and time of day.
QDateTime LocalDateTime(TDateTime stamp) {
    const double days = std::floor(stamp);
    // To the microsecond, then down to the millisecond: a stamp a hair before
    // a second is not read as the next one.
    qint64 ms = std::llround((stamp - days) * kSecondsPerDay * 1e6) / 1000;
    QDate date = kStampEpoch.addDays(qint64(days));
    if (ms >= qint64(kSecondsPerDay * 1000.0)) {
        date = date.addDays(1);
        ms -= qint64(kSecondsPerDay * 1000.0);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TSplashPause::TSplashPause(std::string keyPath, QObject *parent) : QObject(parent), FKeyPath(std::move(keyPath)) {
    connect(&FTimer, &TPreciseTimer::timeout, this, [this] {
        // Early when the clock was set: then it waits anew.
        if (IsPaused()) Wait();
    });
    TSafeRegistry registry(HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(FKeyPath)) return;
    const std::string text = registry.ReadString(ValueName, "");
    bool ok = false;
    const qint64 seconds = QString::fromStdString(text).toLongLong(&ok);
    const QDateTime until = ok && seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds) : QDateTime();
    if (until.isValid()) FUntil = Stamp(until);
    // A pause that ended while the program was not running is gone, and so is
    // what is no pause.
    if (FUntil > Now() + kLongestPauseDays) FUntil = 0.0;
    if (FUntil == 0.0) {
        if (!text.empty()) Store();
        return;
    }
    if (IsPaused()) Wait();
}

void TSplashPause::PauseUntil(TDateTime until) {
    if (until <= Now()) {
        Resume();
        return;
    }
    FUntil = until;
    Store();
    Wait();
    emit Changed();
}

// Rounded up to a whole minute, the minute the hint names.
void TSplashPause::PauseFor(double seconds) {
    const double minutes = std::ceil((Now() + seconds / kSecondsPerDay) * 1440.0 - 1e-9);
    PauseUntil(minutes / 1440.0);
}

void TSplashPause::PauseUntilMorning() {
    QDateTime morning(LocalDateTime(Now()).date(), QTime(kMorningHour, 0));
    TDateTime until = Stamp(morning);
    if (until <= Now()) until = Stamp(QDateTime(morning.date().addDays(1), QTime(kMorningHour, 0)));
    PauseUntil(until);
}

void TSplashPause::Resume() {
    if (FUntil == 0.0) return;
    FUntil = 0.0;
    FTimer.Stop();
    Store();
    emit Changed();
}

bool TSplashPause::IsPaused() {
    if (FUntil == 0.0) return false;
    if (Now() < FUntil) return true;
    Resume();
    return false;
}

void TSplashPause::Wait() {
    FTimer.Start(qint64(std::ceil(std::min(SecondsBetween(FUntil, Now()), kLongestWaitSeconds) * 1e9)));
}

void TSplashPause::Store() {
    TSafeRegistry registry(HKEY_CURRENT_USER);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(FKeyPath, true)) return;
    if (FUntil == 0.0) {
        registry.DeleteValue(ValueName);
        return;
    }
    // Rounded up to whole seconds, so a pause taken up again never ends early.
    const qint64 ms = LocalDateTime(FUntil).toMSecsSinceEpoch();
    registry.WriteString(ValueName, std::to_string((ms + 999) / 1000));
}
