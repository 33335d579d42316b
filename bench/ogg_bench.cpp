// Ogg player benchmark, run on demand:
//
//   ogg_bench [--minutes 10] [--rounds 5] [--play-seconds 30] [--dir /tmp] [--no-sound]
//
// 1. Decoding cost: the decoding thread's loop (DecodeFile into the output
//    queue, over a device that takes each block at once) against a bare
//    ov_read loop, on the same generated file, alternating, each run a child
//    process whose CPU time (user + system) comes from wait4().
// 2. Processor use of a process playing an Ogg file through the real output
//    device (ogg_play_probe), in per cent of one core.
// 3. Underruns while two busy processes load the machine: a steady tone is
//    played and the speaker's monitor recorded; silences and breaks in the
//    tone are counted, once without and once with the load.
// Parts 2 and 3 need a sound server (scripts/sound-server.sh).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "bench_args.h"
#include "common/prompt.h"
#include "fixtures/play/ogg_fixtures.h"
#include "play/ogg_decode.h"
#include "play/output_queue.h"
#include "play/playback_state.h"
#include "support/speaker_recording.h"
#include "support/tone_analysis.h"

namespace {

// The sample rate of the generated files and of the recorded speaker monitor.
constexpr long Rate = 44100;

struct RunFigures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    bool ok = false;
};

// A device that takes each block at once, as the fastest device would.
class InstantPort final : public OutputPort {
public:
    // Open only stores the done callback; Write later uses it to hand each block back.
    int DeviceCount() override { return 1; }
    int Open(const PcmFormat&, BlockDoneFn done) override
    {
        m_Done = std::move(done);
        return OutputResult::NoError;
    }
    // One value from the middle of each block is added to `sum`, so the decoded data is read, and
    // the block is returned at once.
    int Write(OutputBlock* block) override
    {
        sum += block->data[block->bytes / 2];
        m_Done(block);
        return OutputResult::NoError;
    }
    int Drain() override { return OutputResult::NoError; }
    int Hold(bool) override { return OutputResult::NoError; }
    // Nothing ever waits in this device.
    std::uint64_t BytesAhead() override { return 0; }
    int Reset() override { return OutputResult::NoError; }
    int Close() override { return OutputResult::NoError; }
    unsigned sum = 0;

private:
    BlockDoneFn m_Done;
};

class AbortingPrompt final : public Prompt {
public:
    void ShowMessage(const std::string& text) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", text.c_str());
        std::_Exit(3);
    }
};

// DecodeFile feeds the queue, which passes blocks to the InstantPort; the run counts as a success
// only if playback time advanced and the data changed `sum`.
int DecodeWithPlayer(const std::string& path)
{
    PlaybackState state;
    InstantPort port;
    AbortingPrompt prompt;
    OutputQueue queue(port, prompt);
    std::FILE* quiet = std::fopen("/dev/null", "w");
    DecodeContext context{state, queue, quiet, [] { return true; }};
    DecodeFile(path, context);
    return state.OggElapsedSeconds.load() > 0 && port.sum != 1 ? 0 : 1;
}

int DecodeBare(const std::string& path)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    OggVorbis_File file;
    if (in == nullptr || ov_open(in, &file, nullptr, 0) < 0)
        return 1;
    char buffer[8192];
    int section = 0;
    unsigned sum = 0;
    long got;
    long total = 0;
    // The ov_read arguments ask for little-endian, 16-bit, signed samples; a negative return is a
    // gap in the stream and is skipped, and 0 ends the loop.
    while ((got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) != 0) {
        if (got > 0) {
            sum += static_cast<unsigned char>(buffer[got / 2]);
            total += got;
        }
    }
    // ov_clear also closes the FILE handed to ov_open.
    ov_clear(&file);
    return total > 0 && sum != 1 ? 0 : 1;
}

