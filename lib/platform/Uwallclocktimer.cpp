/*
 * Waits for one deadline and then emits timeout. Start arms the Linux timerfd, watched by a socket
 * notifier, or else the QTimer fallback, and both end in Fire. FActive tells whether a wait still
 * counts, so an event that comes after Stop is dropped.
 */
#include "Uwallclocktimer.h"

#include <QSocketNotifier>
#include <climits>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#endif

TWallClockTimer::TWallClockTimer(QObject *parent) : QObject(parent) {
    FFallback.setSingleShot(true);
    connect(&FFallback, &QTimer::timeout, this, &TWallClockTimer::Fire);
#ifdef Q_OS_LINUX
    FFd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (FFd >= 0) {
        FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
        FNotifier->setEnabled(false);
        connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
            // A set clock cancels the wait (the read fails with ECANCELED): the
            // owner looks at the clock anew either way.
            quint64 expirations = 0;
            [[maybe_unused]] const auto r = ::read(FFd, &expirations, sizeof expirations);
            Fire();
        });
    }
#endif
}

TWallClockTimer::~TWallClockTimer() {
    // The notifier goes before its descriptor is closed, so that Qt never watches a closed one.
    FNotifier.reset();
#ifdef Q_OS_LINUX
    if (FFd >= 0) ::close(FFd);
#endif
}

void TWallClockTimer::Start(qint64 milliseconds) {
    Stop();
    FActive = true;
    if (milliseconds < 0) milliseconds = 0;
#ifdef Q_OS_LINUX
    timespec now{};
    if (FFd >= 0 && clock_gettime(CLOCK_REALTIME, &now) == 0) {
        // An absolute deadline: it stays put while the machine sleeps.
        qint64 ns = qint64(now.tv_nsec) + (milliseconds % 1000) * 1000000 + 1;
        // Nanoseconds past a full second carry over: 1500 ms begun at 10 s and 700000000 ns makes
        // ns 1200000001, so the deadline is 12 s and 200000001 ns.
        itimerspec deadline{};
        deadline.it_value.tv_sec = now.tv_sec + time_t(milliseconds / 1000) + time_t(ns / 1000000000);
        deadline.it_value.tv_nsec = long(ns % 1000000000);
        if (timerfd_settime(FFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &deadline, nullptr) == 0) {
            FNotifier->setEnabled(true);
            return;
        }
    }
#endif
    // QTimer takes an int here, so a wait is capped at INT_MAX milliseconds, nearly 25 days.
    FFallback.start(int(qMin<qint64>(milliseconds, INT_MAX)));
}

void TWallClockTimer::Stop() {
    FActive = false;
    FFallback.stop();
#ifdef Q_OS_LINUX
    if (FFd >= 0) {
        itimerspec off{};
        // An all-zero time disarms the timerfd.
        timerfd_settime(FFd, 0, &off, nullptr);
        quint64 drained = 0;
        // Takes away an expiry that is already pending, which would otherwise wake the next wait
        // at once; the descriptor is non-blocking, so the read returns even when there is none.
        [[maybe_unused]] const auto r = ::read(FFd, &drained, sizeof drained);
        FNotifier->setEnabled(false);
    }
#endif
}

void TWallClockTimer::Fire() {
    if (!FActive) return;
    // Cleared before the signal, so that a slot may call Start again and its new wait stays
    // active.
    FActive = false;
    if (FNotifier) FNotifier->setEnabled(false);
    emit timeout();
}
