// A one-shot timer on the wall clock. A timer on the monotonic clock stands
// still while the machine sleeps, so a wait until 06:00 begun at night would end
// hours late after a suspend. On Linux a timerfd on the real-time clock fires at
// its wall-clock deadline also after a suspend, and at once when the clock is
// set; the owner then looks at the clock again. Elsewhere it falls back to Qt's
// timer, which counts the time awake only.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;

class TWallClockTimer : public QObject {
    Q_OBJECT
public:
    explicit TWallClockTimer(QObject *parent = nullptr);
    ~TWallClockTimer() override;

    // Fires once, when the wall clock has moved on by this many milliseconds
    // (at once for 0 or less), or earlier when the clock is set. Restarting
    // replaces the previous deadline.
    void Start(qint64 milliseconds);
    void Stop();
    bool IsActive() const { return FActive; }

signals:
    void timeout();

private:
    void Fire();

    int FFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FFallback;
    bool FActive = false;
};
