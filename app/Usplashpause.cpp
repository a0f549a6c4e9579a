#include "Usplashpause.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <string>

#include "Usaferegistry.h"

const char *const TSplashPause::ValueName = "pausedUntil";

namespace {
constexpr double kSecondsPerDay = 86400.0;
const QDate kStampEpoch(1899, 12, 30);
constexpr int kMorningHour = 6;

// A time stamp is the local clock's reading: its date and time of day.
QDateTime LocalDateTime(TDateTime stamp) {
    const double days = std::floor(stamp);
    qint64 ms = std::llround((stamp - days) * kSecondsPerDay * 1000.0);
    QDate date = kStampEpoch.addDays(qint64(days));
    if (ms >= qint64(kSecondsPerDay * 1000.0)) {
        date = date.addDays(1);
        ms -= qint64(kSecondsPerDay * 1000.0);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}

TDateTime Stamp(const QDateTime &local) {
    const QDateTime t = local.toLocalTime();
    return double(kStampEpoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0);
}
}  // namespace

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
    if (!ok || seconds <= 0) return;
    FUntil = Stamp(QDateTime::fromSecsSinceEpoch(seconds));
    // A pause that ended while the program was not running is gone.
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
    QDateTime morning(LocalDateTime(Now()).date(), QTime(kMorningHour, 0), Qt::LocalTime);
    TDateTime until = Stamp(morning);
    if (until <= Now()) until = Stamp(QDateTime(morning.date().addDays(1), QTime(kMorningHour, 0), Qt::LocalTime));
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
    FTimer.Start(qint64(std::ceil(SecondsBetween(FUntil, Now()) * 1e9)));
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
