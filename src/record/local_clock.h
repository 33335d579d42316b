#pragma once

#include <cstdint>

// Local wall-clock time of day.
struct LocalTime {
    int hour = 0;   // 0 to 23
    int minute = 0; // 0 to 59
    int second = 0; // 0 to 59 (60 in a leap second)
};

// Source of the local time, and of the steady time a recording's length is
// measured on; tests stand them wherever they like.
class LocalClock {
public:
    virtual ~LocalClock() = default;
    // Called on the window's thread; never fails.
    virtual LocalTime Now() const = 0;
    // Milliseconds from an arbitrary origin, moving only forward at the pace
    // of real time, whatever the wall clock does (daylight saving time, a
    // time zone or an NTP step). Called on the window's thread; never fails.
    virtual std::int64_t SteadyMilliseconds() const = 0;
};

// The second of the local day for `now`, counting an hour below `startHour`
// as the next day (hour + 24): one change of day during a recording thus
// still counts forward.
int DayChangeSecond(const LocalTime& now, int startHour);

// The process's local time (localtime_r) and the monotonic clock.
class SystemLocalClock final : public LocalClock {
public:
    LocalTime Now() const override;
    std::int64_t SteadyMilliseconds() const override;
};
