#pragma once

#include <functional>

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

// A connection to the sound server through libpulse's asynchronous API, on
// a threaded main loop of its own. One per adapter: the server's callbacks
// run on the loop's thread, the adapter's commands on the caller's, under
// the loop's lock. A connection that has died (the server was restarted or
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
        explicit Lock(PulseConnection& connection) : m_Loop(connection.m_Loop) { pa_threaded_mainloop_lock(m_Loop); }
        ~Lock() { pa_threaded_mainloop_unlock(m_Loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_Loop;
    };

    // With the lock held: the ready context, connecting first when there is
    // none or the one there has failed. Null when the server cannot be
    // reached within `timeoutMs` (a server that does not answer included).
    pa_context* Connect(int timeoutMs);

    // With the lock held: waits until `done` holds or `timeoutMs` passes,
    // woken by Signal(). False on the timeout.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs);

    // From a callback on the loop's thread: wakes WaitFor.
    void Signal() { pa_threaded_mainloop_signal(m_Loop, 0); }

    // With the lock held, connected: whether the server has a default
    // output (or input) to play to (record from). False when it does not
    // answer within `timeoutMs`.
    bool HasDefaultDevice(bool output, int timeoutMs);

    // With the lock held: the context is there and ready.
    bool Ready() const;

    pa_threaded_mainloop* Loop() const { return m_Loop; }
    pa_mainloop_api* Api() const { return pa_threaded_mainloop_get_api(m_Loop); }
    bool InLoopThread() const { return pa_threaded_mainloop_in_thread(m_Loop) != 0; }

private:
    void Drop();

    const char* m_Name;
    pa_threaded_mainloop* m_Loop = nullptr;
    pa_context* m_Context = nullptr;
};
