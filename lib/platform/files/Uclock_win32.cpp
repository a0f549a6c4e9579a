#include "Uclock.h"

#include <windows.h>

namespace {
// FILETIME counts 100 ns steps from 1 January 1601; 11644473600 s lie before 1970.
constexpr int64_t kTicksPerUs = 10;
constexpr int64_t kEpochDifferenceUs = 11644473600000000LL;
}  // namespace

int64_t LocalClockMicroseconds() {
    FILETIME utc, local;
    GetSystemTimeAsFileTime(&utc);
    FileTimeToLocalFileTime(&utc, &local);
    const int64_t ticks = (int64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime;
    return ticks / kTicksPerUs - kEpochDifferenceUs;
}
