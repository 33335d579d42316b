// Encoder benchmark: the whole encode job (format table, reader, driver,
// reports) against a bare loop of the same library calls, on the same
// generated WAV files, and the peak memory of each against the input length.
//
//   encode_bench [--minutes 10] [--short-minutes 1] [--rounds 3] [--dir /tmp]
//
// Every run is a child process: its CPU time (user + system) and peak RSS
// come from wait4(), so runs do not disturb each other's figures. The two
// ways alternate, and which one goes first alternates by round.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "bench_args.h"
#include "bare_encoder.h"
#include "music_input.h"
#include "encode/console.h"
#include "encode/encode_job.h"
#include "encode/input_format.h"
#include "fixtures/encode/audio_fixtures.h"

namespace {

// These match the format WriteMusicWav writes; RunBare passes them to BareEncode to describe the
// input.
constexpr long Rate = 44100;
constexpr int Channels = 2;

// When fork or wait4 fails, every figure stays zero and ok stays false.
struct RunFigures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    long peakRssKb = 0;
    bool ok = false;
};

// Any message from the job ends the child at once with status 3, which InChild counts as a failed
// run.
class AbortingPrompt : public Prompt {
public:
    void ShowMessage(const std::string& text) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", text.c_str());
        std::_Exit(3);
    }
};

// The quality goes in on the job's 0 to 10 scale, unchanged.
int RunPipeline(const std::string& wav, float quality)
{
    AbortingPrompt prompt;
    EncodeJobRequest request;
    request.inputPath = wav;
    request.quality = quality;
    request.title = "bench";
    return RunEncodeJob(request, prompt);
}

// Only the input side of each way: where the two differ apart from libvorbis.
int ReadWithPipeline(const std::string& wav, float)
{
    std::FILE* in = std::fopen(wav.c_str(), "rb");
    EncoderSettings settings;
    // OpenAudioFile picks the format from the file and fills in the settings' reader and its
    // state, which are then read until no samples remain.
    const InputFormat* format = in ? OpenAudioFile(in, &settings) : nullptr;
    if (!format)
        return 1;
    std::vector<float> left(1024), right(1024);
    float* buffers[] = {left.data(), right.data()};
    double sum = 0;
    while (settings.read_samples(settings.readerState, buffers, 1024) > 0)
        sum += static_cast<double>(left[0] + right[1023]);  // keeps the conversion from being optimised away
    format->close(settings.readerState);
    std::fclose(in);
    return std::isnan(sum) ? 1 : 0;
}

int ReadBare(const std::string& wav, float)
{
    std::FILE* in = std::fopen(wav.c_str(), "rb");
    // The 44-byte canonical header WriteMusicWav writes is skipped; the bytes after it are raw
    // samples.
    if (!in || std::fseek(in, 44, SEEK_SET) != 0)
        return 1;
    std::vector<unsigned char> raw(4096);
    std::vector<float> left(1024), right(1024);
    double sum = 0;
    std::size_t frames;
    // Each 4 bytes hold one stereo frame of little-endian 16-bit left then right, so 4096 bytes
    // give at most 1024 frames, which fits the float buffers.
    while ((frames = std::fread(raw.data(), 1, raw.size(), in) / 4) > 0) {
        const unsigned char* p = raw.data();
        for (std::size_t i = 0; i < frames; ++i, p += 4) {
            // Bytes 0x00 0x80 make -32768, which scales to -1.0f.
            left[i] = static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8))) * (1.0f / 32768.0f);
            right[i] = static_cast<float>(static_cast<std::int16_t>(p[2] | (p[3] << 8))) * (1.0f / 32768.0f);
        }
        sum += static_cast<double>(left[0] + right[1023]);
    }
    std::fclose(in);
    return std::isnan(sum) ? 1 : 0;
}

int RunBare(const std::string& wav, float quality)
{
    // The 0 to 10 quality is scaled to 0 to 1 (3 becomes 0.3), and the output goes to its own
    // ".bare.ogg" name.
    return BareEncode(wav, OggPathFor(wav) + ".bare.ogg", Channels, Rate, quality * 0.1f);
}

