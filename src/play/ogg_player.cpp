#include "play/ogg_player.h"

#include "play/media_type.h"
#include "play/ogg_decode.h"
#include "play/playback_state.h"
#include "play/playlist.h"
#include "play/thread_priority.h"

OggPlayer::OggPlayer(PlaybackState& state, const Playlist& playlist, OutputPort& port, Prompt& prompt,
                     std::FILE* console)
    : m_State(state), m_Playlist(playlist), m_Console(console ? console : stderr), m_Queue(port, prompt)
{
}

OggPlayer::~OggPlayer()
{
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Ending = true;
        m_Changed.notify_all();
    }
    m_Queue.Abandon();
    if (m_Thread.joinable())
        m_Thread.join();
}

void OggPlayer::StartThread()
{
    if (!m_Thread.joinable())
        m_Thread = std::thread([this] { Run(); });
}

void OggPlayer::Pause()
{
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_Paused = true;
}

void OggPlayer::Resume()
{
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_Paused = false;
    m_Changed.notify_all();
}

bool OggPlayer::WaitUntilParked(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> hold(m_Mutex);
    return m_Changed.wait_for(hold, timeout, [this] { return m_Parked; });
}

bool OggPlayer::SafePoint()
{
    std::unique_lock<std::mutex> hold(m_Mutex);
    if (m_Paused && !m_Ending) {
        // What is queued stops with the thread, so the pause is heard now;
        // it is heard on from there after the resume.
        hold.unlock();
        m_Queue.Hold(true);
        hold.lock();
        m_Parked = true;
        m_Changed.notify_all();
        m_Changed.wait(hold, [this] { return !m_Paused || m_Ending; });
        m_Parked = false;
        hold.unlock();
        m_Queue.Hold(false);
        hold.lock();
    }
    return !m_Ending;
}

bool OggPlayer::IsOggItem(const std::string& path)
{
    // The items of the other players are theirs: a WAV, MP3 or video that
    // is current after an Ogg file is not tried (and complained about)
    // every cycle. The file is looked into once, not every cycle.
    if (m_State.PlayerKind.load(std::memory_order_relaxed) != PlayerKinds::Ogg)
        return false;
    if (path != m_TypedPath) {
        m_TypedPath = path;
        m_Type = ProbeMediaType(path);
    }
    return m_Type != MediaType::Video && m_Type != MediaType::MediaDeviceAudio;
}

void OggPlayer::Run()
{
    DecodeContext context{m_State, m_Queue, m_Console, [this] { return SafePoint(); }};
    for (;;) {
        // A pause between files holds the next one back as well.
        if (!SafePoint())
            return;
        if (m_State.OggStopRequest.load(std::memory_order_relaxed) == 1 &&
            m_State.PlayerKind.load(std::memory_order_relaxed) == PlayerKinds::Ogg)
            m_State.OggStopRequest.store(0, std::memory_order_relaxed);
        RestoreThreadPriority();
        const std::string path = m_Playlist.CurrentPath(m_State.CurrentItem);
        if (IsOggItem(path))
            DecodeFile(path, context);
        // A file ended for another Ogg item is followed by it at once, not
        // after the pause between cycles.
        if (m_State.OggStopRequest.load(std::memory_order_relaxed) == 1 &&
            m_State.PlayerKind.load(std::memory_order_relaxed) == PlayerKinds::Ogg)
            continue;

        std::unique_lock<std::mutex> hold(m_Mutex);
        if (m_Changed.wait_for(hold, std::chrono::milliseconds(CycleWaitMs), [this] { return m_Ending; }))
            return;
    }
}
