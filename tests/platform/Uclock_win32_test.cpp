// The local clock on Windows agrees with the calendar Windows itself reports.
#include <gtest/gtest.h>

#include <windows.h>

#include "Uclock.h"

namespace {

// Days from 1 January 1970 to the given date (proleptic Gregorian calendar).
int64_t DaysFromEpoch(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

TEST(LocalClock, MatchesTheLocalTimeWindowsReports) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    const int64_t clock = LocalClockMicroseconds() / 1000;
    const int64_t expected =
        DaysFromEpoch(local.wYear, local.wMonth, local.wDay) * 86400000 +
        ((int64_t(local.wHour) * 60 + local.wMinute) * 60 + local.wSecond) * 1000 + local.wMilliseconds;
    EXPECT_NEAR(double(clock - expected), 0.0, 2000.0);
}

}  // namespace
