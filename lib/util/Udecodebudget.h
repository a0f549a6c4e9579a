// Pixel memory of the decodes running at once, kept under a limit: fifteen
// 100-megapixel photos decoded side by side would otherwise hold 6 GB.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// What decodes may hold at once unless a caller chooses otherwise.
inline constexpr int64_t kDefaultDecodeBudgetBytes = int64_t(1) << 30;
// Decoders hand over 32-bit pixels.
inline constexpr int64_t kDecodedBytesPerPixel = 4;

class TDecodeBudget {
public:
    explicit TDecodeBudget(int64_t limit);

    // Waits until want fits beside what is in flight and reserves it; a request
    // above the limit is cut to the limit, so it runs alone.
    int64_t Acquire(int64_t want);
    void Release(int64_t reserved);
    int64_t Limit() const { return FLimit; }
    // The most bytes reserved at once so far.
    int64_t Peak();

private:
    const int64_t FLimit;
    std::mutex FMutex;
    std::condition_variable FFreed;
    int64_t FInFlight = 0;
    int64_t FPeak = 0;
};
