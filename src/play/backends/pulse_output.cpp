#include "play/backends/pulse_output.h"

#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <vector>

namespace {

// How long a command waits for the server before it takes it as gone.
constexpr int ServerWaitMs = 3000;
// How often the stream's clock is read to report blocks heard while it
// settles: after a start, an uncork, or running dry.
constexpr pa_usec_t ReportEveryUsec = 10 * PA_USEC_PER_MSEC;
// Meanwhile the server is asked for its timing every this many reports.
constexpr unsigned UpdateEveryTicks = 5;
// How long the stream settles; after that the library's own timing updates
// keep its clock, and the next report is due when the oldest block should
// have been heard (at most this far ahead): one wake-up a block.
constexpr pa_usec_t SettleUsec = 1000 * PA_USEC_PER_MSEC;
constexpr pa_usec_t ReportAtMostUsec = 100 * PA_USEC_PER_MSEC;
// Past the oldest block's end, so that one report finds it heard.
constexpr pa_usec_t ReportSlackUsec = 2 * PA_USEC_PER_MSEC;
// The server's own buffer: short, so that the stream's clock follows the
// speaker closely; the output queue in front of it holds the rest.
constexpr pa_usec_t TargetLatencyUsec = 100 * PA_USEC_PER_MSEC;
// Once the stream has run dry (drained, or an underflow) the sink may still
// hold its end; this much more is allowed beyond what the server says it holds.
constexpr pa_usec_t DrainGraceUsec = 100 * PA_USEC_PER_MSEC;

int ResultFor(int error)
{
    switch (error) {
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_INVALID:
        return OutputResult::BadFormat;
    case PA_ERR_NOENTITY:
        return OutputResult::BadDeviceId;
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_KILLED:
    case PA_ERR_TIMEOUT:
        return OutputResult::NoDriver;
    default:
        return OutputResult::Error;
    }
}

// The Vorbis channel order for 1 to 8 channels (this libpulse has no
// mapping of that name); past 8 the file's channels have no names.
bool VorbisChannelMap(unsigned channels, pa_channel_map& map)
{
    using P = pa_channel_position_t;
    constexpr P FL = PA_CHANNEL_POSITION_FRONT_LEFT, FR = PA_CHANNEL_POSITION_FRONT_RIGHT,
                C = PA_CHANNEL_POSITION_FRONT_CENTER, RL = PA_CHANNEL_POSITION_REAR_LEFT,
                RR = PA_CHANNEL_POSITION_REAR_RIGHT, RC = PA_CHANNEL_POSITION_REAR_CENTER,
                SL = PA_CHANNEL_POSITION_SIDE_LEFT, SR = PA_CHANNEL_POSITION_SIDE_RIGHT,
                LFE = PA_CHANNEL_POSITION_LFE;
    static const std::vector<std::vector<P>> orders = {
        {PA_CHANNEL_POSITION_MONO},
        {FL, FR},
        {FL, C, FR},
        {FL, FR, RL, RR},
        {FL, C, FR, RL, RR},
        {FL, C, FR, RL, RR, LFE},
        {FL, C, FR, SL, SR, RC, LFE},
        {FL, C, FR, SL, SR, RL, RR, LFE},
    };
    if (channels > orders.size())
        return pa_channel_map_init_auto(&map, channels, PA_CHANNEL_MAP_AUX) != nullptr;
    pa_channel_map_init(&map);
    map.channels = static_cast<std::uint8_t>(channels);
    const std::vector<P>& order = orders[channels - 1];
    std::copy(order.begin(), order.end(), map.map);
    return pa_channel_map_valid(&map) != 0;
}

bool ToSpec(const PcmFormat& format, pa_sample_spec& spec, pa_channel_map& map)
{
    if (format.bitsPerSample == 16)
        spec.format = PA_SAMPLE_S16LE;
    else if (format.bitsPerSample == 8)
        spec.format = PA_SAMPLE_U8;
    else
        return false;
    if (format.channels <= 0 || format.channels > static_cast<int>(PA_CHANNELS_MAX) || format.samplesPerSec == 0 ||
        format.samplesPerSec > PA_RATE_MAX)
        return false;
    spec.rate = format.samplesPerSec;
    spec.channels = static_cast<std::uint8_t>(format.channels);
    return pa_sample_spec_valid(&spec) != 0 && VorbisChannelMap(spec.channels, map);
}

} // namespace

