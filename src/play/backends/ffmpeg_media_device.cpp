/*
 * Plays a decoded file on a worker thread while the window thread sends commands and reads the
 * position. Open and Close hand a file, or null, to the thread through m_Incoming under m_Lock.
 * Play, Pause and Seek set flags under the same lock and notify m_Poked, and Run takes all pending
 * requests together at the top of each pass. The thread writes 16-bit blocks to the output queue,
 * publishes the position through atomics, and posts the end or a refused output back to the window
 * thread. Those posts carry m_Generation, so notices about a file that has since been closed are
 * dropped.
 */
#include "play/backends/ffmpeg_media_device.h"

#include <QByteArray>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "play/backends/ffmpeg_media_file.h"
#include "play/backends/cover_file.h"

namespace {

constexpr const char* kCannotHear = "소리 파일을 들을 수 없습니다. ";
// While the sound server is away: how often the output is tried again.
constexpr auto kServerRetry = std::chrono::milliseconds(500);

// Scales 16-bit samples by `permille` thousandths; 1000 leaves them.
void ApplyVolume(std::int16_t* samples, std::size_t count, int permille)
{
    // For example, permille 500 turns a sample of 1000 into 500 and −3 into −1, because integer
    // division truncates toward zero. A negative volume counts as 0, which gives silence.
    if (permille >= 1000)
        return;
    const int scale = std::max(permille, 0);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(samples[i] * scale / 1000);
}

}  // namespace

FfmpegMediaDevice::FfmpegMediaDevice(OutputPort& port, Prompt* prompt, bool quietOpen)
    : m_Prompt(prompt), m_QuietOpen(quietOpen), m_Queue(port, prompt != nullptr ? *prompt : m_Quiet)
{
}

// m_Ending is set under the lock and notified so that a thread waiting on m_Poked wakes and leaves
// its loop. The queue is abandoned and the thread joined before any member goes away.
FfmpegMediaDevice::~FfmpegMediaDevice()
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Ending = true;
        m_Poked.notify_all();
    }
    m_Queue.Abandon();
    if (m_Thread.joinable())
        m_Thread.join();
}

void FfmpegMediaDevice::Hand(std::unique_ptr<MediaFile> file)
{
    // The thread starts with the first non-null file and then lives until destruction; a null
    // hand-off never starts it.
    const bool start = file != nullptr && !m_Thread.joinable();
    // A file still waiting in m_Incoming moves here and is destroyed when the function returns,
    // after the lock is released.
    std::unique_ptr<MediaFile> unused;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        unused = std::move(m_Incoming);  // never reached the thread
        m_Incoming = std::move(file);
        // Each hand-off resets the request state: paused, with no seek pending. The generation
        // recorded is the current one, which Open has just advanced through Close.
        m_IncomingGeneration = m_Generation;
        m_Replace = true;
        m_Playing = false;
        m_SeekMs = -1;
        m_Asked = true;
        m_Poked.notify_all();
    }
    if (start)
        m_Thread = std::thread([this] { Run(); });
}

void FfmpegMediaDevice::Open(const std::string& path)
{
    // Close runs first, so the previous file is handed off and the generation moves on before the
    // new file is probed.
    Close();
    auto file = std::make_unique<MediaFile>();
    if (!file->Open(path)) {
        if (m_Prompt != nullptr && !m_QuietOpen) {
            // Not inside the caller's command: the message box runs an event loop.
            QMetaObject::invokeMethod(this, [this] { m_Prompt->ShowMessage(kCannotHear); }, Qt::QueuedConnection);
        }
        // Failed is reported at once; the message box, if any, appears later from the event loop.
        Report(MediaEvent::Failed);
        return;
    }
    m_Open = true;
    m_AtEnd = false;
    m_LengthMs = file->lengthMs;
    m_Tags = file->tags;
    m_Tags.coverPath = CoverFile(QByteArray::fromStdString(file->coverPicture)).toStdString();
    // The picture now lives in the cache file, so the decoded file handed to the thread no longer
    // carries its bytes.
    file->coverPicture.clear();
    // Shows position 0, not audible, until the thread publishes its own position.
    Publish(0, false);
    Hand(std::move(file));
    // Loaded is posted rather than reported directly. It is dropped if another Open or Close has
    // advanced the generation, or if the file has stopped being open, as after Refused.
    const unsigned generation = m_Generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_Generation && m_Open)
                Report(MediaEvent::Loaded);
        },
        Qt::QueuedConnection);
}

void FfmpegMediaDevice::Close()
{
    const bool wasOpen = m_Open;
    m_Open = false;
    m_AtEnd = false;
    m_LengthMs = 0;
    m_Tags = {};
    ++m_Generation;  // what the thread still tells of the old file is not heard
    // When no file was open and the thread never started, nothing is handed off.
    if (wasOpen || m_Thread.joinable())
        Hand(nullptr);
}

