#pragma once

// Local wall-clock time of day.
struct LocalTime {
    int hour = 0;   // 0 to 23
    int minute = 0; // 0 to 59
    int second = 0; // 0 to 59 (60 in a leap second)
};

// Source of the local time; tests stand it wherever they like.
class LocalClock {
public:
    virtual ~LocalClock() = default;
    // Called on the window's thread; never fails.
    virtual LocalTime Now() const = 0;
};

// The second of the local day for `now`, counting an hour below `startHour`
// as the next day (hour + 24): one change of day during a recording thus
// still counts forward.
int DayChangeSecond(const LocalTime& now, int startHour);

// The process's local time (localtime_r).
class SystemLocalClock final : public LocalClock {
public:
    LocalTime Now() const override;
};
