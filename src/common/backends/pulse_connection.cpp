#include "common/backends/pulse_connection.h"

#include <pulse/introspect.h>
#include <pulse/timeval.h>

namespace {

void OnContextState(pa_context*, void* self)
{
    static_cast<PulseConnection*>(self)->Signal();
}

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
    m_Loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_Loop, "pulse");
    pa_threaded_mainloop_start(m_Loop);
}

PulseConnection::~PulseConnection()
{
    {
        Lock hold(*this);
        Drop();
    }
    pa_threaded_mainloop_stop(m_Loop);
    pa_threaded_mainloop_free(m_Loop);
}

void PulseConnection::Drop()
{
    if (m_Context == nullptr)
        return;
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
    m_Context = pa_context_new(Api(), m_Name);
    if (m_Context == nullptr)
        return nullptr;
    pa_context_set_state_callback(m_Context, OnContextState, this);
    // No autospawn: a server that is not there is reported, not started.
    if (pa_context_connect(m_Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Drop();
        return nullptr;
    }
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
    if (done())
        return true;
    Deadline deadline{this};
    timeval at{};
    pa_timeval_add(pa_gettimeofday(&at), static_cast<pa_usec_t>(timeoutMs) * 1000u);
    pa_time_event* timer = Api()->time_new(Api(), &at, OnDeadline, &deadline);
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(m_Loop);
    Api()->time_free(timer);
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
            const char* name = info == nullptr ? nullptr : q->output ? info->default_sink_name : info->default_source_name;
            q->found = name != nullptr && name[0] != 0;
            q->done = true;
            q->connection->Signal();
        },
        &query);
    if (op == nullptr)
        return false;
    WaitFor([&] { return query.done || !Ready(); }, timeoutMs);
    if (!query.done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return query.found;
}
