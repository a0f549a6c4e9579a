// A gate a thread waits at until another opens it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A gate work items wait at, with a deadline, so that a fault fails the test
// instead of hanging it.
class TGate {
public:
    void Open() {
        std::lock_guard lock(FMutex);
        FOpen = true;
        FOpened.notify_all();
    }
    bool Wait(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        std::unique_lock lock(FMutex);
        return FOpened.wait_for(lock, deadline, [this] { return FOpen; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FOpened;
    bool FOpen = false;
};
