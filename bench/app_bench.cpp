// What the whole program costs in processor time while it plays a file, set
// against other players playing the same file to the same sound server: the
// real parlando under a private Xvfb, on the sound server of the environment
// (start scripts/sound-server.sh first), the file given on its command line,
// which plays it at once, as a file opened from a file manager. On demand:
//
//   app_bench [--seconds 30] [--rounds 3] [--video]
//
// The file: a 3-minute music-like 44.1 kHz stereo Ogg Vorbis file made by
// parlando-convert at its default quality, or with --video a 640 x 480 MPEG-4
// AVI with PCM sound made by ffmpeg. Each round measures every side once, for
// the same time each, each in a process started afresh, in an order turned by
// one each round so that a drift in the machine's load falls on all of them:
// parlando's window idle without a file (its player half shown by a click
// with xdotool), parlando playing the file, and for the Ogg file the other
// players found on PATH, each told to use PulseAudio: `ffplay -nodisp
// -autoexit`, `gst-play-1.0` and `mpv --no-video` (a missing one is skipped
// with a line saying so). Measuring starts 3 s after the start. Printed: the
// processor time of each process, the sum of its threads' time on a processor
// (/proc/<pid>/task/*/schedstat, in nanoseconds), in per cent of one core, per
// round, with each thread's share and wake-ups a second, as medians and
// against ffplay; the same for the sound server (when PARLANDO_SOUND_DIR names
// its folder) and the X server.
// The speaker's monitor proves each side: silent while idle, sound while playing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_args.h"
#include "app/dialog_template.h"
#include "bench_process.h"
#include "music_input.h"
#include "support/speaker_recording.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command; its standard output, or nothing when it failed.
bool Run(const std::string& command, std::string* out = nullptr)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        text += buffer;
    if (out != nullptr)
        *out = text;
    return pclose(pipe) == 0;
}

// Where control `id` stands in the window, in pixels (empty: no such control).
QRect ControlRect(int id)
{
    for (const ControlSpec& spec : MainDialogTemplate().controls)
        if (spec.id == id)
            return DialogUnitsToPixels(spec.x, spec.y, spec.cx, spec.cy);
    return {};
}

// Level of what the speaker plays during one second (RMS, 0 to 1); -1 when
// it cannot be recorded.
double SpeakerLevel(const std::string& raw)
{
    SpeakerRecording recording(raw);
    if (!recording.Start())
        return -1.0;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    recording.Stop();
    const std::vector<double> heard = recording.FirstChannel();
    double sum = 0;
    for (double s : heard)
        sum += s * s;
    return heard.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(heard.size()));
}

// One player measured in each round.
struct Side {
    Side(std::string shown, std::vector<std::string> command,
         std::vector<std::pair<std::string, std::string>> environment = {}, bool idleWindow = false)
        : name(std::move(shown)), argv(std::move(command)), env(std::move(environment)), idle(idleWindow)
    {
    }

    std::string name;
    // Empty: parlando's window, playing `file` unless `idle`.
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> env;
    bool idle = false;
    std::vector<double> percent, serverPercent, xPercent;
};

// The sound server's process, from the pid file scripts/sound-server.sh
// keeps in PARLANDO_SOUND_DIR; -1 when it is not known.
pid_t SoundServerPid()
{
    const char* dir = std::getenv("PARLANDO_SOUND_DIR");
    if (dir == nullptr)
        return -1;
    std::ifstream pidFile(std::string(dir) + "/pulse.pid");
    long pid = -1;
    pidFile >> pid;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    comm >> name;
    return pid > 0 && name == "pulseaudio" ? static_cast<pid_t>(pid) : -1;
}

// What one process did over the measured time: per cent of one core (the
// sum of its threads), and each thread's share and wake-ups a second.
struct Usage {
    double percent = 0;
    double runsPerSecond = 0;
    std::map<std::string, ThreadTime> threads;
    double wall = 0;
};

// What each process did over `seconds` of wall time (a pid <= 0: nothing).
std::vector<Usage> Measure(const std::vector<pid_t>& pids, double seconds)
{
    std::vector<ThreadTimes> before;
    for (pid_t pid : pids)
        before.push_back(pid > 0 ? ReadThreadTimes(pid) : ThreadTimes());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::vector<ThreadTimes> after;
    for (pid_t pid : pids)
        after.push_back(pid > 0 ? ReadThreadTimes(pid) : ThreadTimes());
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<Usage> usage(pids.size());
    for (std::size_t i = 0; i < pids.size(); ++i) {
        usage[i].wall = wall;
        usage[i].threads = ThreadsBetween(before[i], after[i]);
        for (const auto& [name, t] : usage[i].threads) {
            usage[i].percent += 100.0 * static_cast<double>(t.ns) / 1e9 / wall;
            usage[i].runsPerSecond += static_cast<double>(t.runs) / wall;
        }
    }
    return usage;
}

