/*
 * Computes whole-machine processor usage from successive cumulative readings. The meter asks its
 * source once whether data exists. It keeps the first reading as a baseline and returns 0 for it.
 * Each later call turns the idle and total differences since the previous reading into a
 * percentage. GetCpuUsage keeps one meter over /proc/stat for the whole process.
 */
#include "sysload/cpu_usage.h"

#include "sysload/proc_stat_source.h"

namespace {

constexpr int ClassWithData = 1;
constexpr int ClassWithoutData = 3;

} // namespace

int CpuUsageFromDifferences(std::int64_t idleDifference, double timeDifference)
{
    if (timeDifference == 0.0)
        return 0;
    // Adding 0.5 before truncating rounds to the nearest percent: 30 idle ticks of 200 give (1 -
    // 0.15) * 100 + 0.5 = 85.5, which is returned as 85.
    const double usage = (1.0 - static_cast<double>(idleDifference) / timeDifference) * 100.0 + 0.5;
    if (!(usage >= 0.0))
        return 0;
    if (usage >= 100.0)
        return 100;
    return static_cast<int>(usage);
}

CpuUsageMeter::CpuUsageMeter(CpuSampleSource& source) : m_Source(source) {}

int CpuUsageMeter::GetPlatformClass()
{
    return m_Source.Available() ? ClassWithData : ClassWithoutData;
}

int CpuUsageMeter::GetCpuUsage()
{
    // The source is asked only on the first call; the answer is kept for every later one.
    if (m_PlatformClass < 0)
        m_PlatformClass = GetPlatformClass();
    if (m_PlatformClass != ClassWithData)
        return -1;

    // A failed reading counts as all zeros, as an empty data block would.
    CpuSample sample;
    // After a good reading, a failed one makes the differences negative and gives 0. The next good
    // reading is then measured against zeros, which gives the average since the counters began.
    if (!m_Source.Read(sample))
        sample = CpuSample{};
    const std::int64_t value = sample.idle;
    const std::int64_t time = sample.total;

    if (m_FirstSample) {
        m_PreviousValue = value;
        m_PreviousTime = time;
        m_FirstSample = false;
        return 0;
    }
    const std::int64_t valueDifference = value - m_PreviousValue;
    const double timeDifference = static_cast<double>(time) - static_cast<double>(m_PreviousTime);
    m_PreviousValue = value;
    m_PreviousTime = time;
    return CpuUsageFromDifferences(valueDifference, timeDifference);
}

int GetCpuUsage()
{
    static ProcStatSource source;
    // Function-local statics are built at the first call, so the file is first read then and the
    // baseline is kept across calls.
    static CpuUsageMeter meter(source);
    return meter.GetCpuUsage();
}
