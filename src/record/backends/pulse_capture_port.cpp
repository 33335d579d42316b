#include "record/backends/pulse_capture_port.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include "common/text_convert.h"
#include "record/posix_file_ops.h"

namespace {

// The first Record waits this long for sound to flow.
constexpr int SoundWaitMs = 1000;
// Blocks of about 100 ms whatever the format: each block wakes the server's
// source and this process, and 20 ms blocks cost several times what the
// writing does.
constexpr pa_usec_t FragmentUsec = 100 * PA_USEC_PER_MSEC;
// The first block holds sound from before Record returns, which the
// recording time does not count: it is asked to be short.
constexpr pa_usec_t FirstFragmentUsec = 10 * PA_USEC_PER_MSEC;
// At a pause or a stop the sound up to that moment is still on its way, in
// the next block; how long to wait for it at most (a block, the server's
// round trip and a busy machine).
constexpr int CatchUpMs = 500;
// The source's sound comes in bursts of a few blocks back to back; a block
// that does not follow within this time starts another burst.
constexpr int BurstGapMs = 3;
// With nobody watching the levels (the window minimized or hidden), the
// data is read at most this often: a source that sends a burst every few
// tens of milliseconds then wakes the process once for several. Short
// enough that a kill loses little more than what the server still holds.
// A watched meter takes each burst as it comes, to move smoothly.
constexpr int PaceMs = 200;

CaptureStopReason ReasonFor(CaptureWriteStatus status)
{
    switch (status) {
    case CaptureWriteStatus::LimitReached:
        return CaptureStopReason::SizeLimit;
    case CaptureWriteStatus::DiskFull:
        return CaptureStopReason::DiskFull;
    default:
        return CaptureStopReason::WriteError;
    }
}

bool ToSpec(const WaveFormat& format, pa_sample_spec& spec)
{
    if (!IsWritableFormat(format))
        return false;
    if (format.formatTag == WaveFormatFloat)
        spec.format = PA_SAMPLE_FLOAT32LE;
    else if (format.bitsPerSample == 8)
        spec.format = PA_SAMPLE_U8;
    else if (format.bitsPerSample == 16)
        spec.format = PA_SAMPLE_S16LE;
    else
        spec.format = PA_SAMPLE_S32LE;
    spec.rate = static_cast<std::uint32_t>(format.samplesPerSec);
    spec.channels = static_cast<std::uint8_t>(format.channels);
    return pa_sample_spec_valid(&spec) != 0;
}

pa_buffer_attr BlocksOf(pa_usec_t usec, const pa_sample_spec& spec)
{
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(usec, &spec));
    return attr;
}

void AskForBlocksOf(pa_stream* stream, pa_usec_t usec, const pa_sample_spec& spec)
{
    const pa_buffer_attr attr = BlocksOf(usec, spec);
    // Nobody waits for the answer: the blocks simply come at the new size.
    if (pa_operation* op = pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr))
        pa_operation_unref(op);
}

} // namespace

// One open recording; every field is touched with the loop's lock held.
struct PulseCapturePort::Session {
    Session(std::unique_ptr<FileOps> fileOps, std::uint64_t maxDataBytes, std::shared_ptr<CaptureMonitor> levels,
            CaptureDeviceId openId)
        : file(std::move(fileOps)), writer(*file, maxDataBytes), monitor(std::move(levels)), id(openId)
    {
    }

