// Background work that must not hold up the GUI thread.
#pragma once

// Lowers the calling thread's scheduling priority a little, so that the GUI
// thread, which sleeps most of the time, gets a core at once when it wakes.
// Nothing happens where the system refuses.
void LowerCurrentThreadPriority();