// The other players, as many as are installed, each on PulseAudio and
// without a window or a status line.
std::vector<Side> Peers(const std::string& file)
{
    struct Peer {
        const char* program;
        const char* package;
        Side side;
    };
    std::vector<Peer> peers = {
        {"ffplay", "ffmpeg",
         Side("ffplay -nodisp", {"ffplay", "-nodisp", "-autoexit", "-nostats", "-loglevel", "error", file},
              {{"SDL_AUDIODRIVER", "pulseaudio"}})},
        {"gst-play-1.0", "gstreamer1.0-plugins-base-apps",
         Side("gst-play-1.0", {"gst-play-1.0", "--no-interactive", "-q", "--audiosink=pulsesink", file})},
        {"mpv", "mpv", Side("mpv --no-video", {"mpv", "--no-config", "--no-video", "--no-terminal", "--ao=pulse", file})},
    };
    std::vector<Side> found;
    for (Peer& peer : peers) {
        if (!Run(std::string("command -v ") + peer.program + " >/dev/null")) {
            std::printf("%s is missing: skipped (Debian's package %s has it)\n", peer.program, peer.package);
            continue;
        }
        // No display: nothing but the sound.
        peer.side.env.emplace_back("DISPLAY", "");
        found.push_back(std::move(peer.side));
    }
    return found;
}

void PrintTable(const char* title, const std::vector<Side>& sides, std::vector<double> Side::*values,
                const Side* base)
{
    std::printf("\n%s\n%-16s", title, "");
    const std::size_t rounds = sides.front().percent.size();
    for (std::size_t r = 0; r < rounds; ++r)
        std::printf("   round %-2zu", r + 1);
    std::printf("     median%s\n", base != nullptr ? "  / ffplay" : "");
    for (const Side& side : sides) {
        std::printf("%-16s", side.name.c_str());
        for (double value : side.*values)
            std::printf("  %7.3f %%", value);
        std::printf("  %7.3f %%", Median(side.*values));
        if (base != nullptr && Median(base->*values) > 0)
            std::printf("  %8.3f", Median(side.*values) / Median(base->*values));
        std::printf("\n");
    }
}