    std::unique_ptr<FileOps> file;
    CaptureWriter writer;
    std::shared_ptr<CaptureMonitor> monitor;
    CaptureDeviceId id;
    WaveFormat format;
    pa_sample_spec spec{};
    pa_stream* stream = nullptr;
    pa_time_event* watch = nullptr;
    pa_time_event* burstEnd = nullptr;
    // Fires when no block has reached the levels for a while.
    pa_time_event* levelsDue = nullptr;
    // Paused: the stream runs on and its sound is not kept. (A corked
    // record stream gives, after the uncork, a burst it held back at the
    // cork: sound from after the pause, hard to tell from the new.)
    bool paused = false;
    bool ending = false;   // we are ending the stream ourselves
    bool halted = false;   // stopped by itself; waits for Save and Close
    bool finished = false; // saved or closed
    std::atomic<bool> soundStarted{false};
    pa_usec_t lastSoundAt = 0;
    bool silenceTold = false;
    // The server sends what the source has captured as it comes, a burst of
    // blocks at a time, so a burst's sound ends about when its last block
    // arrives. While catching up with a pause or a stop, the blocks are
    // collected until the burst that reaches `keepUntil` is whole, and the
    // sound after that moment is cut; after a resume, the first burst is
    // collected and the sound before `keepFrom` (heard during the pause)
    // cut.
    pa_usec_t keepUntil = 0;
    bool caughtUp = false;
    pa_usec_t keepFrom = 0;
    std::vector<std::uint8_t> collected;
    pa_usec_t lastArrival = 0;
};

PulseCapturePort::PulseCapturePort(PulseCaptureOptions options) : m_Options(std::move(options))
{
    // Here, on the window's thread: the locale is not to be set up on another.
    if (m_Options.fileNameCodeset.empty())
        m_Options.fileNameCodeset = LocalCodeset();
}

PulseCapturePort::~PulseCapturePort()
{
    const pa_usec_t at = pa_rtclock_now();
    PulseConnection::Lock hold(m_Connection);
    if (m_Session != nullptr) {
        EndCapture(at);
        m_Session->writer.Close();
        m_Session.reset();
    }
}

void PulseCapturePort::SetListener(CaptureListener* listener)
{
    m_Listener = listener;
}

void PulseCapturePort::Tell(std::function<void(CaptureListener&)> what)
{
    // Queued: the listener hears it on the window's thread, never inside a command.
    QMetaObject::invokeMethod(this, [this, what = std::move(what)] {
        if (m_Listener != nullptr)
            what(*m_Listener);
    }, Qt::QueuedConnection);
}

int PulseCapturePort::Open(const std::string& recordPath, CaptureDeviceId& id)
{
    PulseConnection::Lock hold(m_Connection);
    if (m_Session != nullptr)
        return CaptureError::Busy;
    pa_context* context = m_Connection.Connect(m_Options.serverWaitMs);
    if (context == nullptr || !m_Connection.HasDefaultDevice(false, m_Options.serverWaitMs))
        return CaptureError::NoDevice;

    const auto nextId = static_cast<CaptureDeviceId>(m_LastId == 0xFFFF ? 1 : m_LastId + 1);
    auto monitor = std::make_shared<CaptureMonitor>();
    auto file = m_Options.makeFileOps ? m_Options.makeFileOps() : std::make_unique<PosixFileOps>();
    auto session = std::make_unique<Session>(std::move(file), m_Options.maxDataBytes, monitor, nextId);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (const int error = session->writer.CreateFor(recordPath, local, m_Options.fileNameCodeset); error != 0)
        return CaptureError::ForFileError(error);

    m_LastId = nextId;
    m_OpenId = nextId;
    m_TemporaryPath = session->writer.Path();
    m_Monitor = std::move(monitor);
    m_Session = std::move(session);
    id = nextId;
    return CaptureError::None;
}

int PulseCapturePort::SetFormat(CaptureDeviceId id, const WaveFormat& format)
{
    PulseConnection::Lock hold(m_Connection);
    if (!IsOpen(id))
        return CaptureError::InvalidDevice;
    if (m_Session->stream != nullptr)
        return CaptureError::Busy;
    pa_sample_spec spec{};
    if (!ToSpec(format, spec))
        return CaptureError::BadFormat;
    m_Session->format = format;
    return CaptureError::None;
}

