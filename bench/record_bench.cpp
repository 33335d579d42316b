// Records from the sound server's default input for a while and reports how
// many frames arrived against the wall time, the breaks in the test tone,
// and what the recording cost in processor time. Run on demand, against the
// test sound server (scripts/sound-server.sh) or a real microphone:
//
//   record_bench [seconds] [channels bits rate]     (default: 60, 2 16 44100)
//   record_bench --meter [seconds] [rounds]         (default: 60, 3)
//   record_bench --parecord [seconds] [rounds]      (default: 30, 5)
//
// The first form records without the level meter. --meter weighs the meter:
// it alternates recordings without it (no level measuring, no meter) and
// with it (the levels of every block, and the window's meter widget, woken
// by the blocks that change its picture, drawn offscreen without a display), each in a process of its
// own with a QApplication, and prints the processor time of each, the
// medians, their ratio and the machine's load.
// --parecord sets the recorder against `parecord` writing the same 44.1 kHz
// stereo 16-bit WAV from the same default input: each round records once
// with parecord, once with the recorder as the window uses it (levels and the
// meter shown) and once with the bare recorder (nobody watches the levels, as
// while the window is minimized or hidden: the data is read at most every
// 200 ms), and once more with parecord asking
// for the recorder's blocks of 100 ms, each in a process of its own, in an
// order turned by one each round; the processor time of each process is the
// sum of its threads' time on a processor (/proc/<pid>/task/*/schedstat, in
// nanoseconds, where /proc/<pid>/stat counts 10 ms ticks) over the same wall
// time, 3 s after its start. Each thread's share is printed beside it, with
// the times a second it was put on a processor (its wake-ups). A fifth side,
// the bare recorder whose files are never synced, weighs the sync of the data
// every two seconds that keeps a recording safe (parecord does none).
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "bench_args.h"
#include "bench_process.h"
#include "app/level_meter.h"
#include "record/backends/pulse_capture_port.h"
#include "record/posix_file_ops.h"
#include "record/temp_folder.h"
#include "support/tone_analysis.h"
#include "support/wav_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Result {
    bool ok = false;
    double wall = 0;
    double startWait = 0;
    double cpu = 0;
    std::size_t frames = 0;
    std::size_t breaks = 0;
    double toneHz = 0;
};

// The recorder's files without the sync of the data every two seconds
// (which parecord never does), to weigh that sync: for the benchmark only.
class UnsyncedFileOps final : public FileOps {
public:
    int CreateNew(const std::string& path) override { return m_File.CreateNew(path); }
    int Append(const void* data, std::size_t size, std::size_t& written) override
    {
        return m_File.Append(data, size, written);
    }
    int WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        return m_File.WriteAt(offset, data, size);
    }
    int Truncate(std::uint64_t size) override { return m_File.Truncate(size); }
    int Sync() override { return 0; }
    int Close() override { return m_File.Close(); }
    int Rename(const std::string& from, const std::string& to) override { return m_File.Rename(from, to); }
    int Remove(const std::string& path) override { return m_File.Remove(path); }
    int SyncFolder(const std::string& path) override { return m_File.SyncFolder(path); }

private:
    PosixFileOps m_File;
};

// One recording of `seconds`; with `meter`, the levels are measured and a
// level meter widget shows them as in the window; without `sync`, the data
// is never synced.
Result Record(QCoreApplication& app, double seconds, const WaveFormat& format, bool meter, bool sync = true)
{
    Result r;
    TempFolder folder("record_bench");
    const std::string path = folder.File("bench.wav");
    PulseCaptureOptions options;
    options.measureLevels = meter;
    if (!sync)
        options.makeFileOps = [] { return std::make_unique<UnsyncedFileOps>(); };
    PulseCapturePort port(options);
    CaptureDeviceId id = 0;
    if (port.Open(path, id) != CaptureError::None) {
        std::fprintf(stderr, "record_bench: no input device (start scripts/sound-server.sh?)\n");
        return r;
    }
    port.SetFormat(id, format);
    // Only with the meter: a widget needs a QApplication.
    std::unique_ptr<LevelMeter> levelMeter;
    if (meter) {
        levelMeter = std::make_unique<LevelMeter>();
        levelMeter->resize(176, 5);
    }

    const double cpuBefore = CpuSeconds();
    const auto startCall = Clock::now();
    port.Record(id);
    const auto started = Clock::now();
    if (levelMeter)
        levelMeter->Start(port, id);
    Clock::time_point stopped;
    // The window's thread stays in its event loop, as in the program.
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&] {
        stopped = Clock::now();
        port.Save(id, path);
        if (levelMeter)
            levelMeter->Stop();
        app.quit();
    });
    app.exec();
    r.cpu = CpuSeconds() - cpuBefore;
    port.Close(id);

    WavFile wav;
    std::string why;
    if (!ReadWavFile(path, wav, why)) {
        std::fprintf(stderr, "record_bench: %s\n", why.c_str());
        return r;
    }
    r.wall = std::chrono::duration<double>(stopped - started).count();
    r.startWait = std::chrono::duration<double>(started - startCall).count();
    r.frames = wav.dataBytes / static_cast<std::uint32_t>(format.blockAlign);
    const std::vector<double> x = FirstChannel(wav);
    r.breaks = ToneBreaks(x, format.samplesPerSec, 440.0, 0.1).size();
    r.toneHz = ToneFrequency(x, format.samplesPerSec);
    r.ok = true;
    return r;
}

