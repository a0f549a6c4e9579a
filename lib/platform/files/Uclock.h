// The system's local clock.
#pragma once

#include <cstdint>

// Microseconds since 1 January 1970 00:00 on the local clock: the time in UTC
// plus the local zone's current offset, daylight saving included.
int64_t LocalClockMicroseconds();
