/*
 * Runs a libpulse main loop on a thread of its own, and lets other threads send commands under one
 * recursive mutex. The loop holds that mutex except while it polls. Connect builds a context and
 * waits for it to settle. WaitFor sleeps on a condition variable that callbacks wake through
 * Signal, with a loop timer as the deadline, and HasDefaultDevice queries server info that way.
 * The custom poll function releases the mutex during the wait and can hold back reads for a pace,
 * so bursts are read together, recording how early held data may have come.
 */
#include "common/backends/pulse_connection.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>

#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

namespace {

// Any state change wakes the waiters; each WaitFor predicate decides whether it matters.
void OnContextState(pa_context*, void* self)
{
    static_cast<PulseConnection*>(self)->Signal();
}

// Lives on WaitFor's stack; its timer event is freed before the scope ends.
struct Deadline {
    PulseConnection* connection;
    bool passed = false;
};

void OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
{
    auto* deadline = static_cast<Deadline*>(data);
    deadline->passed = true;
    deadline->connection->Signal();
}

} // namespace

PulseConnection::PulseConnection(const char* name) : m_Name(name)
{
    m_Loop = pa_mainloop_new();
    pa_mainloop_set_poll_func(m_Loop, &PulseConnection::Poll, this);
    // The thread holds the lock for the whole run; Poll releases it only while blocked, which is
    // when other threads' Locks get in.
    m_Thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "pulse");
        Lock hold(*this);
        pa_mainloop_run(m_Loop, nullptr);
    });
}

PulseConnection::~PulseConnection()
{
    {
        Lock hold(*this);
        Drop();
        // Quit under the lock; the loop leaves run at its next iteration, after which the join
        // below returns.
        pa_mainloop_quit(m_Loop, 0);
    }
    m_Thread.join();
    pa_mainloop_free(m_Loop);
}

void PulseConnection::SetPace(int ms)
{
    // Only a shorter pace wakes the loop, because a poll already sleeping for the longer pace
    // would hold data too long; 40 to 10 wakes it, 10 to 40 does not.
    if (m_PaceMs.exchange(ms) > ms)
        pa_mainloop_wakeup(m_Loop);
}

bool PulseConnection::Waited(pa_usec_t& since) const
{
    since = m_WaitedSince.load();
    return since != 0;
}

int PulseConnection::Poll(struct pollfd* fds, unsigned long count, int timeoutMs, void* self)
{
    return static_cast<PulseConnection*>(self)->Poll(fds, count, timeoutMs);
}

int PulseConnection::Poll(struct pollfd* fds, unsigned long count, int timeoutMs)
{
    // Called by the loop with the mutex held, and returns what poll() returns. With a pace it
    // first takes what is ready. Otherwise it watches only the wake-up descriptor until the idle
    // time reaches the pace, then checks all descriptors once. With a pace of 20 ms, idle since
    // t=0 and now t=5 ms, it waits up to 15 ms on the wake-up alone.
    const pa_usec_t pace = static_cast<pa_usec_t>(m_PaceMs.load()) * PA_USEC_PER_MSEC;
    // The loop's first descriptor is its own wake-up (another thread's
    // command, a timer added): the only one watched while the pace runs.
    const bool paced = pace > 0 && count > 1 && timeoutMs != 0;
    // Released for the whole wait so command threads can take the lock, and regained before
    // returning, since the loop expects it held.
    m_Mutex.unlock();
    int result = 0;
    bool done = false;
    // Taken before the look: whatever it misses came after this.
    const pa_usec_t lookedAt = paced ? pa_rtclock_now() : 0;
    // A quick look keeps draining what came during the same pace; finding nothing clears
    // m_WaitedSince, as later data comes fresh.
    if (m_WaitedSince.load() != 0 || paced) {
        // What is ready already: the rest of what came during a pace.
        result = poll(fds, count, 0);
        done = result != 0;
        if (!done)
            m_WaitedSince = 0;
    }
    if (!done && paced) {
        const pa_usec_t now = pa_rtclock_now();
        // The idle time starts at the first look that found nothing, and carries across calls
        // until it is reset below.
        if (m_IdleSince == 0)
            m_IdleSince = lookedAt;
        const pa_usec_t ends = m_IdleSince + pace;
        if (now < ends) {
            // Rounded up to whole milliseconds, so the wait never ends before the pace: 2.1 ms
            // left gives 3.
            const auto rest = static_cast<int>((ends - now + PA_USEC_PER_MSEC - 1) / PA_USEC_PER_MSEC);
            const int wait = timeoutMs < 0 ? rest : std::min(rest, timeoutMs);
            result = poll(fds, 1, wait);
            // A timer due before the pace is up runs first; the pace goes on.
            done = result < 0 || (result == 0 && wait < rest);
            if (!done) {
                result = poll(fds, count, 0);
                done = result != 0;
                // Data found after the pace may have come as early as the idle start, which is
                // what Waited reports.
                if (result > 0)
                    m_WaitedSince = m_IdleSince;
                if (!done && timeoutMs > 0)
                    timeoutMs = std::max(0, timeoutMs - wait);
            }
        }
    }
    if (!done) {
        // Nothing waiting: whatever comes now is read as it comes.
        result = poll(fds, count, timeoutMs);
        // A read made without the pace starts the idle time afresh next time.
        m_IdleSince = 0;
    } else if (m_WaitedSince.load() != 0) {
        // Once held data is read, the next pace counts from the next idle start.
        m_IdleSince = 0;
    }
    m_Mutex.lock();
    return result;
}

