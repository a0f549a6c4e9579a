#include "Umemory.h"

#ifdef _WIN32
// The free itself gives the pages back; nothing to do ahead of it.
void DiscardPages(void *, size_t) {}

// The Windows heap gives back what it can on its own, and takes big blocks
// from the system one by one anyway.
void ReturnFreeHeapPages() {}
void KeepBigBlocksOffTheHeap() {}
#else
#include <cstdint>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

void DiscardPages(void *data, size_t bytes) {
    // A step frees a few milliseconds' worth of pages.
    constexpr uintptr_t kStep = uintptr_t(4) << 20;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (!data || pageSize <= 0) return;
    const uintptr_t page = uintptr_t(pageSize);
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) / page * page;
    for (uintptr_t at = begin; at < end; at += kStep) {
        const uintptr_t size = end - at < kStep ? end - at : kStep;
        ::madvise(reinterpret_cast<void *>(at), size, MADV_DONTNEED);
    }
}

// glibc keeps freed memory in its arenas, one per thread that allocated; a
// trim gives the free pages of each back, wherever they lie.
void ReturnFreeHeapPages() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void KeepBigBlocksOffTheHeap() {
#if defined(__GLIBC__)
    // Setting the bound also ends its raising.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
#endif
