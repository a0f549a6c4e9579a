/*
 * Adds the zone's current offset to the UTC seconds before scaling to microseconds.
 */
#include "Uclock.h"

#include <ctime>

int64_t LocalClockMicroseconds() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    return (int64_t(now.tv_sec) + local.tm_gmtoff) * 1000000 + now.tv_nsec / 1000;
}