int PulseCapturePort::StartStream()
{
    Session& s = *m_Session;
    pa_sample_spec spec{};
    pa_channel_map map{};
    if (!ToSpec(s.format, spec) || pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX) == nullptr)
        return CaptureError::BadFormat;
    pa_context* context = m_Connection.Connect(m_Options.serverWaitMs);
    if (context == nullptr)
        return CaptureError::NoDevice;
    if (s.writer.SetFormat(s.format) != 0)
        return CaptureError::FileError;
    s.monitor->SetFormat(s.format);

    s.spec = spec;
    s.stream = pa_stream_new(context, "Recording", &spec, &map);
    if (s.stream == nullptr)
        return CaptureError::NoDevice;
    pa_stream_set_state_callback(s.stream, OnStreamState, this);
    pa_stream_set_read_callback(s.stream, OnRead, this);
    const pa_buffer_attr attr = BlocksOf(FirstFragmentUsec, spec);
    // Never moved to another source: one that goes away ends the recording.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(s.stream, nullptr, &attr, flags) < 0)
        return CaptureError::NoDevice;
    m_Connection.WaitFor([&] { return s.stream == nullptr || pa_stream_get_state(s.stream) != PA_STREAM_CREATING; },
                         m_Options.serverWaitMs);
    if (s.stream == nullptr || pa_stream_get_state(s.stream) != PA_STREAM_READY)
        return CaptureError::NoDevice;
    s.lastSoundAt = pa_rtclock_now();
    s.watch = m_Connection.Api()->time_new(m_Connection.Api(), nullptr, OnWatch, this);
    ArmWatch();
    s.burstEnd = m_Connection.Api()->time_new(m_Connection.Api(), nullptr, OnBurstEnd, this);
    if (m_Options.measureLevels)
        s.levelsDue = m_Connection.Api()->time_new(m_Connection.Api(), nullptr, OnLevelsDue, this);
    return CaptureError::None;
}

int PulseCapturePort::RecordingState(CaptureDeviceId id) const
{
    if (!IsOpen(id))
        return CaptureError::InvalidDevice;
    return m_Session->finished || m_Session->halted ? CaptureError::NotRecording : CaptureError::None;
}

int PulseCapturePort::Record(CaptureDeviceId id)
{
    {
        PulseConnection::Lock hold(m_Connection);
        if (const int state = RecordingState(id); state != CaptureError::None)
            return state;
        Session& s = *m_Session;
        if (s.stream != nullptr) {
            // Recording goes on at the end of what was recorded, with the
            // sound from now on: the first block may start before the resume.
            if (s.paused) {
                s.paused = false;
                s.keepFrom = pa_rtclock_now();
                s.lastSoundAt = s.keepFrom;
                s.silenceTold = false;
                UpdatePace();
            }
            return CaptureError::None;
        }
        if (const int result = StartStream(); result != CaptureError::None) {
            EndCapture(0);
            s.halted = true;
            return result;
        }
    }
    WaitForSound();
    PulseConnection::Lock hold(m_Connection);
    return IsOpen(id) && !m_Session->halted ? CaptureError::None : CaptureError::NoDevice;
}