void FfmpegMediaDevice::Play()
{
    // A file played to its end needs a Seek first, because only Seek clears m_AtEnd.
    if (!m_Open || m_AtEnd)
        return;
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Playing = true;
    m_Asked = true;
    m_Poked.notify_all();
}

void FfmpegMediaDevice::Pause()
{
    if (!m_Open)
        return;
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Playing = false;
    m_Asked = true;
    m_Poked.notify_all();
}

void FfmpegMediaDevice::Seek(std::uint32_t ms)
{
    if (!m_Open)
        return;
    m_AtEnd = false;
    std::lock_guard<std::mutex> hold(m_Lock);
    // The position is clamped to the length, so Seek(90000) on a 60000 ms file asks for 60000.
    // m_SeekMs holds −1 when no seek is pending.
    m_SeekMs = std::min(ms, m_LengthMs);
    m_Asked = true;
    m_Poked.notify_all();
}

std::uint32_t FfmpegMediaDevice::PositionMs() const
{
    if (!m_Open)
        return 0;
    // At the end, the length is reported whatever the thread last published.
    if (m_AtEnd)
        return m_LengthMs;
    std::lock_guard<std::mutex> hold(m_Lock);
    // A seek not yet carried out is where the file stands already.
    if (m_SeekMs >= 0)
        return static_cast<std::uint32_t>(m_SeekMs);
    return std::min(m_PositionMs.load(std::memory_order_relaxed), m_LengthMs);
}

double FfmpegMediaDevice::HeardMs() const
{
    const double at = PositionMs();
    if (!Audible())
        return at;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Between published blocks, the position moves with the clock while the sound is audible.
    // Published at 12000 ms and read 40 ms later, it gives 12040. The gap counts for at most 100
    // ms, a negative gap counts as 0, and the result never passes the length.
    const double since =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() -
                            m_PositionAtNs.load(std::memory_order_relaxed)) / 1e6;
    // No further than the next block would have taken it.
    return std::min({at + std::clamp(since, 0.0, 100.0), static_cast<double>(m_LengthMs)});
}

void FfmpegMediaDevice::Publish(std::uint32_t ms, bool audible)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Records when the position was taken, so HeardMs can extrapolate from that moment.
    m_PositionAtNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), std::memory_order_relaxed);
    m_PositionMs.store(ms, std::memory_order_relaxed);
    m_Audible.store(audible, std::memory_order_relaxed);
}

MediaTags FfmpegMediaDevice::Tags() const
{
    return m_Open ? m_Tags : MediaTags();
}

void FfmpegMediaDevice::SetVolume(double volume)
{
    // A volume of 0.5 becomes 500 permille, and 1.2 is clamped to 1000. The thread reads the value
    // once per block, so a change is heard from the next block on.
    m_VolumePermille.store(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 1000.0)),
                           std::memory_order_relaxed);
}

void FfmpegMediaDevice::Post(void (FfmpegMediaDevice::*handler)(unsigned), unsigned generation)
{
    // The handler runs later on the window thread and compares the generation it carries with the
    // current one.
    QMetaObject::invokeMethod(this, [this, handler, generation] { (this->*handler)(generation); }, Qt::QueuedConnection);
}

void FfmpegMediaDevice::Finished(unsigned generation)
{
    // Stale, closed or already-ended cases are ignored, so Finished is reported only once until a
    // Seek clears m_AtEnd.
    if (generation != m_Generation || !m_Open || m_AtEnd)
        return;
    m_AtEnd = true;
    Report(MediaEvent::Finished);
}

void FfmpegMediaDevice::Refused(unsigned generation)
{
    // The output queue has shown why.
    if (generation != m_Generation || !m_Open)
        return;
    m_Open = false;
    m_AtEnd = false;
    Report(MediaEvent::Failed);
}

