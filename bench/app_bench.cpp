// What the whole program costs in processor time while it plays a file: the
// real parlando under a private Xvfb, on the sound server of the environment
// (start scripts/sound-server.sh first), the file given on its command line,
// which plays it at once, as a file opened from a file manager. On demand:
//
//   app_bench [--seconds 30] [--rounds 3] [--video]
//
// The file: a 3-minute music-like Ogg Vorbis file made by parlando-convert
// at its default quality, or with --video a 640 x 480 MPEG-4 AVI with PCM
// sound made by ffmpeg. Each round measures two phases of the same length in
// turn, each in a parlando started afresh with its player half shown (by a
// click with xdotool): the window idle without a file, then the window playing
// the file (after 2 s of warm-up). Printed: the processor time
// of parlando (all its threads) and of the X server from /proc/<pid>/stat,
// in per cent of one core, per round and as medians. The speaker's monitor
// proves each phase: silent while idle, sound while playing.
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
#include <string>
#include <thread>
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

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " " + five;
}

// Where control `id` stands in the window, in pixels (empty: no such control).
QRect ControlRect(int id)
{
    for (const ControlSpec& spec : MainDialogTemplate().controls)
        if (spec.id == id)
            return DialogUnitsToPixels(spec.x, spec.y, spec.cx, spec.cy);
    return {};
}

// `file` empty: a window with an empty list.
pid_t StartParlando(const std::string& file, int display, const std::string& log)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No session bus: a parlando running elsewhere must not take the file.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        if (std::FILE* out = std::fopen(log.c_str(), "a")) {
            dup2(fileno(out), STDOUT_FILENO);
            dup2(fileno(out), STDERR_FILENO);
        }
        if (file.empty())
            execl(PARLANDO_PATH, "parlando", static_cast<char*>(nullptr));
        else
            execl(PARLANDO_PATH, "parlando", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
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

struct Phase {
    double appPercent = 0;
    double xPercent = 0;
};

Phase Measure(pid_t app, pid_t xvfb, double seconds)
{
    const double app0 = ProcessCpuSeconds(app), x0 = ProcessCpuSeconds(xvfb);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {100.0 * (ProcessCpuSeconds(app) - app0) / wall, 100.0 * (ProcessCpuSeconds(xvfb) - x0) / wall};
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
    const std::string xdotool = "env DISPLAY=:" + std::to_string(display) + " xdotool ";
    const std::string log = dir + "/parlando.log";
    const std::string raw = dir + "/speaker.raw";

    std::printf("app_bench: parlando playing %s, %.0f s per phase, %d rounds; load average %s\n",
                video ? "a 640 x 480 MPEG-4 AVI with PCM sound at 25 frames/s, shown at 430 x 430"
                      : "a 3-minute 44.1 kHz stereo Ogg Vorbis file (quality 3)",
                seconds, rounds, LoadAverage().c_str());
    std::fflush(stdout);
    std::vector<double> idleApp, idleX, playApp, playX;
    int status = 0;
    // A window of its own for each phase, its player half shown; -1 when it
    // did not appear.
    auto openWindow = [&](const std::string& listed) -> pid_t {
        const pid_t app = StartParlando(listed, display, log);
        std::string window;
        if (!Run("timeout 30 " + xdotool + "search --sync --onlyvisible --pid " + std::to_string(app), &window) ||
            window.empty()) {
            std::fprintf(stderr, "app_bench: the window did not appear (see %s)\n", log.c_str());
            kill(app, SIGTERM);
            waitpid(app, nullptr, 0);
            return -1;
        }
        window = window.substr(0, window.find('\n'));
        // "재생기" shows the list (and the picture area).
        Run(xdotool + "mousemove --window " + window + " " + std::to_string(panel.x()) + " " +
            std::to_string(panel.y()) + " click 1");
        return app;
    };
    auto closeWindow = [](pid_t app) {
        kill(app, SIGTERM);
        waitpid(app, nullptr, 0);
    };
    for (int round = 0; round < rounds && status == 0; ++round) {
        const pid_t idleWindow = openWindow(std::string());
        if (idleWindow < 0) {
            status = 1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the window settles
        const Phase idle = Measure(idleWindow, xvfb, seconds);
        const double idleLevel = SpeakerLevel(raw);
        closeWindow(idleWindow);

        // The file on the command line plays at once.
        const pid_t playingWindow = openWindow(file);
        if (playingWindow < 0) {
            status = 1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const Phase playing = Measure(playingWindow, xvfb, seconds);
        const double playLevel = SpeakerLevel(raw);
        closeWindow(playingWindow);

        std::printf("round %d: idle %.2f %% (X %.2f %%), playing %.2f %% (X %.2f %%); speaker RMS idle %.3f, "
                    "playing %.3f\n",
                    round + 1, idle.appPercent, idle.xPercent, playing.appPercent, playing.xPercent, idleLevel,
                    playLevel);
        std::fflush(stdout);
        if (idleLevel < 0 || idleLevel > 0.01 || playLevel < 0.02) {
            std::fprintf(stderr, "app_bench: the speaker does not show idle, then playing (see %s)\n", log.c_str());
            status = 1;
        }
        idleApp.push_back(idle.appPercent);
        idleX.push_back(idle.xPercent);
        playApp.push_back(playing.appPercent);
        playX.push_back(playing.xPercent);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    if (status == 0) {
        std::printf("median: parlando %.2f %% of one core idle, %.2f %% playing: playing costs %.2f %%; "
                    "X server %.2f %% idle, %.2f %% playing; load average %s\n",
                    Median(idleApp), Median(playApp), Median(playApp) - Median(idleApp), Median(idleX),
                    Median(playX), LoadAverage().c_str());
        std::filesystem::remove_all(dir);
    }
    return status;
}
