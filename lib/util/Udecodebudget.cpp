/*
 * Counts reserved bytes under one mutex. Acquire blocks until its share fits, and the caller must
 * hand Release the returned figure, which may differ from the request.
 */
#include "Udecodebudget.h"

#include <algorithm>

TDecodeBudget::TDecodeBudget(int64_t limit) : FLimit(std::max<int64_t>(limit, 1)) {}

int64_t TDecodeBudget::Acquire(int64_t want) {
    want = std::clamp<int64_t>(want, 1, FLimit);
    std::unique_lock lock(FMutex);
    FFreed.wait(lock, [&] { return FInFlight + want <= FLimit; });
    FInFlight += want;
    FPeak = std::max(FPeak, FInFlight);
    return want;
}

void TDecodeBudget::Release(int64_t reserved) {
    {
        std::lock_guard lock(FMutex);
        FInFlight -= reserved;
    }
    // Waiters want different amounts, so waking just one might pick one that still does not fit.
    FFreed.notify_all();
}

int64_t TDecodeBudget::Peak() {
    std::lock_guard lock(FMutex);
    return FPeak;
}