PulseOutput::PulseOutput() = default;

PulseOutput::~PulseOutput()
{
    PulseConnection::Lock hold(m_Connection);
    DropAll();
    EndStream();
}

int PulseOutput::DeviceCount()
{
    PulseConnection::Lock hold(m_Connection);
    if (m_Connection.Connect(ServerWaitMs) == nullptr)
        return 0;
    return m_Connection.HasDefaultDevice(true, ServerWaitMs) ? 1 : 0;
}

int PulseOutput::Open(const PcmFormat& format, BlockDoneFn done)
{
    PulseConnection::Lock hold(m_Connection);
    if (m_Open)
        return OutputResult::Allocated;
    pa_sample_spec spec{};
    pa_channel_map map{};
    if (!ToSpec(format, spec, map))
        return OutputResult::BadFormat;
    m_Spec = spec;
    m_Map = map;
    const int result = StartStream();
    if (result == OutputResult::NoError) {
        m_Done = std::move(done);
        m_Open = true;
    }
    return result;
}

int PulseOutput::StartStream()
{
    pa_context* context = m_Connection.Connect(ServerWaitMs);
    if (context == nullptr)
        return OutputResult::NoDriver;
    m_Stream = pa_stream_new(context, "Ogg Vorbis", &m_Spec, &m_Map);
    if (m_Stream == nullptr)
        return ResultFor(pa_context_errno(context));
    pa_stream_set_state_callback(m_Stream, OnStreamState, this);
    pa_stream_set_underflow_callback(m_Stream, OnUnderflow, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(TargetLatencyUsec, &m_Spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    int result = OutputResult::NoError;
    if (pa_stream_connect_playback(m_Stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        result = ResultFor(pa_context_errno(context));
    } else {
        m_Connection.WaitFor([this] { return pa_stream_get_state(m_Stream) != PA_STREAM_CREATING; }, ServerWaitMs);
        const pa_stream_state_t state = pa_stream_get_state(m_Stream);
        if (state == PA_STREAM_CREATING)
            result = OutputResult::NoDriver;
        else if (state != PA_STREAM_READY)
            result = m_Connection.Ready() ? ResultFor(pa_context_errno(context)) : OutputResult::NoDriver;
    }
    if (result != OutputResult::NoError) {
        EndStream();
        return result;
    }
    m_Written = 0;
    m_Played = 0;
    m_AheadAtLoss = 0;
    m_Draining = false;
    m_Held = false;
    m_DryAt = 0;
    m_DryIndex = 0;
    Settle();
    return OutputResult::NoError;
}

int PulseOutput::Write(OutputBlock* block)
{
    PulseConnection::Lock hold(m_Connection);
    if (!m_Open)
        return OutputResult::InvalidHandle;
    if (StreamGone())
        return OutputResult::NoDriver;
    // Copied by the library: the block stays the writer's until it is done.
    if (pa_stream_write(m_Stream, block->data, block->bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return OutputResult::NoDriver;
    m_Written += block->bytes;
    m_Pending.push_back(Pending{block, m_Written});
    // A timer already set reports this block in its turn; setting it again
    // would wake the loop for nothing.
    if (!m_TimerArmed)
        ArmTimer(ReportEveryUsec);
    return OutputResult::NoError;
}

int PulseOutput::Drain()
{
    PulseConnection::Lock hold(m_Connection);
    if (!m_Open)
        return OutputResult::InvalidHandle;
    if (StreamGone())
        return OutputResult::NoDriver;
    if (m_Draining)
        return OutputResult::NoError;
    // The server starts a stream that never filled its prebuffer, and says
    // when the last byte has left it.
    pa_operation* op = pa_stream_drain(m_Stream, OnDrained, this);
    if (op == nullptr)
        return OutputResult::NoDriver;
    pa_operation_unref(op);
    m_Draining = true;
    ArmTimer(ReportEveryUsec);
    return OutputResult::NoError;
}

int PulseOutput::Hold(bool held)
{
    PulseConnection::Lock hold(m_Connection);
    if (!m_Open)
        return OutputResult::InvalidHandle;
    if (StreamGone())
        return OutputResult::NoDriver;
    // Corked, the server stops taking from the stream at once and its clock
    // stands still; what it holds is played on from there when uncorked.
    pa_operation* op = pa_stream_cork(m_Stream, held ? 1 : 0, nullptr, nullptr);
    if (op == nullptr)
        return OutputResult::NoDriver;
    pa_operation_unref(op);
    m_Held = held;
    if (!held) {
        Settle();
        if (!m_Pending.empty())
            ArmTimer(ReportEveryUsec);
    }
    return OutputResult::NoError;
}

std::uint64_t PulseOutput::BytesAhead()
{
    PulseConnection::Lock hold(m_Connection);
    if (!m_Open)
        return 0;
    if (StreamGone())
        return m_AheadAtLoss;
    UpdatePlayed();
    return m_Written > m_Played ? m_Written - m_Played : 0;
}

int PulseOutput::Reset()
{
    PulseConnection::Lock hold(m_Connection);
    if (!m_Open)
        return OutputResult::InvalidHandle;
    DropAll();
    if (StreamGone() || (m_Written == 0 && !m_Held))
        return OutputResult::NoError;
    // A fresh stream, whose clock and byte count start again from 0 (a
    // flush would move the server's count back under ours). One that cannot
    // be had leaves the device gone, as the server is.
    EndStream();
    StartStream();
    return OutputResult::NoError;
}

int PulseOutput::Close()
{
    PulseConnection::Lock hold(m_Connection);
    if (!m_Open)
        return OutputResult::InvalidHandle;
    if (!m_Pending.empty())
        return OutputResult::StillPlaying;
    EndStream();
    m_Done = nullptr;
    m_Open = false;
    return OutputResult::NoError;
}

void PulseOutput::OnStreamState(pa_stream* stream, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    // Failed or terminated by the server (it went away, or the sink did):
    // what it held will not be heard; the writer must not wait for it.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        output->m_AheadAtLoss = output->m_Written > output->m_Played ? output->m_Written - output->m_Played : 0;
        output->DropAll();
    }
    output->m_Connection.Signal();
}

void PulseOutput::OnDrained(pa_stream*, int success, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    // A drain cut short by a flush reports failure; that flush dropped the blocks.
    if (success && output->m_Draining)
        output->RanDry(output->m_Written);
    output->ReportPlayed();
    output->m_Connection.Signal();
}

void PulseOutput::OnUnderflow(pa_stream* stream, void* self)
{
    // Everything written up to there has left the stream; the clock stops
    // short of it by what the sink holds.
    const std::int64_t index = pa_stream_get_underflow_index(stream);
    auto* output = static_cast<PulseOutput*>(self);
    output->RanDry(index >= 0 ? static_cast<std::uint64_t>(index) : 0);
}

void PulseOutput::RanDry(std::uint64_t index)
{
    m_DryAt = pa_rtclock_now();
    m_DryIndex = index;
    Settle();
    ArmTimer(ReportEveryUsec);
}

void PulseOutput::Settle()
{
    m_SettleUntil = pa_rtclock_now() + SettleUsec;
}

void PulseOutput::OnTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    output->m_TimerArmed = false;
    // The library's own updates grow rare on a long stream, and the clock
    // it interpolates stands still from an uncork or an underflow until the
    // next one: asked for here while the stream settles, it follows a
    // restart within a few ticks.
    const bool settling = pa_rtclock_now() < output->m_SettleUntil;
    if (settling && ++output->m_Ticks % UpdateEveryTicks == 0 && output->m_Stream != nullptr &&
        !output->StreamGone()) {
        if (pa_operation* op = pa_stream_update_timing_info(output->m_Stream, nullptr, nullptr))
            pa_operation_unref(op);
    }
    output->ReportPlayed();
    output->m_Connection.Signal();
    if (output->m_Pending.empty() || output->m_Stream == nullptr)
        return;
    output->ArmTimer(settling ? ReportEveryUsec : output->NextReportUsec());
}

pa_usec_t PulseOutput::NextReportUsec() const
{
    // Dry or draining, the end is found by the clock and the grace together.
    if (m_DryAt != 0 || m_Draining || StreamGone())
        return ReportEveryUsec;
    // Corked, the clock stands still.
    if (m_Held || m_Pending.empty())
        return ReportAtMostUsec;
    const std::uint64_t end = m_Pending.front().end;
    const pa_usec_t due = end > m_Played ? pa_bytes_to_usec(end - m_Played, &m_Spec) : 0;
    return std::clamp(due + ReportSlackUsec, ReportEveryUsec, ReportAtMostUsec);
}

void PulseOutput::ArmTimer(pa_usec_t in)
{
    timeval at{};
    pa_timeval_add(pa_gettimeofday(&at), in);
    if (m_Timer == nullptr)
        m_Timer = m_Connection.Api()->time_new(m_Connection.Api(), &at, OnTimer, this);
    else
        m_Connection.Api()->time_restart(m_Timer, &at);
    m_TimerArmed = true;
}

void PulseOutput::UpdatePlayed()
{
    pa_usec_t heard = 0;
    if (pa_stream_get_time(m_Stream, &heard) == 0)
        m_Played = pa_usec_to_bytes(heard, &m_Spec);
}

void PulseOutput::ReportPlayed()
{
    if (m_Stream == nullptr || StreamGone())
        return;
    UpdatePlayed();
    const std::uint64_t played = m_Played;
    // Once dry, the stream's clock stops short of the end by what the sink
    // holds; that is heard within the sink's latency.
    std::uint64_t heard = played;
    if (m_DryAt != 0) {
        const pa_timing_info* timing = pa_stream_get_timing_info(m_Stream);
        const pa_usec_t held = timing != nullptr ? timing->sink_usec + timing->transport_usec : 0;
        if (pa_rtclock_now() >= m_DryAt + held + DrainGraceUsec)
            heard = std::max(heard, m_DryIndex);
    }
    while (!m_Pending.empty() && m_Pending.front().end <= heard) {
        OutputBlock* block = m_Pending.front().block;
        m_Pending.pop_front();
        m_Done(block);
    }
}

void PulseOutput::DropAll()
{
    m_Draining = false;
    m_DryAt = 0;
    while (!m_Pending.empty()) {
        OutputBlock* block = m_Pending.front().block;
        m_Pending.pop_front();
        m_Done(block);
    }
}

void PulseOutput::EndStream()
{
    if (m_Timer != nullptr) {
        m_Connection.Api()->time_free(m_Timer);
        m_Timer = nullptr;
    }
    m_TimerArmed = false;
    if (m_Stream == nullptr)
        return;
    pa_stream_set_state_callback(m_Stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_Stream, nullptr, nullptr);
    if (!StreamGone())
        pa_stream_disconnect(m_Stream);
    pa_stream_unref(m_Stream);
    m_Stream = nullptr;
    m_Draining = false;
    m_DryAt = 0;
}

bool PulseOutput::StreamGone() const
{
    return m_Stream == nullptr || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_Stream));
}
