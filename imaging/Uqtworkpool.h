// The program's work pool, over a QThreadPool: a thread idle for half a minute
// ends, so the idle program has no thread waking up and a long run keeps few.
#pragma once

#include <QThreadPool>

#include "Uworkpool.h"

class TQtWorkPool : public TWorkPool {
public:
    // maxWorkers 0: one per core.
    explicit TQtWorkPool(int maxWorkers = 0);
    // Waits for every task started, queued ones included.
    ~TQtWorkPool() override;

    void Start(std::function<void()> task) override;
    bool TryStart(std::function<void()> task) override;
    int MaxWorkers() const override { return FPool.maxThreadCount(); }

    // Waits until no task is queued or running.
    void WaitForDone() { FPool.waitForDone(); }

private:
    QThreadPool FPool;
};