// Runs this program as a child for one recording; its last line is the result.
bool RunChild(const char* self, bool meter, double seconds, double& percent, std::size_t& breaks)
{
    const std::string command = std::string("'") + self + "' --child " + (meter ? "on " : "off ")
        + std::to_string(seconds);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        found = std::sscanf(line, "result %lf %zu", &percent, &breaks) == 2 || found;
    return ::pclose(pipe) == 0 && found;
}

int CompareMeter(const char* self, double seconds, int rounds)
{
    // Widgets without a display: the meter still paints, offscreen.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::printf("recording %.0f s of 2 ch, 16 bit, 44100 Hz, %d rounds, alternating\n", seconds, rounds);
    std::printf("load average before: %s\n", LoadAverage().c_str());
    std::vector<double> without, with;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which side goes first, so that a drift in the load hits both.
        for (int side = 0; side < 2; ++side) {
            const bool meter = (round + side) % 2 == 1;
            double percent = 0;
            std::size_t breaks = 0;
            if (!RunChild(self, meter, seconds, percent, breaks)) {
                std::fprintf(stderr, "record_bench: a recording failed\n");
                return 1;
            }
            (meter ? with : without).push_back(percent);
            std::printf("round %d  %-13s %.3f %% of one core, %zu breaks, load %s\n", round + 1,
                        meter ? "with meter" : "without meter", percent, breaks, LoadAverage().c_str());
            std::fflush(stdout);
        }
    }
    const double a = Median(without);
    const double b = Median(with);
    std::printf("median without meter  %.3f %% of one core\n", a);
    std::printf("median with meter     %.3f %% of one core\n", b);
    std::printf("ratio with/without    %.3f (difference %+.3f points)\n", a > 0 ? b / a : 0.0, b - a);
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return 0;
}

