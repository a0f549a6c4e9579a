#include "Uworkpool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace {
// What the caller of ForEach and its helpers share. Helpers hold it, not the
// caller's frame: one that starts after the loop is over finds it closed and
// leaves without touching the work, which is gone by then.
struct TLoop {
    TLoop(size_t count, const std::function<void(size_t)> &work) : count(count), work(work) {}
    const size_t count;
    const std::function<void(size_t)> &work;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable stopped;
    int running = 0;  // helpers inside the work
    bool closed = false;
    std::exception_ptr error;

    // Claims and runs one item; false when none was left or one has failed.
    bool RunOne() {
        if (failed.load(std::memory_order_relaxed)) return false;
        const size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return false;
        try {
            work(i);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!error) error = std::current_exception();
            failed = true;
            return false;
        }
        return true;
    }
};

void Help(TWorkPool &pool, const std::shared_ptr<TLoop> &loop) {
    {
        std::lock_guard lock(loop->mutex);
        if (loop->closed) return;
        ++loop->running;
    }
    // Once around, then the turn goes back to the pool: the caller keeps the
    // loop going meanwhile, so a helper that cannot be queued again costs
    // only speed.
    if (loop->RunOne()) {
        try {
            pool.Start([&pool, loop] { Help(pool, loop); });
        } catch (...) {
        }
    }
    std::lock_guard lock(loop->mutex);
    if (--loop->running == 0 && loop->closed) loop->stopped.notify_all();
}
}  // namespace

void TWorkPool::ForEach(size_t count, const std::function<void(size_t index)> &work) {
    if (count == 0) return;
    auto loop = std::make_shared<TLoop>(count, work);
    const size_t helpers = std::min(count, size_t(std::max(1, MaxWorkers()))) - 1;
    // A helper not had (no thread free, none to be made) only costs speed.
    for (size_t h = 0; h < helpers; ++h) {
        try {
            if (!TryStart([this, loop] { Help(*this, loop); })) break;
        } catch (...) {
            break;
        }
    }
    while (loop->RunOne()) {
    }
    std::unique_lock lock(loop->mutex);
    loop->closed = true;
    loop->stopped.wait(lock, [&] { return loop->running == 0; });
    if (loop->error) std::rethrow_exception(loop->error);
}

void TWorkPool::Release(std::shared_ptr<const void> reference) {
    if (!reference) return;
    Start([last = std::move(reference)]() mutable { last.reset(); });
}
