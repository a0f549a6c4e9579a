#include "Ubumparena.h"

// new char[] leaves the bytes as they are: a large block comes straight from
// the system, and its pages are backed only once written.
TBumpArena::TBumpArena(size_t capacity) : FBlock(new char[capacity]), FCapacity(capacity) {}

void *TBumpArena::Allocate(size_t bytes) {
    const size_t rounded = (bytes + kAlignment - 1) & ~(kAlignment - 1);
    if (rounded < bytes || rounded > FCapacity) return nullptr;
    size_t at = FUsed.load(std::memory_order_relaxed);
    do {
        if (at > FCapacity - rounded) return nullptr;  // what is left may still take a smaller one
    } while (!FUsed.compare_exchange_weak(at, at + rounded, std::memory_order_relaxed));
    return FBlock.get() + at;
}
