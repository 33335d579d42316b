#pragma once

#include <cstdint>

#include "sysload/cpu_sample_source.h"

// Processor usage of the whole machine in percent, from two successive
// readings of a sample source. Called on the window's thread only.
class CpuUsageMeter {
public:
    explicit CpuUsageMeter(CpuSampleSource& source);

    // 0 to 100 over the interval since the previous call; 0 on the first
    // call; -1 on every call when the system supplies no data.
    int GetCpuUsage();

    // 1 when the source supplies data, 3 when it does not.
    int GetPlatformClass();

private:
    CpuSampleSource& m_Source;
    int m_PlatformClass = -1; // not yet asked
    bool m_FirstSample = true;
    std::int64_t m_PreviousValue = 0;
    std::int64_t m_PreviousTime = 0;
};

// The usage for an idle-time difference over a time difference:
// (1 - idle / time) x 100 + 0.5, truncated; 0 when negative or when no time
// passed, and at most 100 (Linux's iowait may run backwards).
int CpuUsageFromDifferences(std::int64_t idleDifference, double timeDifference);

// The window's meter, over /proc/stat.
int GetCpuUsage();
