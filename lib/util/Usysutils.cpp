#include "Usysutils.h"

#include <chrono>

#include "Uclock.h"

namespace {
std::function<TDateTime()> &NowSource() {
    static std::function<TDateTime()> source;
    return source;
}

std::function<int64_t()> &MonotonicSource() {
    static std::function<int64_t()> source;
    return source;
}

// 25569 days lie between 30 December 1899 and 1 January 1970.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kUsPerDay = 86400000000.0;
}  // namespace

// In microseconds rather than milliseconds: a schedule that waits for more
// than a period to pass since a stamp can then act within microseconds of it.
TDateTime Now() {
    if (const auto &source = NowSource()) return source();
    return kUnixEpochDays + double(LocalClockMicroseconds()) / kUsPerDay;
}

void SetNowSource(std::function<TDateTime()> source) { NowSource() = std::move(source); }

int64_t MonotonicNanoseconds() {
    if (const auto &source = MonotonicSource()) return source();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetMonotonicSource(std::function<int64_t()> source) {
    MonotonicSource() = std::move(source);
}

double SecondsBetween(TDateTime a, TDateTime b) {
    return (a - b) * 86400.0;
}

double SecondsSince(TDateTime t) {
    return SecondsBetween(Now(), t);
}
