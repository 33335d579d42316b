#pragma once

#include "record/local_clock.h"

// A clock that stands still until a test moves it.
class FakeLocalClock final : public LocalClock {
public:
    LocalTime Now() const override { return m_Now; }

    void Set(int hour, int minute, int second) { m_Now = LocalTime{hour, minute, second}; }

    // Moves forward, wrapping at midnight as a real clock does.
    void Advance(int seconds)
    {
        int t = (m_Now.hour * 3600 + m_Now.minute * 60 + m_Now.second + seconds) % 86400;
        m_Now = LocalTime{t / 3600, t / 60 % 60, t % 60};
    }

private:
    LocalTime m_Now{12, 0, 0};
};
