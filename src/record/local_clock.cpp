/*
 * Reads the process's local time of day and steady milliseconds, and turns a time of day into
 * seconds that keep rising across one midnight after a start hour.
 */
#include "record/local_clock.h"

#include <chrono>
#include <ctime>

int DayChangeSecond(const LocalTime& now, int startHour)
{
    // With startHour 23, 00:10:05 counts as hour 24, giving 5 + 600 + 86400 = 87005 seconds.
    const int hour = now.hour < startHour ? now.hour + 24 : now.hour;
    return now.second + 60 * now.minute + 3600 * hour;
}

LocalTime SystemLocalClock::Now() const
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return LocalTime{local.tm_hour, local.tm_min, local.tm_sec};
}

std::int64_t SystemLocalClock::SteadyMilliseconds() const
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}
