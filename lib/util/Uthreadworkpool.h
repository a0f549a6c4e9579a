// A work pool of plain threads, for the catalogue used without the program
// (tests, benchmarks, tools), which owns the pool it gives everything else.
// Like the program's, a thread left without work for a while ends, so an idle
// pool has no thread waking up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "Uworkpool.h"

class TThreadWorkPool : public TWorkPool {
public:
    // maxWorkers 0: one per core. The threads are made as work comes.
    explicit TThreadWorkPool(int maxWorkers = 0, std::chrono::milliseconds expiry = std::chrono::seconds(30));
    // Runs the tasks still queued, then waits for the threads to end.
    ~TThreadWorkPool() override;

    void Start(std::function<void()> task) override;
    bool TryStart(std::function<void()> task) override;
    int MaxWorkers() const override { return FMaxWorkers; }
    // Threads there now, working or idle.
    int Threads() const;

private:
    // Queues task, making a thread when none is idle and there is room.
    // false, task dropped, when onlyIfFree and no thread can take it now.
    bool Queue(std::function<void()> &task, bool onlyIfFree);
    void Work();

    const int FMaxWorkers;
    const std::chrono::milliseconds FExpiry;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FGone;
    std::deque<std::function<void()>> FTasks;
    int FThreads = 0;
    int FIdle = 0;
    bool FStopping = false;
};
