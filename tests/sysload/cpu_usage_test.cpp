// Processor usage from two readings: the formula over scripted readings,
// the /proc/stat parser, and the real meter under load.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_cpu_sample_source.h"
#include "sysload/cpu_usage.h"
#include "sysload/proc_stat_source.h"

namespace {

using Reading = FakeCpuSampleSource::Reading;

// One scripted case: two readings as {idle, total}, where a third field set to true makes that
// read fail, and the percentage the second call should give.
struct UsageRow {
    const char* name;
    Reading first;
    Reading second;
    int usage;
};

class CpuUsageTest : public ::testing::TestWithParam<UsageRow> {};

TEST_P(CpuUsageTest, SecondCallGivesTheBusyPercentage)
{
    FakeCpuSampleSource source;
    source.readings = {GetParam().first, GetParam().second};
    CpuUsageMeter meter(source);
    // The first call has no earlier reading to compare with and gives 0. Only the second call uses
    // both readings.
    EXPECT_EQ(meter.GetCpuUsage(), 0);
    EXPECT_EQ(meter.GetCpuUsage(), GetParam().usage);
}

// The expected values are clamped to 0..100. IdleFasterThanTime gives (1 - 12000/10000) x 100 =
// -20, expected as 0. IowaitRanBackwards gives (1 + 1000/10000) x 100 = 110, expected as 100.
// NoTimePassed has a zero total difference and is expected as 0.
INSTANTIATE_TEST_SUITE_P(
    Formula, CpuUsageTest,
    ::testing::Values(
        // (1 - 2500000 / 10000000) x 100 + 0.5 = 75.5
        UsageRow{"QuarterIdle", {1000, 5000}, {2501000, 10005000}, 75},
        UsageRow{"AllIdle", {1000, 5000}, {11000, 15000}, 0},
        UsageRow{"NoIdle", {1000, 5000}, {1000, 15000}, 100},
        UsageRow{"IdleFasterThanTime", {1000, 5000}, {13000, 15000}, 0},
        UsageRow{"RoundsHalfUp", {0, 0}, {9400, 100000}, 91}, // 90.6 + 0.5
        UsageRow{"NoTimePassed", {1000, 5000}, {1200, 5000}, 0},
        UsageRow{"IowaitRanBackwards", {5000, 5000}, {4000, 15000}, 100},
        // A reading that fails counts as zeros (difference -idle over -total).
        UsageRow{"SecondReadingFails", {3000, 12000}, {0, 0, true}, 75}),
    [](const ::testing::TestParamInfo<UsageRow>& row) { return std::string(row.param.name); });

TEST(CpuUsageMeter, KeepsThePreviousReadingBetweenCalls)
{
    FakeCpuSampleSource source;
    // Each call compares with the reading just before it. (50,100) after (0,0) is 50 idle of 100,
    // so 50. (50,200) adds no idle over 100, so 100. (150,300) adds 100 idle over 100, so 0.
    source.readings = {{0, 0}, {50, 100}, {50, 200}, {150, 300}};
    CpuUsageMeter meter(source);
    EXPECT_EQ(meter.GetCpuUsage(), 0);
    EXPECT_EQ(meter.GetCpuUsage(), 50);
    EXPECT_EQ(meter.GetCpuUsage(), 100);
    EXPECT_EQ(meter.GetCpuUsage(), 0);
}

TEST(CpuUsageMeter, WithoutDataEveryCallIsMinusOne)
{
    FakeCpuSampleSource source;
    source.available = false;
    source.readings = {{0, 0}, {0, 100}};
    CpuUsageMeter meter(source);
    // Without data, the meter reports platform class 3 and never reads the source.
    EXPECT_EQ(meter.GetPlatformClass(), 3);
    EXPECT_EQ(meter.GetCpuUsage(), -1);
    EXPECT_EQ(meter.GetCpuUsage(), -1);
    EXPECT_EQ(source.reads, 0);
}

TEST(CpuUsageMeter, AsksForThePlatformOnlyOnce)
{
    FakeCpuSampleSource source;
    source.readings = {{0, 0}, {0, 100}};
    CpuUsageMeter meter(source);
    meter.GetCpuUsage();
    // Availability is asked only once, so turning it off afterwards still lets the reading (0,100)
    // give 100.
    source.available = false; // later changes do not matter
    EXPECT_EQ(meter.GetCpuUsage(), 100);
    EXPECT_EQ(source.availableAsked, 1);
}

struct LineRow {
    const char* name;
    const char* text;
    bool parses;
    std::int64_t idle;
    std::int64_t total;
};

class CpuLineTest : public ::testing::TestWithParam<LineRow> {};

TEST_P(CpuLineTest, TakesIdlePlusIowaitAgainstTheSumUpToSteal)
{
    const std::string text = GetParam().text;
    // Starting both fields at -1 shows whether a parsed line really wrote them.
    CpuSample sample{-1, -1};
    EXPECT_EQ(ParseCpuLine(text.data(), text.size(), sample), GetParam().parses);
    if (GetParam().parses) {
        EXPECT_EQ(sample.idle, GetParam().idle);
        EXPECT_EQ(sample.total, GetParam().total);
    }
}

// For TenFields, idle is 65242 + iowait 329 = 65571. The total sums user through steal:
// 5962+1+4847+65242+329+2+193+3 = 76579, leaving the last two fields out. A line named cpu0, or
// one with fewer than four numbers, does not parse.
INSTANTIATE_TEST_SUITE_P(
    Lines, CpuLineTest,
    ::testing::Values(
        // guest and guest_nice (the last two) are inside user and nice already.
        LineRow{"TenFields", "cpu  5962 1 4847 65242 329 2 193 3 4 5\ncpu0 1 2 3 4\n", true, 65571, 76579},
        LineRow{"VirtualMachinesRunning", "cpu 600 100 100 200 0 0 0 0 500 100\n", true, 200, 1000},
        LineRow{"FourFieldsOnly", "cpu 10 20 30 40\n", true, 40, 100},
        LineRow{"NoNewline", "cpu 1 2 3 4 5", true, 9, 15},
        LineRow{"BigCounters", "cpu 9000000000000 0 0 1000000000000 0\n", true, 1000000000000,
                10000000000000},
        LineRow{"TooFewFields", "cpu 1 2 3\n", false, 0, 0},
        LineRow{"NotTheCpuLine", "cpu0 1 2 3 4\n", false, 0, 0},
        LineRow{"Garbage", "cpu 1 2 x 4\n", false, 0, 0},
        LineRow{"Empty", "", false, 0, 0}),
    [](const ::testing::TestParamInfo<LineRow>& row) { return std::string(row.param.name); });

TEST(ProcStatSource, MissingFileMeansNoData)
{
    ProcStatSource source("/nonexistent/stat");
    CpuUsageMeter meter(source);
    EXPECT_EQ(meter.GetCpuUsage(), -1);
}

TEST(ProcStatSource, ReadsAFileOfThatForm)
{
    // mkstemp replaces XXXXXX with a unique suffix and creates the file. name then holds the real
    // path, used for reading and for removal.
    char name[] = "/tmp/cpu_usage_test.XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text = "cpu  100 0 100 700 100 0 0 0 0 0\nintr 1 2 3\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ProcStatSource source(name);
    CpuSample sample;
    EXPECT_TRUE(source.Available());
    EXPECT_TRUE(source.Read(sample));
    // idle 700 + iowait 100 = 800, out of 100+0+100+700+100 = 1000.
    EXPECT_EQ(sample.idle, 800);
    EXPECT_EQ(sample.total, 1000);
    std::remove(name);
}

// The process-wide meter over the real /proc/stat: 0 first, then a busy
// machine reads as busy. The bounds are loose on purpose: other processes
// share the machine, and the threads may not get every core.
TEST(GetCpuUsage, FirstCallIsZeroThenLoadShows)
{
    // Among the tests shown, this is the only one that calls the process-wide meter, so its first
    // call has no earlier reading and gives 0.
    EXPECT_EQ(GetCpuUsage(), 0);
    std::atomic<bool> run{true};
    std::vector<std::thread> spinners;
    // hardware_concurrency may return 0 when the count is unknown; max keeps at least one spinner.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i)
        spinners.emplace_back([&run] {
            // volatile keeps the busy loop from being optimised away. Relaxed loads are enough,
            // because the flag only has to be seen eventually.
            volatile unsigned long n = 0;
            while (run.load(std::memory_order_relaxed))
                n = n + 1;
        });
    // Half a second of spinning lies between the two readings that the second call compares.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int usage = GetCpuUsage();
    run.store(false);
    for (auto& t : spinners)
        t.join();
    EXPECT_GE(usage, 1);
    EXPECT_LE(usage, 100);
}

} // namespace
