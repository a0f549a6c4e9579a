#include "Uthreadworkpool.h"

#include <algorithm>
#include <thread>
#include <utility>

TThreadWorkPool::TThreadWorkPool(int maxWorkers, std::chrono::milliseconds expiry)
    : FMaxWorkers(maxWorkers > 0 ? maxWorkers : int(std::max(1u, std::thread::hardware_concurrency()))),
      FExpiry(expiry) {}

TThreadWorkPool::~TThreadWorkPool() {
    std::unique_lock lock(FMutex);
    FStopping = true;
    FWake.notify_all();
    FGone.wait(lock, [this] { return FThreads == 0; });
}

void TThreadWorkPool::Start(std::function<void()> task) { Queue(task, false); }

bool TThreadWorkPool::TryStart(std::function<void()> task) { return Queue(task, true); }

int TThreadWorkPool::Threads() const {
    std::lock_guard lock(FMutex);
    return FThreads;
}

bool TThreadWorkPool::Queue(std::function<void()> &task, bool onlyIfFree) {
    std::lock_guard lock(FMutex);
    // Idle threads have the tasks queued already to take first.
    const bool idleFree = FIdle > int(FTasks.size());
    const bool room = FThreads < FMaxWorkers;
    if (onlyIfFree && !idleFree && !room) return false;
    FTasks.push_back(std::move(task));
    if (idleFree || !room) {
        FWake.notify_one();
        return true;
    }
    try {
        // Detached: it ends itself, and the pool waits for it by the count.
        std::thread([this] { Work(); }).detach();
        ++FThreads;
    } catch (...) {
        // No thread to be had: the busy ones take the task later, if any.
        if (FThreads > 0 && !onlyIfFree) return true;
        FTasks.pop_back();
        if (onlyIfFree) return false;
        throw;
    }
    return true;
}

void TThreadWorkPool::Work() {
    std::unique_lock lock(FMutex);
    for (;;) {
        ++FIdle;
        FWake.wait_for(lock, FExpiry, [this] { return FStopping || !FTasks.empty(); });
        --FIdle;
        if (FTasks.empty()) break;  // stopping, or idle for long enough
        std::function<void()> task = std::move(FTasks.front());
        FTasks.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
        }
        task = nullptr;  // what it holds goes here, on the worker
        lock.lock();
    }
    // Told under the lock: once the pool sees the count at zero, nothing here
    // touches it any more.
    if (--FThreads == 0) FGone.notify_all();
}
