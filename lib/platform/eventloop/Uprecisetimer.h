// A one-shot timer with sub-millisecond precision. Qt's own timers wait in whole
// milliseconds (rounded up), so a splash would outlive its time by up to 1 ms; on
// Linux a timerfd watched by the event loop fires within microseconds of its
// deadline. Elsewhere it falls back to Qt's precise timer.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;

class TPreciseTimer : public QObject {
    Q_OBJECT
public:
    explicit TPreciseTimer(QObject *parent = nullptr);
    ~TPreciseTimer() override;

    // Fires once, nanoseconds from now (at once for 0 or less). Restarting replaces
    // the previous deadline.
    void Start(qint64 nanoseconds);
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