void FfmpegMediaDevice::Run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<MediaFile> file;
    unsigned generation = 0;
    bool finished = false;      // played to its end
    bool outputOpen = false;
    bool held = false;          // the output holds what it has (a pause)
    bool serverAway = false;    // the output is tried again at retryAt
    Clock::time_point retryAt;
    std::vector<std::int16_t> block;

    for (;;) {
        bool replace = false;
        std::unique_ptr<MediaFile> incoming;
        long long seek = -1;
        bool playing = false;
        {
            std::unique_lock<std::mutex> hold(m_Lock);
            // The thread sleeps only when no request is pending. With no file, a finished file or
            // a pause, it waits until asked; while the server is away it waits until retryAt;
            // otherwise it goes straight on to the next block.
            if (!m_Asked && !m_Ending) {
                if (file == nullptr || finished || !m_Playing) {
                    // A pause is heard at once, not after what is queued.
                    if (outputOpen && !held) {
                        // The lock is released around the output call, so window-thread commands
                        // are not held up by it.
                        hold.unlock();
                        m_Queue.Hold(true);
                        held = true;
                        m_Audible.store(false, std::memory_order_relaxed);
                        hold.lock();
                    }
                    m_Poked.wait(hold, [this] { return m_Asked || m_Ending; });
                } else if (serverAway) {
                    m_Poked.wait_until(hold, retryAt, [this] { return m_Asked || m_Ending; });
                }
            }
            if (m_Ending)
                break;
            // All requests since the last pass are taken together: only the latest file, seek and
            // play state are seen, so of two seeks only the second happens.
            m_Asked = false;
            if (m_Replace) {
                m_Replace = false;
                replace = true;
                incoming = std::move(m_Incoming);
                generation = m_IncomingGeneration;
            }
            seek = std::exchange(m_SeekMs, -1);
            if (seek >= 0)
                Publish(static_cast<std::uint32_t>(seek), false);
            playing = m_Playing;
        }

        if (replace) {
            // The old file's sound stops now: none of it is heard under the next.
            if (outputOpen)
                m_Queue.CloseOutput(false);
            outputOpen = held = serverAway = finished = false;
            m_ServerAway.store(false, std::memory_order_relaxed);
            file = std::move(incoming);
            Publish(0, false);
        }
        if (file == nullptr)
            continue;
        if (seek >= 0) {
            // Queued blocks are dropped only when the file actually moved. finished is cleared
            // either way, so a seek after the end lets Play resume.
            if (file->Seek(static_cast<std::uint32_t>(seek)) && outputOpen)
                m_Queue.DropQueued();
            finished = false;
        }
        if (!playing || finished)
            continue;

        if (!outputOpen) {
            // During an outage, the output is opened again no sooner than retryAt, that is every
            // 500 ms.
            if (serverAway && Clock::now() < retryAt)
                continue;
            // The output is opened as 16-bit at the file's rate and channel count; a nonzero
            // result means it failed.
            if (m_Queue.OpenOutput(static_cast<double>(file->rate), 16, file->channels) != 0) {
                if (m_Queue.ServerAway()) {
                    // Told once; tried again until it is back.
                    serverAway = true;
                    m_ServerAway.store(true, std::memory_order_relaxed);
                    retryAt = Clock::now() + kServerRetry;
                } else {
                    // Any other refusal drops the file, and the window thread learns of it through
                    // Refused, which marks the device closed.
                    file.reset();
                    m_Audible.store(false, std::memory_order_relaxed);
                    Post(&FfmpegMediaDevice::Refused, generation);
                }
                continue;
            }
            outputOpen = true;
            held = false;
            serverAway = false;
            m_ServerAway.store(false, std::memory_order_relaxed);
        }
        if (held) {
            m_Queue.Hold(false);
            held = false;
        }

        const int frameBytes = file->FrameBytes();
        // As many frames as the queue asks for are read, and at least one. For example, ReadBytes
        // of 8192 with 4-byte stereo frames gives 2048 frames, a block of 4096 samples.
        const long wanted = std::max(1L, m_Queue.ReadBytes() / frameBytes);
        block.resize(static_cast<std::size_t>(wanted) * static_cast<std::size_t>(file->channels));
        const long got = file->Read(block.data(), wanted);
        if (got <= 0) {
            // Heard to its last sample, then it stands at its end.
            m_Queue.CloseOutput(true);
            outputOpen = false;
            finished = true;
            Publish(file->lengthMs, false);
            {
                std::lock_guard<std::mutex> hold(m_Lock);
                m_Playing = false;
            }
            Post(&FfmpegMediaDevice::Finished, generation);
            continue;
        }
        ApplyVolume(block.data(), static_cast<std::size_t>(got) * static_cast<std::size_t>(file->channels),
                    m_VolumePermille.load(std::memory_order_relaxed));
        if (m_Queue.WriteBlock(reinterpret_cast<const char*>(block.data()), got * frameBytes) < 0) {
            if (m_Queue.DeviceLost()) {
                // Nothing is used up while nobody hears it: on from what was
                // heard last, once the server is back.
                const auto ahead = static_cast<std::int64_t>(m_Queue.BytesAhead() / static_cast<std::uint64_t>(frameBytes));
                // What was heard is file->frames less this block and the frames still queued. With
                // frames 100000, got 2048 and 4096 ahead, playback resumes at frame 93856.
                const std::uint32_t heard = file->MsOf(file->frames - got - ahead);
                m_Queue.CloseOutput(false);
                outputOpen = held = false;
                file->Seek(heard);
                Publish(heard, false);
                serverAway = true;
                m_ServerAway.store(true, std::memory_order_relaxed);
                retryAt = Clock::now() + kServerRetry;
            }
            // Any other write failure simply goes on to the next pass.
            continue;
        }
        const auto ahead = static_cast<std::int64_t>(m_Queue.BytesAhead() / static_cast<std::uint64_t>(frameBytes));
        // The published position is what was sent, less what the output still has queued, and it
        // is marked audible.
        Publish(file->MsOf(file->frames - ahead), true);
    }
    // On m_Ending the output is closed with false, as on a replace, so the queued sound is not
    // waited for.
    if (outputOpen)
        m_Queue.CloseOutput(false);
}
