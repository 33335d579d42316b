// The connection's loop thread with a pace: bursts of data that come while
// the pace runs are read together and none is lost; the data read after a
// paced wait is marked as possibly waiting since before its first byte; and
// commands and timers from other threads are served at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include "common/backends/pulse_connection.h"

namespace {

using namespace std::chrono_literals;

// A pipe read on the connection's loop, as the server's socket would be.
class PipeOnLoop {
public:
    explicit PipeOnLoop(PulseConnection& connection) : m_Connection(connection)
    {
        EXPECT_EQ(pipe2(m_Fds, O_NONBLOCK | O_CLOEXEC), 0);
        PulseConnection::Lock hold(m_Connection);
        m_Event = m_Connection.Api()->io_new(m_Connection.Api(), m_Fds[0], PA_IO_EVENT_INPUT, OnReadable, this);
    }
    ~PipeOnLoop()
    {
        {
            PulseConnection::Lock hold(m_Connection);
            m_Connection.Api()->io_free(m_Event);
        }
        close(m_Fds[0]);
        close(m_Fds[1]);
    }

    // Writes byte number `index`, noting when.
    void Write(unsigned char index)
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_WrittenAt.resize(std::max<std::size_t>(m_WrittenAt.size(), index + 1u));
            m_WrittenAt[index] = pa_rtclock_now();
        }
        ASSERT_EQ(write(m_Fds[1], &index, 1), 1);
    }

    struct Read {
        unsigned char first;
        int bytes;
        bool waited;
        pa_usec_t since;
        pa_usec_t at;
    };
    std::vector<Read> Reads() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Reads;
    }
    int Bytes() const
    {
        int total = 0;
        for (const Read& r : Reads())
            total += r.bytes;
        return total;
    }
    pa_usec_t WrittenAt(unsigned char index) const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_WrittenAt[index];
    }

private:
    static void OnReadable(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self)
    {
        auto* pipe = static_cast<PipeOnLoop*>(self);
        unsigned char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        Read r{buffer[0], static_cast<int>(got), false, 0, pa_rtclock_now()};
        r.waited = pipe->m_Connection.Waited(r.since);
        std::lock_guard<std::mutex> hold(pipe->m_Lock);
        pipe->m_Reads.push_back(r);
    }

    PulseConnection& m_Connection;
    int m_Fds[2] = {-1, -1};
    pa_io_event* m_Event = nullptr;
    mutable std::mutex m_Lock;
    std::vector<Read> m_Reads;
    std::vector<pa_usec_t> m_WrittenAt;
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct PaceRow {
    int paceMs;
    int minReads; // of the 50 bytes
};

class PulseConnectionPace : public ::testing::TestWithParam<PaceRow> {};

// A byte every 20 ms for a second, as a chatty source sends its bursts.
TEST_P(PulseConnectionPace, BurstsAreReadTogetherAndNoneIsLost)
{
    const PaceRow row = GetParam();
    PulseConnection connection("test");
    PipeOnLoop pipe(connection);
    connection.SetPace(row.paceMs);
    constexpr int Count = 50;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < Count; ++i) {
        pipe.Write(static_cast<unsigned char>(i));
        std::this_thread::sleep_for(20ms);
    }
    const auto writing = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(WaitUntil([&] { return pipe.Bytes() == Count; }, 2000ms)) << pipe.Bytes() << " bytes read";
    const std::vector<PipeOnLoop::Read> reads = pipe.Reads();
    const int count = static_cast<int>(reads.size());
    EXPECT_GE(count, row.minReads) << "over " << writing.count() << " ms";
    // At most one read a pace while the bytes came (a loaded machine may
    // stretch the writing), and the first.
    if (row.paceMs > 0) {
        EXPECT_LE(count, static_cast<int>(writing.count()) / row.paceMs + 2) << "over " << writing.count() << " ms";
    }
    for (const PipeOnLoop::Read& r : reads) {
        if (row.paceMs == 0) {
            EXPECT_FALSE(r.waited) << "read as it came";
            continue;
        }
        // What waited for the pace came after the time it is marked with,
        // and that time is never later than the read.
        if (r.waited) {
            EXPECT_LE(r.since, pipe.WrittenAt(r.first)) << "byte " << static_cast<int>(r.first);
            EXPECT_LE(r.since, r.at);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paces, PulseConnectionPace,
                         ::testing::Values(PaceRow{0, 20}, PaceRow{200, 4}),
                         [](const auto& row) { return "Pace" + std::to_string(row.param.paceMs) + "ms"; });

void OnTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
{
    static_cast<std::atomic<pa_usec_t>*>(data)->store(pa_rtclock_now());
}

// A long pace holds back only the data: a timer set from another thread
// fires on time, and a lowered pace lets the next byte through at once.
TEST(PulseConnectionPaceCommands, TimersAndALoweredPaceAreServedAtOnce)
{
    PulseConnection connection("test");
    PipeOnLoop pipe(connection);
    connection.SetPace(1000);
    pipe.Write(0);
    ASSERT_TRUE(WaitUntil([&] { return pipe.Bytes() == 1; }, 2000ms));
    std::this_thread::sleep_for(20ms); // the loop now sits in a paced wait

    std::atomic<pa_usec_t> firedAt{0};
    const pa_usec_t setAt = pa_rtclock_now();
    {
        PulseConnection::Lock hold(connection);
        timeval at{};
        pa_timeval_add(pa_gettimeofday(&at), 50 * PA_USEC_PER_MSEC);
        connection.Api()->time_new(connection.Api(), &at, OnTimer, &firedAt);
    }
    ASSERT_TRUE(WaitUntil([&] { return firedAt.load() != 0; }, 2000ms));
    EXPECT_LT(firedAt.load() - setAt, 400 * PA_USEC_PER_MSEC) << "the timer waited for the pace";

    pipe.Write(1);
    connection.SetPace(0);
    const pa_usec_t loweredAt = pa_rtclock_now();
    ASSERT_TRUE(WaitUntil([&] { return pipe.Bytes() == 2; }, 2000ms));
    EXPECT_LT(pipe.Reads().back().at - loweredAt, 300 * PA_USEC_PER_MSEC) << "the byte waited for the old pace";
}

} // namespace