bool MakeFile(const std::string& dir, bool video, double seconds, std::string& file)
{
    if (video) {
        file = dir + "/bench640.avi";
        const std::string length = std::to_string(static_cast<int>(seconds) + 10);
        return Run("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=s=640x480:r=25:d=" + length +
                   " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + length +
                   " -c:v mpeg4 -q:v 3 -c:a pcm_s16le " + Quoted(file));
    }
    const std::string wav = dir + "/music.wav";
    file = dir + "/music.ogg";
    if (!WriteMusicWav(wav, 3L * 60 * 44100))
        return false;
    const bool made = Run(std::string(PARLANDO_CONVERT_PATH) + " " + Quoted(wav) + " 2>/dev/null");
    std::filesystem::remove(wav);
    return made;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = ArgOr(argc, argv, "--seconds", 30.0);
    const int rounds = ArgOr(argc, argv, "--rounds", 3);
    const bool video = HasFlag(argc, argv, "--video");
    if (seconds <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: app_bench [--seconds 30] [--rounds 3] [--video]\n");
        return 2;
    }
    if (!Run("pactl info >/dev/null 2>&1")) {
        std::fprintf(stderr, "app_bench: no sound server (start scripts/sound-server.sh and export what it prints)\n");
        return 1;
    }
    if (!Run("command -v xdotool >/dev/null")) {
        std::fprintf(stderr, "app_bench: xdotool is missing (scripts/install-deps.sh installs it)\n");
        return 1;
    }
    const std::string dir = MakeWorkDir(std::filesystem::temp_directory_path().string(), "parlando-app-bench");
    if (dir.empty())
        return 1;
    std::string file;
    if (!MakeFile(dir, video, seconds, file)) {
        std::fprintf(stderr, "app_bench: could not make the file to play\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    const QPoint panel = ControlRect(1051).center();

    pid_t xvfb = -1;
    const int display = StartXvfb(xvfb);
    if (display < 0) {
        std::fprintf(stderr, "app_bench: Xvfb did not start\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    const pid_t server = SoundServerPid();
    const std::string xdotool = "env DISPLAY=:" + std::to_string(display) + " xdotool ";
    const std::string log = dir + "/players.log";
    const std::string raw = dir + "/speaker.raw";

    std::printf("app_bench: playing %s, %.0f s per side, %d rounds; load average %s\n",
                video ? "a 640 x 480 MPEG-4 AVI with PCM sound at 25 frames/s, shown at 430 x 430"
                      : "a 3-minute 44.1 kHz stereo Ogg Vorbis file (quality 3)",
                seconds, rounds, LoadAverage().c_str());
    std::vector<Side> sides;
    sides.emplace_back("parlando idle", std::vector<std::string>(), std::vector<std::pair<std::string, std::string>>(),
                       true);
    sides.emplace_back("parlando", std::vector<std::string>());
    if (!video)
        for (Side& peer : Peers(file))
            sides.push_back(std::move(peer));
    std::fflush(stdout);

    // parlando's window, its player half shown; -1 when it did not appear.
    auto openWindow = [&](const std::string& listed) -> pid_t {
        std::vector<std::string> command = {PARLANDO_PATH};
        if (!listed.empty())
            command.push_back(listed);
        // No session bus: a parlando running elsewhere must not take the file.
        const pid_t app = StartProcess(command, log,
                                       {{"DISPLAY", ":" + std::to_string(display)},
                                        {"QT_QPA_PLATFORM", "xcb"},
                                        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
        std::string window;
        if (!Run("timeout 30 " + xdotool + "search --sync --onlyvisible --pid " + std::to_string(app), &window) ||
            window.empty()) {
            std::fprintf(stderr, "app_bench: the window did not appear (see %s)\n", log.c_str());
            EndProcess(app);
            return -1;
        }
        window = window.substr(0, window.find('\n'));
        // "재생기" shows the list (and the picture area).
        Run(xdotool + "mousemove --window " + window + " " + std::to_string(panel.x()) + " " +
            std::to_string(panel.y()) + " click 1");
        return app;
    };
    int status = 0;
    for (int round = 0; round < rounds && status == 0; ++round) {
        std::printf("round %d:\n", round + 1);
        for (std::size_t i = 0; i < sides.size() && status == 0; ++i) {
            Side& side = sides[(i + static_cast<std::size_t>(round)) % sides.size()];
            const pid_t pid = side.argv.empty() ? openWindow(side.idle ? std::string() : file)
                                                : StartProcess(side.argv, log, side.env);
            if (pid < 0) {
                status = 1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::seconds(3));  // started and settled
            const std::vector<Usage> usage = Measure({pid, server, xvfb}, seconds);
            const double level = SpeakerLevel(raw);
            const bool ended = waitpid(pid, nullptr, WNOHANG) != 0;
            if (!ended)
                EndProcess(pid);
            side.percent.push_back(usage[0].percent);
            side.serverPercent.push_back(usage[1].percent);
            side.xPercent.push_back(usage[2].percent);
            std::printf("  %-16s %.3f %%, %.1f wake-ups/s (speaker RMS %.3f)\n", side.name.c_str(), usage[0].percent,
                        usage[0].runsPerSecond, level);
            for (const auto& [name, t] : usage[0].threads)
                if (t.runs > 0)
                    std::printf("      thread %-16s %.3f %%, %.1f runs/s\n", name.c_str(),
                                100.0 * static_cast<double>(t.ns) / 1e9 / usage[0].wall,
                                static_cast<double>(t.runs) / usage[0].wall);
            std::fflush(stdout);
            if (ended || level < 0 || (side.idle ? level > 0.01 : level < 0.02)) {
                std::fprintf(stderr, "\napp_bench: %s %s (see %s)\n", side.name.c_str(),
                             ended ? "ended before its time" : side.idle ? "was not silent" : "was not heard",
                             log.c_str());
                status = 1;
            }
        }
    }
    EndProcess(xvfb);
    if (status != 0)
        return status;

    const Side* ffplay = nullptr;
    for (const Side& side : sides)
        if (side.name.rfind("ffplay", 0) == 0)
            ffplay = &side;
    PrintTable("The player's process, per cent of one core:", sides, &Side::percent, ffplay);
    if (server > 0)
        PrintTable("The sound server meanwhile:", sides, &Side::serverPercent, nullptr);
    else
        std::printf("\n(the sound server's share is not shown: PARLANDO_SOUND_DIR does not name its folder)\n");
    PrintTable("The X server meanwhile:", sides, &Side::xPercent, nullptr);
    if (ffplay != nullptr) {
        const double ratio = Median(sides[1].percent) / Median(ffplay->percent);
        std::printf("\nparlando / ffplay: %.3f (target <= 1: %s)\n", ratio, ratio <= 1.0 ? "yes" : "NO");
    }
    std::printf("load average %s\n", LoadAverage().c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
