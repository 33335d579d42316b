// The Ogg player without a window, through the real output device, for the
// tests and benchmarks that need a process of their own (a sound server
// that cannot be reached, the processor time of playback).
//
//   ogg_play_probe <ogg file> <seconds>
//
// Plays the file over and over for <seconds>, printing "message: <text>" for
// each message box, then "cpu: <seconds> wall: <seconds>" for the whole run.
// Nobody answers a message box: it stays up until the run ends, as the
// window's would for a user who is away.
#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

#include "common/prompt.h"
#include "fakes/fake_playlist_view.h"
#include "play/backends/pulse_output.h"
#include "play/ogg_player.h"
#include "play/playback_state.h"
#include "play/playlist.h"

namespace {

class PrintingPrompt final : public Prompt {
public:
    void ShowMessage(const std::string& text) override
    {
        std::printf("message: %s\n", text.c_str());
        std::fflush(stdout);
        std::unique_lock<std::mutex> hold(m_Mutex);
        m_Closed.wait(hold, [this] { return m_Dismissed; });
    }

    // Closes the boxes up now and those to come.
    void Dismiss()
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Dismissed = true;
        m_Closed.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Closed;
    bool m_Dismissed = false;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ogg_play_probe <ogg file> <seconds>\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const double cpuBefore = CpuSeconds();
    {
        PulseOutput port;
        PrintingPrompt prompt;
        FakePlaylistView view;
        Playlist playlist(view);
        PlaybackState state;
        playlist.Add(argv[1]);
        state.PlayerKind = PlayerKinds::Ogg;
        OggPlayer player(state, playlist, port, prompt);
        player.StartThread();
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
        prompt.Dismiss();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("cpu: %.3f wall: %.3f\n", CpuSeconds() - cpuBefore, wall);
    return 0;
}
