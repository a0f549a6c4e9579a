// Handing memory back to the system: ahead of a big free, and after a burst
// of short-lived allocations.
#pragma once

#include <cstddef>

// The pages of [data, data + bytes) are given back in small steps, to read as
// zeros afterwards: for a block that is about to be freed. Unmapping hundreds
// of megabytes at once holds the process's address space for tens of
// milliseconds, and every other thread that maps or unmaps memory meanwhile
// (the GUI thread's window buffers) waits; step by step, none waits for long.
// Only the whole pages inside the block are touched.
void DiscardPages(void *data, size_t bytes);

// The heap's free pages are given back to the system: after work that made
// and freed many small blocks on many threads (reading a long list), whose
// holes would otherwise stay resident for as long as the program runs.
void ReturnFreeHeapPages();

// From now on a block of a megabyte or more is given back to the system as
// soon as it is freed. By default the C library raises that bound after each
// big free, up to 32 MB: one read of a long list, and every picture decoded
// later stays resident after its splash, for as long as the program runs.
void KeepBigBlocksOffTheHeap();