void PulseCapturePort::WaitForSound()
{
    // The first samples come some tens of milliseconds after the start.
    // Meanwhile the window paints and its timers run; what the user does
    // waits until the recording runs.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        PulseConnection::Lock hold(m_Connection);
        const bool waited = std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(SoundWaitMs);
        if (m_Session == nullptr || m_Session->soundStarted.load() || m_Session->halted || waited)
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

int PulseCapturePort::Pause(CaptureDeviceId id)
{
    PulseConnection::Lock hold(m_Connection);
    if (const int state = RecordingState(id); state != CaptureError::None)
        return state;
    Session& s = *m_Session;
    if (s.stream != nullptr && !s.paused) {
        // Everything up to the pause, and nothing after it.
        CatchUp(pa_rtclock_now());
        s.paused = true;
        UpdatePace();
        // A crash during a long pause then keeps everything before it.
        s.writer.Flush();
    }
    return CaptureError::None;
}

int PulseCapturePort::Save(CaptureDeviceId id, const std::string& path)
{
    PulseConnection::Lock hold(m_Connection);
    if (!IsOpen(id))
        return CaptureError::InvalidDevice;
    Session& s = *m_Session;
    if (s.finished)
        return CaptureError::NotRecording;
    EndCapture(pa_rtclock_now());
    s.finished = true;
    return s.writer.SaveAs(path) == 0 ? CaptureError::None : CaptureError::FileError;
}

int PulseCapturePort::Close(CaptureDeviceId id)
{
    return EndSession(id, true);
}

int PulseCapturePort::Discard(CaptureDeviceId id)
{
    return EndSession(id, false);
}

int PulseCapturePort::EndSession(CaptureDeviceId id, bool keep)
{
    const pa_usec_t at = pa_rtclock_now();
    PulseConnection::Lock hold(m_Connection);
    if (!IsOpen(id))
        return CaptureError::InvalidDevice;
    // A recording that is discarded needs none of the sound on its way.
    EndCapture(keep ? at : 0);
    // Its reader finds nothing recording.
    m_Monitor->Finish();
    CaptureWriter& writer = m_Session->writer;
    const int result = (keep ? writer.Close() : writer.Discard()) == 0 ? CaptureError::None : CaptureError::FileError;
    m_Session.reset();
    m_OpenId = 0;
    m_Monitor.reset();
    m_TemporaryPath.clear();
    return result;
}

std::string PulseCapturePort::TemporaryPath(CaptureDeviceId id) const
{
    return id != 0 && id == m_OpenId ? m_TemporaryPath : std::string();
}

bool PulseCapturePort::TakeLevels(CaptureDeviceId id, InputLevelReading& levels)
{
    if (id == 0 || id != m_OpenId || !m_Monitor)
        return false;
    levels = m_Monitor->TakeLevels();
    return true;
}

bool PulseCapturePort::WatchLevels(CaptureDeviceId id, std::function<void()> wake)
{
    if (id == 0 || id != m_OpenId || !m_Monitor)
        return false;
    const bool watched = static_cast<bool>(wake);
    m_Monitor->SetWake(std::move(wake));
    // A watcher wants each block; without one the reading may wait.
    m_Watched = watched;
    if (watched)
        m_Connection.SetPace(0);
    return true;
}

void PulseCapturePort::SetQuietBand(CaptureDeviceId id, const LevelBand& band)
{
    if (id != 0 && id == m_OpenId && m_Monitor)
        m_Monitor->SetQuietBand(band);
}

bool PulseCapturePort::Progress(CaptureDeviceId id, CaptureProgress& progress) const
{
    if (id == 0 || id != m_OpenId || !m_Monitor || !m_Monitor->FormatKnown())
        return false;
    progress.format = m_Monitor->Format();
    progress.dataBytes = m_Monitor->DataBytes();
    // The writer stops at the last whole frame under its cap.
    const auto frame = static_cast<std::uint64_t>(std::max(1, progress.format.blockAlign));
    progress.maxDataBytes = std::min(m_Options.maxDataBytes, WavMaxDataBytes) / frame * frame;
    return true;
}

void PulseCapturePort::OnRead(pa_stream*, std::size_t, void* self)
{
    auto* port = static_cast<PulseCapturePort*>(self);
    port->ReadAvailable();
    port->UpdatePace();
}

void PulseCapturePort::UpdatePace()
{
    // Paced only while the sound simply goes to the file: a pause, a stop
    // and a resume need each burst as it comes, to tell when its sound
    // ends.
    const Session* s = m_Session.get();
    const bool steady = s != nullptr && s->stream != nullptr && s->soundStarted && !s->halted && s->keepUntil == 0 &&
                        s->keepFrom == 0;
    m_Connection.SetPace(steady && !m_Watched.load() ? PaceMs : 0);
}

void PulseCapturePort::ReadAvailable()
{
    Session* s = m_Session.get();
    if (s == nullptr || s->stream == nullptr)
        return;
    // Data that waited for the pace came after it began: counted as come
    // then, so that a pause never takes it for sound from after the click.
    const pa_usec_t readAt = pa_rtclock_now();
    pa_usec_t now = readAt;
    if (pa_usec_t since = 0; m_Connection.Waited(since))
        now = since;
    std::size_t queued = 0;
    while ((queued = pa_stream_readable_size(s->stream)) > 0 && queued != static_cast<std::size_t>(-1)) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(s->stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (data null) holds nothing to keep. A block ends where the
        // sound queued behind it begins.
        if (data != nullptr && !s->halted) {
            // Sound came (the silence watch counts from here, however long
            // it waited).
            s->lastSoundAt = readAt;
            s->silenceTold = false;
            const pa_usec_t behind = pa_bytes_to_usec(queued - std::min(queued, bytes), &s->spec);
            Keep(static_cast<const std::uint8_t*>(data), bytes, now > behind ? now - behind : 0);
        }
        pa_stream_drop(s->stream);
    }
}

void PulseCapturePort::Keep(const std::uint8_t* data, std::size_t bytes, pa_usec_t ends)
{
    Session& s = *m_Session;
    if (s.paused)
        return;
    if (s.keepUntil == 0 && s.keepFrom == 0) {
        Write(data, bytes);
        return;
    }
    // Only a whole burst tells when its sound began.
    s.collected.insert(s.collected.end(), data, data + bytes);
    s.lastArrival = ends;
    if (s.keepUntil != 0) {
        s.caughtUp = s.caughtUp || ends >= s.keepUntil;
        m_Connection.Signal();
    } else {
        timeval at{};
        pa_timeval_add(pa_gettimeofday(&at), static_cast<pa_usec_t>(BurstGapMs) * PA_USEC_PER_MSEC);
        m_Connection.Api()->time_restart(s.burstEnd, &at);
    }
}

void PulseCapturePort::OnBurstEnd(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* port = static_cast<PulseCapturePort*>(self);
    if (port->m_Session != nullptr)
        port->KeepResumedBurst();
}

void PulseCapturePort::KeepResumedBurst()
{
    Session& s = *m_Session;
    if (s.keepFrom == 0)
        return;
    if (s.lastArrival <= s.keepFrom) {
        // All of it was heard before the resume (it waited for the pace):
        // the next burst tells where the resume falls.
        s.collected.clear();
        return;
    }
    const pa_usec_t held = pa_bytes_to_usec(s.collected.size(), &s.spec);
    const pa_usec_t begins = s.lastArrival > held ? s.lastArrival - held : 0;
    const std::size_t from =
        begins < s.keepFrom ? std::min(s.collected.size(), pa_usec_to_bytes(s.keepFrom - begins, &s.spec)) : 0;
    s.keepFrom = 0;
    if (s.collected.size() > from)
        Write(s.collected.data() + from, s.collected.size() - from);
    s.collected.clear();
}

void PulseCapturePort::Write(const std::uint8_t* data, std::size_t bytes)
{
    Session& s = *m_Session;
    if (m_Options.measureLevels)
        s.monitor->Feed(data, bytes);
    if (s.levelsDue != nullptr && m_Watched.load()) {
        // When the monitor counts the next block late; the blocks restart
        // it, so it costs no wake while they come.
        timeval at{};
        pa_timeval_add(pa_gettimeofday(&at), static_cast<pa_usec_t>(s.monitor->OverdueAfter().count()));
        m_Connection.Api()->time_restart(s.levelsDue, &at);
    }
    const CaptureWriteStatus status = s.writer.Append(data, bytes);
    const std::uint64_t inFile = s.writer.DataBytes();
    s.monitor->SetDataBytes(inFile);
    if (inFile > 0 && !s.soundStarted) {
        s.soundStarted = true;
        AskForBlocksOf(s.stream, FragmentUsec, s.spec);
    }
    if (status != CaptureWriteStatus::Ok && status != CaptureWriteStatus::Closed)
        Halt(ReasonFor(status));
}

void PulseCapturePort::CatchUp(pa_usec_t until)
{
    Session& s = *m_Session;
    if (s.stream == nullptr || s.halted || s.paused || pa_stream_get_state(s.stream) != PA_STREAM_READY)
        return;
    // Each burst as it comes from now on.
    m_Connection.SetPace(0);
    ReadAvailable();
    KeepResumedBurst();
    s.keepUntil = until;
    s.caughtUp = false;
    m_Connection.WaitFor([&] { return s.caughtUp || s.halted || !m_Connection.Ready(); }, CatchUpMs);
    // The rest of that burst.
    for (pa_usec_t seen = 0; s.caughtUp && !s.halted && seen != s.lastArrival;) {
        seen = s.lastArrival;
        m_Connection.WaitFor([&] { return s.lastArrival != seen || s.halted; }, BurstGapMs);
    }
    std::size_t keep = s.collected.size();
    if (s.caughtUp)
        keep -= std::min(keep, pa_usec_to_bytes(s.lastArrival - until, &s.spec));
    s.keepUntil = 0;
    s.caughtUp = false;
    if (keep > 0)
        Write(s.collected.data(), keep);
    s.collected.clear();
}

void PulseCapturePort::OnStreamState(pa_stream* stream, void* self)
{
    auto* port = static_cast<PulseCapturePort*>(self);
    Session* s = port->m_Session.get();
    port->m_Connection.Signal();
    if (s == nullptr || s->ending || PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        return;
    // The source went away (unloaded, unplugged) or the server did.
    port->Halt(CaptureStopReason::DeviceLost);
}

void PulseCapturePort::Halt(CaptureStopReason reason)
{
    Session& s = *m_Session;
    if (s.halted)
        return;
    s.halted = true;
    UpdatePace();
    const CaptureDeviceId id = s.id;
    Tell([id, reason](CaptureListener& listener) { listener.OnCaptureStopped(id, reason); });
}

void PulseCapturePort::OnLevelsDue(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* port = static_cast<PulseCapturePort*>(self);
    if (port->m_Session != nullptr)
        port->m_Session->monitor->Lapse();
}

void PulseCapturePort::OnWatch(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* port = static_cast<PulseCapturePort*>(self);
    port->CheckSilence();
    port->ArmWatch();
}

void PulseCapturePort::ArmWatch()
{
    // Wakes when the two seconds would be up, not every so often: while
    // sound flows, about once in two seconds.
    Session& s = *m_Session;
    const pa_usec_t silence = static_cast<pa_usec_t>(SilenceMs) * PA_USEC_PER_MSEC;
    const pa_usec_t now = pa_rtclock_now();
    pa_usec_t next = s.lastSoundAt + silence;
    if (next <= now)
        next = now + silence;
    timeval at{};
    pa_timeval_add(pa_gettimeofday(&at), next - now);
    m_Connection.Api()->time_restart(s.watch, &at);
}

void PulseCapturePort::CheckSilence()
{
    Session* s = m_Session.get();
    if (s == nullptr || s->stream == nullptr || s->paused || s->halted || s->silenceTold)
        return;
    if (pa_rtclock_now() - s->lastSoundAt < static_cast<pa_usec_t>(SilenceMs) * PA_USEC_PER_MSEC)
        return;
    // A suspended source delivers nothing while the clock runs on: said
    // once, until sound comes again.
    s->silenceTold = true;
    const CaptureDeviceId id = s->id;
    Tell([id](CaptureListener& listener) { listener.OnCaptureSilent(id); });
}

void PulseCapturePort::EndCapture(pa_usec_t keepUntil)
{
    Session& s = *m_Session;
    if (s.watch != nullptr) {
        m_Connection.Api()->time_free(s.watch);
        s.watch = nullptr;
    }
    if (s.burstEnd != nullptr) {
        m_Connection.Api()->time_free(s.burstEnd);
        s.burstEnd = nullptr;
    }
    if (s.levelsDue != nullptr) {
        m_Connection.Api()->time_free(s.levelsDue);
        s.levelsDue = nullptr;
    }
    if (s.stream == nullptr)
        return;
    if (keepUntil != 0)
        CatchUp(keepUntil);
    else if (!s.halted && pa_stream_get_state(s.stream) == PA_STREAM_READY)
        ReadAvailable();
    s.ending = true;
    pa_stream_set_read_callback(s.stream, nullptr, nullptr);
    pa_stream_set_state_callback(s.stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s.stream)))
        pa_stream_disconnect(s.stream);
    pa_stream_unref(s.stream);
    s.stream = nullptr;
    m_Connection.SetPace(0);
}
