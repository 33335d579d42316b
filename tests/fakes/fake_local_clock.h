#pragma once

#include <cstdint>

#include "record/local_clock.h"

// A clock that stands still until a test moves it. Moving the time of day
// forward (Set, Advance) lets as much steady time pass, as it does when
// time simply goes by; ChangeWallClock moves the time of day alone, as a
// change to daylight saving time or an NTP step does.
class FakeLocalClock final : public LocalClock {
public:
    LocalTime Now() const override { return m_Now; }
    std::int64_t SteadyMilliseconds() const override { return m_SteadyMs; }

    // The time of day reached by going forward (through midnight if need be).
    void Set(int hour, int minute, int second)
    {
        const int from = SecondOfDay(m_Now);
        const int to = hour * 3600 + minute * 60 + second;
        m_SteadyMs += static_cast<std::int64_t>(((to - from) % 86400 + 86400) % 86400) * 1000;
        m_Now = LocalTime{hour, minute, second};
    }

    // Moves forward, wrapping at midnight as a real clock does.
    void Advance(int seconds)
    {
        m_SteadyMs += static_cast<std::int64_t>(seconds) * 1000;
        ChangeWallClock(SecondOfDay(m_Now) + seconds);
    }

    // The wall clock jumps by `seconds` (negative: back); no time passes.
    void JumpWallClock(int seconds) { ChangeWallClock(SecondOfDay(m_Now) + seconds); }

private:
    static int SecondOfDay(const LocalTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }
    void ChangeWallClock(int secondOfDay)
    {
        const int t = (secondOfDay % 86400 + 86400) % 86400;
        m_Now = LocalTime{t / 3600, t / 60 % 60, t % 60};
    }

    LocalTime m_Now{12, 0, 0};
    std::int64_t m_SteadyMs = 1000000;
};
