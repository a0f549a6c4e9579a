/*
 * Waits on a timerfd watched by a socket notifier where one can be had, otherwise on a QTimer.
 * Start clears the previous wait through Stop, then arms one of the two. Both lead to Fire, which
 * emits timeout only while FActive is set.
 */
#include "Uprecisetimer.h"

#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#endif

TPreciseTimer::TPreciseTimer(QObject *parent, TTimerClock clock) : QObject(parent), FClock(clock) {
    FFallback.setSingleShot(true);
    FFallback.setTimerType(Qt::PreciseTimer);
    connect(&FFallback, &QTimer::timeout, this, &TPreciseTimer::Fire);
#ifdef Q_OS_LINUX
    FFd = timerfd_create(clock == TTimerClock::Wall ? CLOCK_REALTIME : CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (FFd >= 0) {
        FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
        FNotifier->setEnabled(false);
        connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
            // A set clock cancels a wall-clock wait: the owner looks at the clock anew.
            quint64 expirations = 0;
            if (::read(FFd, &expirations, sizeof expirations) == sizeof expirations || errno == ECANCELED) Fire();
        });
    }
#endif
}

TPreciseTimer::~TPreciseTimer() {
    // The notifier goes before the descriptor is closed, so the event loop never watches a closed
    // or reused number.
    FNotifier.reset();
#ifdef Q_OS_LINUX
    if (FFd >= 0) ::close(FFd);
#endif
}

void TPreciseTimer::Start(qint64 nanoseconds) {
    Stop();
    FActive = true;
#ifdef Q_OS_LINUX
    if (FFd >= 0) {
        // A zero it_value would disarm the timer, so "now" is one nanosecond away.
        qint64 ns = nanoseconds > 0 ? nanoseconds : 1;
        int flags = 0;
        timespec now{};
        // On the wall clock the deadline is a moment, which stays put while the machine sleeps.
        if (FClock == TTimerClock::Wall && clock_gettime(CLOCK_REALTIME, &now) == 0) {
            ns += qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
            flags = TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET;
        }
        itimerspec deadline{};
        // tv_nsec must stay below one second: 1500000000 ns become 1 s and 500000000 ns.
        deadline.it_value.tv_sec = time_t(ns / 1000000000);
        deadline.it_value.tv_nsec = long(ns % 1000000000);
        if (timerfd_settime(FFd, flags, &deadline, nullptr) == 0) {
            FNotifier->setEnabled(true);
            return;
        }
    }
#endif
    // Rounded up so the wait is not cut short: 1500000 ns give 2499999 / 1000000 = 2 ms.
    const qint64 ms = nanoseconds <= 0 ? 0 : (nanoseconds + 999999) / 1000000;
    FFallback.start(int(qMin<qint64>(ms, INT_MAX)));
}

void TPreciseTimer::Stop() {
    FActive = false;
    FFallback.stop();
#ifdef Q_OS_LINUX
    if (FFd >= 0) {
        itimerspec off{};
        timerfd_settime(FFd, 0, &off, nullptr);
        quint64 drained = 0;
        // The descriptor is non-blocking, so this returns at once when no expiration is pending.
        [[maybe_unused]] const auto r = ::read(FFd, &drained, sizeof drained);
        FNotifier->setEnabled(false);
    }
#endif
}

void TPreciseTimer::Fire() {
    if (!FActive) return;
    // Cleared before the signal because a slot may call Start: clearing it afterwards would mark
    // the new wait inactive, and its Fire would be ignored.
    FActive = false;
    if (FNotifier) FNotifier->setEnabled(false);
    emit timeout();
}