RunFigures InChild(int (*run)(const std::string&, float), const std::string& wav, float quality)
{
    // The clock starts before fork, so the wall time includes creating the child.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // _Exit turns the return value into the exit status and skips the exit handlers and
    // destructors the child inherited.
    if (pid == 0)
        std::_Exit(run(wav, quality));
    RunFigures figures;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child alone, so runs do not mix.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return figures;
    figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A timeval of 1 s and 750000 µs gives 1.75 s.
    auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
    figures.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // On Linux ru_maxrss is in kilobytes.
    figures.peakRssKb = usage.ru_maxrss;
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

// Needs a non-empty vector.
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv)
{
    const long minutes = ArgOr(argc, argv, "--minutes", 10);
    const long shortMinutes = ArgOr(argc, argv, "--short-minutes", 1);
    const long rounds = ArgOr(argc, argv, "--rounds", 3);
    const std::string dir = MakeWorkDir(DirArg(argc, argv), "parlando-bench");
    if (dir.empty())
        return 1;
    // Progress lines would only measure the terminal.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    // The console is silenced before any fork, so every child inherits the quiet stream.
    SetConsoleStream(quiet);

    const std::string longWav = dir + "/long.wav", shortWav = dir + "/short.wav";
    // Ten minutes make 10 × 60 × 44100 = 26,460,000 frames, or 105,840,000 bytes of samples.
    if (!WriteMusicWav(longWav, minutes * 60 * Rate) || !WriteMusicWav(shortWav, shortMinutes * 60 * Rate)) {
        std::fprintf(stderr, "cannot write the inputs in %s\n", dir.c_str());
        return 1;
    }
    std::printf("Input: %ld min of %ld Hz stereo 16-bit WAV (%.1f MB), %ld rounds, ways alternating.\n"
                "Times are CPU seconds (user + system) of one child process per run; wall in brackets.\n\n",
                minutes, Rate, static_cast<double>(std::filesystem::file_size(longWav)) / 1e6, rounds);
    std::printf("quality  pipeline min / median        bare loop min / median       ratio min  ratio median\n");

    bool allOk = true, withinTarget = true;
    for (float quality : {0.0f, 3.0f, 10.0f}) {
        std::vector<double> pipe, bare, pipeWall, bareWall;
        for (long r = 0; r < rounds; ++r) {
            RunFigures a, b;
            // Even rounds run the pipeline first and odd rounds the bare loop first, so any
            // advantage from running second is spread over both.
            if (r % 2 == 0) {
                a = InChild(RunPipeline, longWav, quality);
                b = InChild(RunBare, longWav, quality);
            } else {
                b = InChild(RunBare, longWav, quality);
                a = InChild(RunPipeline, longWav, quality);
            }
            allOk = allOk && a.ok && b.ok;
            pipe.push_back(a.cpuSeconds);
            bare.push_back(b.cpuSeconds);
            pipeWall.push_back(a.wallSeconds);
            bareWall.push_back(b.wallSeconds);
        }
        // A pipeline minimum of 20.6 s against a bare 20.0 s gives 1.03, which still meets the
        // target because the test uses <=.
        const double ratioMin = Min(pipe) / Min(bare), ratioMedian = Median(pipe) / Median(bare);
        withinTarget = withinTarget && ratioMin <= 1.03;
        std::printf("%5.1f    %7.2f / %7.2f [%6.2f]    %7.2f / %7.2f [%6.2f]    %8.4f  %12.4f\n", quality,
                    Min(pipe), Median(pipe), Median(pipeWall), Min(bare), Median(bare), Median(bareWall),
                    ratioMin, ratioMedian);
        std::fflush(stdout);
    }

    std::vector<double> readPipe, readBare;
    for (long r = 0; r < rounds; ++r) {
        // These runs do not alternate; the quality argument is ignored.
        const RunFigures a = InChild(ReadWithPipeline, longWav, 0), b = InChild(ReadBare, longWav, 0);
        allOk = allOk && a.ok && b.ok;
        readPipe.push_back(a.cpuSeconds);
        readBare.push_back(b.cpuSeconds);
    }
    std::printf("input only  %7.2f / %7.2f             %7.2f / %7.2f          (reading and converting all samples)\n",
                Min(readPipe), Median(readPipe), Min(readBare), Median(readBare));

    std::printf("\nPeak RSS of the child process, quality 3 (KB):\n");
    std::printf("                 %2ld min     %2ld min\n", shortMinutes, minutes);
    const RunFigures pipeShort = InChild(RunPipeline, shortWav, 3.0f), pipeLong = InChild(RunPipeline, longWav, 3.0f);
    const RunFigures bareShort = InChild(RunBare, shortWav, 3.0f), bareLong = InChild(RunBare, longWav, 3.0f);
    allOk = allOk && pipeShort.ok && pipeLong.ok && bareShort.ok && bareLong.ok;
    std::printf("pipeline    %9ld  %9ld\n", pipeShort.peakRssKb, pipeLong.peakRssKb);
    std::printf("bare loop   %9ld  %9ld\n", bareShort.peakRssKb, bareLong.peakRssKb);
    // Close to x1.000 means the pipeline's memory does not grow with the length of the input;
    // 12000 KB against 12300 KB gives x1.025.
    const double growth = static_cast<double>(pipeLong.peakRssKb) / static_cast<double>(pipeShort.peakRssKb);
    std::printf("pipeline growth from %ld to %ld min: x%.3f\n", shortMinutes, minutes, growth);

    std::printf("\nAll runs succeeded: %s. Pipeline within 3%% of the bare loop (min CPU) at 0, 3, 10: %s.\n",
                allOk ? "yes" : "NO", withinTarget ? "yes" : "NO");
    std::error_code ignored;
    // The error_code form keeps a failed cleanup from throwing.
    std::filesystem::remove_all(dir, ignored);
    // Only failed runs change the exit status; the 3% target is just printed.
    return allOk ? 0 : 1;
}
