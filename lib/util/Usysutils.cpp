#include "Usysutils.h"

#include "Uclock.h"

namespace {
std::function<TDateTime()> &NowSource() {
    static std::function<TDateTime()> source;
    return source;
}

// 25569 days lie between 30 December 1899 and 1 January 1970.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kMsPerDay = 86400000.0;
}  // namespace

TDateTime Now() {
    if (const auto &source = NowSource()) return source();
    return kUnixEpochDays + double(LocalClockMilliseconds()) / kMsPerDay;
}

void SetNowSource(std::function<TDateTime()> source) { NowSource() = std::move(source); }

double SecondsBetween(TDateTime a, TDateTime b) { return (a - b) * 86400.0; }

double SecondsSince(TDateTime t) { return SecondsBetween(Now(), t); }
