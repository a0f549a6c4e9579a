// A one-shot timer with sub-millisecond precision. Qt's own timers wait in whole
// milliseconds (rounded up), so a splash would outlive its time by up to 1 ms; on
// Linux a timerfd watched by the event loop fires within microseconds of its
// deadline. Elsewhere it falls back to Qt's precise timer.
//
// On the wall clock instead of the monotonic one, it waits for a moment of the
// day: a monotonic timer stands still while the machine sleeps, so a wait until
// 06:00 begun at night would end hours late after a suspend. The timerfd then
// fires at its wall-clock deadline also after a suspend, and at once when the
// clock is set, so its owner looks at the clock again. Qt's fallback counts the
// time awake only.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;

enum class TTimerClock { Monotonic, Wall };

class TPreciseTimer : public QObject {
    Q_OBJECT
public:
    explicit TPreciseTimer(QObject *parent = nullptr, TTimerClock clock = TTimerClock::Monotonic);
    ~TPreciseTimer() override;

    // Fires once, nanoseconds from now (at once for 0 or less); on the wall clock
    // also early, when the clock is set. Restarting replaces the previous deadline.
    void Start(qint64 nanoseconds);
    void Stop();
    bool IsActive() const { return FActive; }

signals:
    void timeout();

private:
    void Fire();

    TTimerClock FClock;
    int FFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FFallback;
    bool FActive = false;
};
