#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <pulse/context.h>
#include <pulse/mainloop.h>

// A connection to the sound server through libpulse's asynchronous API, on
// a main loop with a thread of its own. One per adapter: the server's
// callbacks run on the loop's thread, the adapter's commands on the caller's,
// under the loop's lock. A connection that has died (the server was restarted or
// its socket went) is replaced by a fresh one at the next Connect, so the
// program never needs a restart to reach a server that is back.
class PulseConnection {
public:
    // `name` is the client's name as the server lists it.
    explicit PulseConnection(const char* name);
    // Disconnects and stops the loop's thread; call with the lock free.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Holds the loop's lock for a scope (not from the loop's own thread,
    // where the callbacks already hold it).
    class Lock {
    public:
        explicit Lock(PulseConnection& connection) : m_Mutex(connection.m_Mutex) { m_Mutex.lock(); }
        ~Lock() { m_Mutex.unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        std::recursive_mutex& m_Mutex;
    };

    // With the lock held: the ready context, connecting first when there is
    // none or the one there has failed. Null when the server cannot be
    // reached within `timeoutMs` (a server that does not answer included).
    pa_context* Connect(int timeoutMs);

    // With the lock held: waits until `done` holds or `timeoutMs` passes,
    // woken by Signal(). False on the timeout.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs);

    // From a callback on the loop's thread: wakes WaitFor.
    void Signal() { m_Signal.notify_all(); }

    // Reads the server's data at most once every `ms` (0: as it comes), so
    // that a source which sends many small bursts wakes this process once
    // for several. Commands from other threads still wake the loop at once.
    // Any thread.
    void SetPace(int ms);
    // From the loop's thread: whether the data now being read may have
    // waited for the pace. `since` is then the earliest it can have come.
    bool Waited(pa_usec_t& since) const;

    // With the lock held, connected: whether the server has a default
    // output (or input) to play to (record from). False when it does not
    // answer within `timeoutMs`.
    bool HasDefaultDevice(bool output, int timeoutMs);

    // With the lock held: the context is there and ready.
    bool Ready() const;

    pa_mainloop_api* Api() const { return pa_mainloop_get_api(m_Loop); }

private:
    void Drop();
    static int Poll(struct pollfd* fds, unsigned long count, int timeoutMs, void* self);
    int Poll(struct pollfd* fds, unsigned long count, int timeoutMs);

    const char* m_Name;
    std::recursive_mutex m_Mutex;
    std::condition_variable_any m_Signal;
    pa_mainloop* m_Loop = nullptr;
    std::thread m_Thread;
    pa_context* m_Context = nullptr;
    std::atomic<int> m_PaceMs{0};
    // Since when the data being read may have waited for the pace (0: it
    // came as it was read). Set on the loop's thread.
    std::atomic<pa_usec_t> m_WaitedSince{0};
    // Loop's thread only: since when nothing has been ready to read.
    pa_usec_t m_IdleSince = 0;
};