// What one side recorded: its WAV's length and the breaks in the test tone.
bool CheckRecording(const std::string& path, double& seconds, std::size_t& breaks)
{
    WavFile wav;
    std::string why;
    if (!ReadWavFile(path, wav, why) || wav.format.blockAlign <= 0) {
        std::fprintf(stderr, "record_bench: %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    seconds = static_cast<double>(wav.dataBytes / static_cast<std::uint32_t>(wav.format.blockAlign)) /
              wav.format.samplesPerSec;
    breaks = ToneBreaks(FirstChannel(wav), wav.format.samplesPerSec, 440.0, 0.1).size();
    return true;
}

int CompareParecord(const char* self, double seconds, int rounds)
{
    if (std::system("command -v parecord >/dev/null") != 0) {
        std::printf("parecord is missing: nothing to compare with (Debian's package pulseaudio-utils has it)\n");
        return 1;
    }
    // Widgets without a display: the meter still paints, offscreen.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TempFolder folder("record_bench");
    constexpr double WarmUp = 3.0;
    // The recorder's child records on for a second after the measured time.
    const std::string childSeconds = std::to_string(WarmUp + seconds + 1.0);
    struct Side {
        const char* name;
        std::vector<std::string> argv;
        std::string wav; // empty: the child checks its own recording
        std::vector<double> percent;
        // Per thread name: per cent of one core and runs a second, each round.
        std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> threads;
    };
    const std::string parecordWav = folder.File("parecord.wav");
    const std::vector<std::string> parecord = {"parecord", "--file-format=wav", "--format=s16le", "--rate=44100",
                                               "--channels=2", parecordWav};
    std::vector<std::string> parecordBlocks = parecord;
    parecordBlocks.insert(parecordBlocks.begin() + 1, "--latency-msec=100");
    std::vector<Side> sides = {
        {"parecord", parecord, parecordWav, {}, {}},
        // Blocks of 100 ms, as the recorder asks for; each block wakes it.
        {"parecord 100 ms", parecordBlocks, parecordWav, {}, {}},
        {"parlando (meter)", {self, "--child", "on", childSeconds}, {}, {}, {}},
        {"parlando (bare)", {self, "--child", "off", childSeconds}, {}, {}, {}},
        // The bare recorder without its sync of the data every two seconds.
        {"parlando (no sync)", {self, "--child", "nosync", childSeconds}, {}, {}, {}},
    };
    std::printf("recording %.0f s of 2 ch, 16 bit, 44100 Hz per side, %d rounds, in turn; load average %s\n", seconds,
                rounds, LoadAverage().c_str());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Side& side = sides[(i + static_cast<std::size_t>(round)) % sides.size()];
            const std::string log = folder.File("side.log");
            std::filesystem::remove(log);
            const pid_t pid = StartProcess(side.argv, log);
            std::this_thread::sleep_for(std::chrono::duration<double>(WarmUp));
            const ThreadTimes before = ReadThreadTimes(pid);
            const auto start = Clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            const ThreadTimes after = ReadThreadTimes(pid);
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            const auto threads = ThreadsBetween(before, after);
            double used = 0;
            for (const auto& [name, t] : threads)
                used += static_cast<double>(t.ns) / 1e9;
            const double percent = 100.0 * used / wall;
            double recorded = 0;
            std::size_t breaks = 0;
            bool ok = false;
            if (!side.wav.empty()) {
                // parecord keeps recording until it is told to stop.
                const int status = EndProcess(pid, SIGINT);
                ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && CheckRecording(side.wav, recorded, breaks);
            } else {
                int status = 0;
                waitpid(pid, &status, 0);
                std::ifstream out(log);
                std::string line;
                while (std::getline(out, line)) {
                    double ownPercent = 0;
                    ok = std::sscanf(line.c_str(), "result %lf %zu %lf", &ownPercent, &breaks, &recorded) == 3 || ok;
                }
                ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            if (!ok || percent <= 0) {
                std::fprintf(stderr, "record_bench: %s did not record\n", side.name);
                return 1;
            }
            side.percent.push_back(percent);
            std::printf("round %d  %-18s %.3f %% of one core; %.2f s recorded, %zu breaks in the tone; load %s\n",
                        round + 1, side.name, percent, recorded, breaks, LoadAverage().c_str());
            for (const auto& [name, t] : threads) {
                const double threadPercent = 100.0 * static_cast<double>(t.ns) / 1e9 / wall;
                const double runs = static_cast<double>(t.runs) / wall;
                side.threads[name].first.push_back(threadPercent);
                side.threads[name].second.push_back(runs);
                std::printf("           thread %-16s %.3f %%, %.1f runs/s\n", name.c_str(), threadPercent, runs);
            }
            std::fflush(stdout);
        }
    }
    const double base = Median(sides[0].percent);
    for (const Side& side : sides) {
        std::printf("median %-18s %.3f %% of one core, ratio to parecord %.3f\n", side.name, Median(side.percent),
                    base > 0 ? Median(side.percent) / base : 0.0);
        // A thread missing from a round (idle, or not there) counts as 0 in it.
        for (const auto& [name, values] : side.threads) {
            std::vector<double> percent = values.first;
            std::vector<double> runs = values.second;
            percent.resize(side.percent.size(), 0.0);
            runs.resize(side.percent.size(), 0.0);
            std::printf("       thread %-16s %.3f %%, %.1f runs/s\n", name.c_str(), Median(percent), Median(runs));
        }
    }
    for (const std::size_t i : {std::size_t{3}, std::size_t{2}}) {
        const double ratio = base > 0 ? Median(sides[i].percent) / base : 0.0;
        std::printf("%s / parecord: %.3f (target <= 1: %s)\n", sides[i].name, ratio, ratio <= 1.0 ? "yes" : "NO");
    }
    std::printf("load average %s\n", LoadAverage().c_str());
    const double sameBlocks = Median(sides[1].percent);
    std::printf("with blocks of 100 ms on both sides: parlando (bare) / parecord 100 ms: %.3f\n",
                sameBlocks > 0 ? Median(sides[3].percent) / sameBlocks : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--meter") == 0) {
        const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
        const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
        return CompareMeter(argv[0], seconds, rounds);
    }
    if (argc > 1 && std::strcmp(argv[1], "--parecord") == 0) {
        const double seconds = argc > 2 ? std::atof(argv[2]) : 30.0;
        const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
        return CompareParecord(argv[0], seconds, rounds);
    }
    if (argc > 3 && std::strcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        const bool meter = std::strcmp(argv[2], "on") == 0;
        const bool sync = std::strcmp(argv[2], "nosync") != 0;
        const Result r = Record(app, std::atof(argv[3]), MakeWaveFormat({2, 16, 44100}), meter, sync);
        if (!r.ok)
            return 1;
        std::printf("result %.4f %zu %.3f\n", 100.0 * r.cpu / r.wall, r.breaks,
                    static_cast<double>(r.frames) / 44100.0);
        return 0;
    }

    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    RecordFormatValues values;
    if (argc > 4)
        values = RecordFormatValues{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    const WaveFormat format = MakeWaveFormat(values);
    const Result r = Record(app, seconds, format, false);
    if (!r.ok)
        return 1;
    const double recorded = static_cast<double>(r.frames) / format.samplesPerSec;
    std::printf("format            %d ch, %d bit, %d Hz\n", format.channels, format.bitsPerSample,
                format.samplesPerSec);
    std::printf("recording time    %.3f s (Record took %.0f ms to see sound)\n", r.wall, r.startWait * 1000);
    std::printf("frames recorded   %zu = %.3f s (%+.1f ms, ratio %.5f)\n", r.frames, recorded,
                (recorded - r.wall) * 1000, recorded / r.wall);
    std::printf("tone              %.2f Hz, %zu breaks (0 expected with the test tone)\n", r.toneHz, r.breaks);
    std::printf("processor time    %.3f s = %.2f %% of one core\n", r.cpu, 100.0 * r.cpu / r.wall);
    return 0;
}
