// Handing memory back to the system ahead of a big free.
#pragma once

#include <cstddef>

// The pages of [data, data + bytes) are given back in small steps, to read as
// zeros afterwards: for a block that is about to be freed. Unmapping hundreds
// of megabytes at once holds the process's address space for tens of
// milliseconds, and every other thread that maps or unmaps memory meanwhile
// (the GUI thread's window buffers) waits; step by step, none waits for long.
// Only the whole pages inside the block are touched.
void DiscardPages(void *data, size_t bytes);
