// A block of memory handed out front to back, for many small objects that
// mostly live as long as the block: no allocation of their own, so none of the
// heap's per-allocation bytes. Nothing is given back before the block goes.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

class TBumpArena {
public:
    // Every allocation is aligned to this.
    static constexpr size_t kAlignment = 8;

    // Reserves capacity bytes. Pages not yet handed out are not written, so
    // the system backs only what is used.
    explicit TBumpArena(size_t capacity);
    TBumpArena(const TBumpArena &) = delete;
    TBumpArena &operator=(const TBumpArena &) = delete;

    // bytes of room, aligned to kAlignment; nullptr when the rest of the block
    // is too small. Safe from several threads at once.
    void *Allocate(size_t bytes);
    size_t Used() const { return FUsed.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<char[]> FBlock;
    size_t FCapacity;
    std::atomic<size_t> FUsed{0};
};