void PulseConnection::Drop()
{
    if (m_Context == nullptr)
        return;
    // The callback is removed first, so the state change that disconnect causes signals nothing.
    pa_context_set_state_callback(m_Context, nullptr, nullptr);
    pa_context_disconnect(m_Context);
    pa_context_unref(m_Context);
    m_Context = nullptr;
}

bool PulseConnection::Ready() const
{
    return m_Context != nullptr && pa_context_get_state(m_Context) == PA_CONTEXT_READY;
}

pa_context* PulseConnection::Connect(int timeoutMs)
{
    if (Ready())
        return m_Context;
    Drop();
    // A new context each time, since a failed libpulse context cannot be connected again.
    m_Context = pa_context_new(Api(), m_Name);
    if (m_Context == nullptr)
        return nullptr;
    pa_context_set_state_callback(m_Context, OnContextState, this);
    // No autospawn: a server that is not there is reported, not started.
    if (pa_context_connect(m_Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Drop();
        return nullptr;
    }
    // Settles on READY or on any failed or terminated state; a connect still in progress keeps
    // waiting.
    const bool settled = WaitFor([this] {
        const pa_context_state_t state = pa_context_get_state(m_Context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    }, timeoutMs);
    if (!settled || !Ready()) {
        Drop();
        return nullptr;
    }
    return m_Context;
}

bool PulseConnection::WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    // A condition already met needs no timer.
    if (done())
        return true;
    Deadline deadline{this};
    timeval at{};
    // An absolute deadline on the wall clock, with timeoutMs in microseconds: 500 ms gives now
    // plus 500000 µs.
    pa_timeval_add(pa_gettimeofday(&at), static_cast<pa_usec_t>(timeoutMs) * 1000u);
    pa_time_event* timer = Api()->time_new(Api(), &at, OnDeadline, &deadline);
    while (!done() && !deadline.passed)
        m_Signal.wait(m_Mutex);
    // Freed before returning, so the timer can no longer write to the Deadline on this stack.
    Api()->time_free(timer);
    // Read again, so a condition met together with the deadline still counts.
    return done();
}

bool PulseConnection::HasDefaultDevice(bool output, int timeoutMs)
{
    if (!Ready())
        return false;
    struct Query {
        PulseConnection* connection;
        bool output;
        bool done = false;
        bool found = false;
    } query{this, output};
    pa_operation* op = pa_context_get_server_info(
        m_Context,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* q = static_cast<Query*>(data);
            // A null info or an empty default name both count as no device.
            const char* name = info == nullptr ? nullptr : q->output ? info->default_sink_name : info->default_source_name;
            q->found = name != nullptr && name[0] != 0;
            q->done = true;
            q->connection->Signal();
        },
        &query);
    if (op == nullptr)
        return false;
    // Also ends when the context stops being ready, so a dying server does not hold the caller for
    // the full timeout.
    WaitFor([&] { return query.done || !Ready(); }, timeoutMs);
    if (!query.done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return query.found;
}
