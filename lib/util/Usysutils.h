// Elapsed time between time stamps, on a local clock that tests can replace.
#pragma once

#include <cstdint>
#include <functional>

// A time stamp is a number of days since 30 December 1899; its fraction is the
// time of day on the local clock. One day is 86 400 seconds.
using TDateTime = double;

// The current local date and time as a time stamp.
TDateTime Now();

// Replaces the clock behind Now() (tests run schedules without waiting for real
// seconds); an empty function restores the system clock.
void SetNowSource(std::function<TDateTime()> source);

// Nanoseconds on a monotonic clock from an arbitrary start: durations measured on it
// ignore changes of the wall clock (daylight saving, a time sync).
int64_t MonotonicNanoseconds();
// Replaces the clock behind MonotonicNanoseconds() (tests say "time is up" without
// waiting); an empty function restores the system's monotonic clock.
void SetMonotonicSource(std::function<int64_t()> source);

// (a - b) in seconds: positive when a is later than b.
double SecondsBetween(TDateTime a, TDateTime b);
// Seconds from t until now.
double SecondsSince(TDateTime t);
