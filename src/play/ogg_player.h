#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "play/media_type.h"

#include "play/ogg_thread_control.h"
#include "play/output_queue.h"

class OutputPort;
class Playlist;
class Prompt;
struct PlaybackState;

// The Ogg player: one decoding thread that plays the playlist item at
// CurrentItem over and over, 500 ms apart, through the output queue. The
// transport starts, pauses and resumes it and sends its requests through
// PlaybackState; the thread publishes the file's length and position there.
class OggPlayer final : public OggThreadControl {
public:
    static constexpr int CycleWaitMs = 500;

    // Everything must outlive the player. `console` takes the decoder's
    // diagnostic lines (null: standard error).
    OggPlayer(PlaybackState& state, const Playlist& playlist, OutputPort& port, Prompt& prompt,
              std::FILE* console = nullptr);
    // Ends the thread: no drain, the device is reset and closed. Waits for
    // a message box the thread shows to be closed, so it must not run on
    // the thread that answers the prompt while one may be up.
    ~OggPlayer() override;
    OggPlayer(const OggPlayer&) = delete;
    OggPlayer& operator=(const OggPlayer&) = delete;

    void StartThread() override;
    void Pause() override;
    void Resume() override;

    // Tests: waits (at most `timeout`) until the thread stands paused at its
    // safe point.
    bool WaitUntilParked(std::chrono::milliseconds timeout);

private:
    void Run();
    bool IsOggItem(const std::string& path);
    // Where the thread may pause; false once it is to end.
    bool SafePoint();

    PlaybackState& m_State;
    const Playlist& m_Playlist;
    std::FILE* m_Console;
    OutputQueue m_Queue;

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Paused = false;
    bool m_Parked = false;
    bool m_Ending = false;
    std::thread m_Thread;
    // The last item looked into, and what it holds (the decoding thread's own).
    std::string m_TypedPath;
    MediaType m_Type = MediaType::Other;
};
