// What playing a 640 x 480 video in the window's picture area costs in
// processor time. Starts a private Xvfb (the frames are really drawn, by
// software OpenGL as on a machine without a graphics card) and needs a sound
// server for the videos' sound (scripts/sound-server.sh). Run on demand:
//
//   video_bench [seconds per phase] [rounds]     (default: 10 3)
//
// Each round has an idle phase (the window shown, no video) and two playing
// phases (the video shown at 430 x 430 and running), one through the native
// video window that X11 uses and one painted by the window itself as under
// Wayland, each measured after a second of warm-up; the phases alternate,
// so that other load on the machine falls on all. Printed: per cent of one
// core used by this process and by the X server in each phase (medians over
// the rounds), the frames that reached the picture per second, and how long
// ShowVideo kept the window's thread.
#include <QApplication>
#include <QTest>
#include <QVideoSink>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_args.h"
#include "app/composition_root.h"
#include "bench_process.h"
#include "common/prompt.h"
#include "play/backends/pulse_output.h"
#include "play/backends/qt_video_graph.h"
#include "play/video_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class StderrPrompt final : public Prompt {
public:
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "video_bench: %s\n", text.c_str()); }
};

struct Phase {
    double ownPercent = 0;
    double xPercent = 0;
    double framesPerSecond = 0;
};

// The rounds, with the application on the display already chosen; the exit status.
int Bench(int argc, char** argv, pid_t xvfb, double seconds, int rounds)
{
    QApplication app(argc, argv);
    // Asked through our own output: Qt's sound engine is not started here either.
    if (PulseOutput().DeviceCount() == 0) {
        std::fprintf(stderr, "video_bench: no sound output (start scripts/sound-server.sh)\n");
        return 1;
    }
    VideoFiles files;
    const std::string video = files.Generate("bench640.avi", "testsrc=s=640x480", "mpeg4", "pcm_s16le", seconds + 3);
    if (video.empty()) {
        std::fprintf(stderr, "video_bench: ffmpeg could not make the video\n");
        return 1;
    }
    // A window with an area of the picture area's size.
    QWidget window;
    window.setGeometry(120, 100, 470, 470);
    QWidget area(&window);
    area.setGeometry(10, 10, 450, 449);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "video_bench: the window did not appear\n");
        return 1;
    }
    StderrPrompt prompt;
    QtVideoGraph nativeGraph(&area, prompt, QtVideoGraph::Drawing::ForPlatform);
    QtVideoGraph paintedGraph(&area, prompt, QtVideoGraph::Drawing::Painted);

    std::printf("video_bench: 640 x 480 MPEG-4 video with PCM sound at 25 frames/s, shown at 430 x 430; "
                "%.0f s per phase, %d rounds\n",
                seconds, rounds);
    struct Side {
        const char* name;
        QtVideoGraph& graph;
        std::vector<double> own, x, fps, openMs;
    };
    Side sides[] = {{"native", nativeGraph, {}, {}, {}, {}}, {"painted", paintedGraph, {}, {}, {}, {}}};
    std::vector<double> idleOwn, idleX;
    const auto measure = [&](Phase& phase, const std::atomic<int>* frames) {
        const double own = OwnCpuSeconds(), x = ProcessCpuSeconds(xvfb);
        const int framesBefore = frames ? frames->load() : 0;
        const auto start = Clock::now();
        QTest::qWait(static_cast<int>(seconds * 1000));
        const double wall = SecondsSince(start);
        phase.ownPercent = 100.0 * (OwnCpuSeconds() - own) / wall;
        phase.xPercent = 100.0 * (ProcessCpuSeconds(xvfb) - x) / wall;
        phase.framesPerSecond = frames ? (frames->load() - framesBefore) / wall : 0.0;
    };
    for (int round = 0; round < rounds; ++round) {
        Phase idle;
        QTest::qWait(1000);
        measure(idle, nullptr);
        idleOwn.push_back(idle.ownPercent);
        idleX.push_back(idle.xPercent);
        std::printf("round %d: idle %.1f %% (X %.1f %%)", round + 1, idle.ownPercent, idle.xPercent);

        // The side that goes first changes every round.
        for (int s = 0; s < 2; ++s) {
            Side& side = sides[(s + round) % 2];
            std::atomic<int> frames{0};
            const auto opening = Clock::now();
            side.graph.ShowVideo(video, 430, 430);
            side.openMs.push_back(1000.0 * SecondsSince(opening));
            if (!side.graph.GraphExists()) {
                std::fprintf(stderr, "video_bench: the video did not open\n");
                return 1;
            }
            // Counted on the render thread, as the frames arrive.
            QObject::connect(side.graph.VideoSink(), &QVideoSink::videoFrameChanged,
                             [&frames] { frames.fetch_add(1, std::memory_order_relaxed); });
            side.graph.Run();
            QTest::qWait(1000);
            Phase playing;
            measure(playing, &frames);
            side.graph.ReleaseGraph();
            side.own.push_back(playing.ownPercent);
            side.x.push_back(playing.xPercent);
            side.fps.push_back(playing.framesPerSecond);
            std::printf(", %s %.1f %% (X %.1f %%) %.1f frames/s, ShowVideo %.0f ms", side.name, playing.ownPercent,
                        playing.xPercent, playing.framesPerSecond, side.openMs.back());
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("median: idle: this process %.1f %% of one core, X server %.1f %%\n", Median(idleOwn), Median(idleX));
    for (Side& side : sides)
        std::printf("median: %s: this process %.1f %% playing (the video costs %.1f %%), X server %.1f %%; "
                    "%.1f frames/s; ShowVideo %.0f ms\n",
                    side.name, Median(side.own), Median(side.own) - Median(idleOwn), Median(side.x),
                    Median(side.fps), Median(side.openMs));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (seconds <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: video_bench [seconds per phase] [rounds]\n");
        return 2;
    }
    pid_t xvfb = -1;
    const int display = StartXvfb(xvfb);
    if (display < 0) {
        std::fprintf(stderr, "video_bench: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    PrepareEnvironment();
    const int status = Bench(argc, argv, xvfb, seconds, rounds);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return status;
}