RunFigures InChild(int (*run)(const std::string&), const std::string& path)
{
    // The clock starts before fork, so the wall time includes creating the child.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        std::_Exit(run(path));
    RunFigures figures;
    int status = 0;
    rusage usage{};
    // wait4 reports the CPU time of this child alone; when it or fork fails, the figures stay zero
    // and ok stays false.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return figures;
    figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
    figures.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

// Music-like sound at about quality 3: two gliding tones and a little noise.
oggfix::OggSpec MusicLike(long frames)
{
    oggfix::OggSpec spec;
    spec.frames = frames;
    // The spec's quality is on a 0 to 1 scale, so 0.3 matches 3 on the encoder's scale.
    spec.quality = 0.3f;
    spec.signal = [noise = 12345u](int channel, long frame) mutable {
        const double t = static_cast<double>(frame) / Rate;
        // The noise advances only on channel 0, so channel 1 of the same frame reuses it with the
        // opposite sign when channel 0 is asked first.
        if (channel == 0)
            noise = noise * 1103515245u + 12345u;
        const double n = (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0) * 0.02;
        // The phase is taken from t directly: its rate of change is 300 + 200·sin(0.5t), so this
        // tone glides between 100 and 500 Hz.
        const double a = std::sin(2 * std::numbers::pi * (300 * t - 400 * std::cos(t * 0.5)));
        const double b = std::sin(2 * std::numbers::pi * (2500 * t - 1500 / 0.13 * std::cos(t * 0.13) / (2 * std::numbers::pi)));
        // Channel 0 peaks at about 0.35 + 0.2 + 0.02 = 0.57, well inside ±1.
        return static_cast<float>((channel == 0 ? 0.35 * a + 0.2 * b : 0.3 * a + 0.25 * b) + (channel == 0 ? n : -n));
    };
    return spec;
}

// Runs ogg_play_probe on `path` for `seconds`; its CPU and wall seconds.
bool Probe(const std::string& path, double seconds, double& cpu, double& wall)
{
    // Its diagnostic lines (a newline at the end of each file) stay out of the figures.
    const std::string command = std::string(OGG_PLAY_PROBE_PATH) + " '" + path + "' " + std::to_string(seconds) + " 2>/dev/null";
    // The path is put in single quotes, so spaces in it survive the shell.
    std::FILE* out = popen(command.c_str(), "r");
    if (out == nullptr)
        return false;
    char line[512];
    bool ok = false;
    while (std::fgets(line, sizeof line, out) != nullptr) {
        // Only a "cpu: … wall: …" line fills the figures; when there are several, the last wins,
        // and other lines are echoed.
        if (std::sscanf(line, "cpu: %lf wall: %lf", &cpu, &wall) == 2)
            ok = true;
        else
            std::printf("  probe: %s", line);
    }
    // Success needs both a zero exit status and a figures line.
    return pclose(out) == 0 && ok;
}

pid_t BusyProcess()
{
    const pid_t pid = fork();
    if (pid == 0) {
        // volatile keeps the loop from being optimised away; the child never returns, so the
        // caller must kill it.
        volatile unsigned long spin = 0;
        for (;;)
            spin = spin + 1;
    }
    return pid;
}

struct Underruns {
    bool ok = false;
    double heardSeconds = 0;
    std::size_t silences = 0;  // breaks of 10 ms or more
    std::size_t breaks = 0;    // places where the tone's waveform jumps
};

Underruns PlayToneAndCount(const std::string& tone, const std::string& raw, double seconds, int busy)
{
    Underruns result;
    SpeakerRecording recording(raw);
    // Recording starts before the load and the playback, so the tone's start is captured.
    if (!recording.Start())
        return result;
    std::vector<pid_t> load;
    for (int i = 0; i < busy; ++i)
        load.push_back(BusyProcess());
    double cpu = 0, wall = 0;
    const bool played = Probe(tone, seconds, cpu, wall);
    // The busy children are killed and reaped before recording stops, so none is left spinning.
    for (pid_t pid : load) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The recording runs 300 ms longer after playback ends, before it stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recording.Stop();
    const std::vector<double> heard = recording.FirstChannel();
    const auto spans = SoundSpans(heard, Rate, 0.05, 0);
    if (!played || spans.empty())
        return result;
    result.ok = true;
    const std::size_t start = spans.front().start, end = spans.back().end;
    result.heardSeconds = static_cast<double>(end - start) / Rate;
    // The gaps between spans of sound are the silences: three spans make two silences.
    result.silences = spans.size() - 1;
    // Rate / 50 = 882 frames (20 ms) are cut from each end, so the tone's start and stop do not
    // count as breaks.
    const std::vector<double> tone440(heard.begin() + static_cast<long>(start + Rate / 50),
                                      heard.begin() + static_cast<long>(end - Rate / 50));
    result.breaks = ToneBreaks(tone440, Rate, 440.0, 0.1).size();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    // Ten minutes make 26,460,000 frames for MusicLike.
    const long minutes = ArgOr(argc, argv, "--minutes", 10);
    const long rounds = ArgOr(argc, argv, "--rounds", 5);
    const long playSeconds = ArgOr(argc, argv, "--play-seconds", 30);
    const std::string dir = MakeWorkDir(DirArg(argc, argv), "parlando-ogg-bench");
    if (dir.empty())
        return 1;
    const std::string music = dir + "/music.ogg";
    if (!oggfix::WriteFile(music, oggfix::EncodeOgg(MusicLike(minutes * 60 * Rate)))) {
        std::fprintf(stderr, "cannot write %s\n", music.c_str());
        return 1;
    }

    std::printf("1. Decoding cost: %ld min of %ld Hz stereo Ogg Vorbis (%.1f MB), %ld rounds, alternating.\n"
                "   CPU seconds (user + system) of one child process per run; wall in brackets.\n",
                minutes, Rate, static_cast<double>(std::filesystem::file_size(music)) / 1e6, rounds);
    std::vector<double> player, bare, playerWall, bareWall;
    bool allOk = true;
    for (long r = 0; r < rounds; ++r) {
        RunFigures a, b;
        // Even rounds run the player loop first and odd rounds the bare loop first, so any
        // advantage from running second is spread over both.
        if (r % 2 == 0) {
            a = InChild(DecodeWithPlayer, music);
            b = InChild(DecodeBare, music);
        } else {
            b = InChild(DecodeBare, music);
            a = InChild(DecodeWithPlayer, music);
        }
        allOk = allOk && a.ok && b.ok;
        player.push_back(a.cpuSeconds);
        bare.push_back(b.cpuSeconds);
        playerWall.push_back(a.wallSeconds);
        bareWall.push_back(b.wallSeconds);
        std::printf("   round %ld: player loop %.3f s, bare ov_read loop %.3f s\n", r + 1, a.cpuSeconds, b.cpuSeconds);
        std::fflush(stdout);
    }
    // The 1.05 target is only printed; it does not change the exit status.
    const double ratio = Median(player) / Median(bare);
    std::printf("   median: player loop %.3f s [%.3f], bare loop %.3f s [%.3f], ratio %.4f (target <= 1.05: %s)\n\n",
                Median(player), Median(playerWall), Median(bare), Median(bareWall), ratio, ratio <= 1.05 ? "yes" : "NO");

    // --no-sound skips parts 2 and 3, which need a sound server.
    if (!HasFlag(argc, argv, "--no-sound")) {
        double cpu = 0, wall = 0;
        // 0.6 CPU seconds in 30 s is 2% of one core; a failed probe here leaves the exit status
        // unchanged.
        if (Probe(music, static_cast<double>(playSeconds), cpu, wall))
            std::printf("2. Playing through the real output device: %.3f CPU s in %.1f s = %.2f %% of one core\n\n",
                        cpu, wall, 100.0 * cpu / wall);
        else
            std::printf("2. Playing through the real output device: the probe failed (no sound server?)\n\n");

        oggfix::OggSpec steady;
        // The tone lasts ten seconds longer than the play time, 40 s for the default 30.
        steady.frames = (playSeconds + 10) * Rate;
        const std::string tone = dir + "/tone.ogg";
        oggfix::WriteFile(tone, oggfix::EncodeOgg(steady));
        std::printf("3. Underruns: a 440 Hz tone played for %ld s, the speaker's monitor recorded.\n", playSeconds);
        // The tone is played once with no busy processes and once with two.
        for (int busy : {0, 2}) {
            const Underruns u = PlayToneAndCount(tone, dir + "/speaker.raw", static_cast<double>(playSeconds), busy);
            if (!u.ok) {
                std::printf("   %d busy processes: nothing recorded (no sound server or parec?)\n", busy);
                // A run where nothing was recorded makes the program exit with 1.
                allOk = false;
                continue;
            }
            std::printf("   %d busy processes: %.2f s heard, %zu silences of 10 ms or more, %zu breaks in the tone\n",
                        busy, u.heardSeconds, u.silences, u.breaks);
        }
    }
    std::error_code ignored;
    // The error_code form keeps a failed cleanup from throwing.
    std::filesystem::remove_all(dir, ignored);
    return allOk ? 0 : 1;
}
