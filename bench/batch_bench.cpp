// Batch benchmark: a folder of WAV files converted by parlando-convert with
// one job per core, against the same files converted one after another by
// sox at the same quality, and the peak memory of the converter per job.
//
//   batch_bench [--files 8] [--minutes 2] [--rounds 3] [--jobs <online processors>] [--quality 3] [--dir /tmp]
//   batch_bench --ffmpeg [the same options; --jobs 2 by default]
//
// With --ffmpeg the files are FLAC and MP3 (every other one), made from the
// same music by ffmpeg, and the other side is `ffmpeg -c:a libvorbis` at the
// same quality, run `jobs` files at a time as parlando-convert runs them.
//
// Each side is timed on the wall clock; the two alternate, and which one goes
// first alternates by round. A third run per round, sox on `jobs` files at a
// time, shows how much parallel room the machine has at that moment. Peak RSS
// comes from wait4() of each process.
//
// --ffmpeg then weighs the memory of one job at a time, FLAC, MP3 and WAV,
// parlando-convert against ffmpeg, alternating: the peak RSS from wait4(), and
// Rss, Pss and private pages from /proc/PID/smaps_rollup sampled every 10 ms
// (the sample of the largest Rss). The floor beside them is a process that
// only loads FFmpeg's libraries as the converter does (batch_bench --floor).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_args.h"
#include "encode/ffmpeg_library.h"
#include "music_input.h"

extern char** environ;

namespace {

// The converter measured: this build's, or with --converter PATH another
// build's, to weigh two versions in turn under the same load.
std::string gConverter = PARLANDO_CONVERT_PATH;


struct Figures {
    double wallSeconds = 0;
    long peakRssKb = 0;
    bool ok = true;
};

// Starts `args` with standard output and error to /dev/null; its pid, or -1.
pid_t Spawn(std::vector<std::string>& args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return spawned ? pid : -1;
}

// Runs `args` with standard output and error to /dev/null; adds its peak RSS.
bool Run(std::vector<std::string> args, long* peakRssKb)
{
    const pid_t pid = Spawn(args);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return false;
    *peakRssKb = std::max(*peakRssKb, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One process's memory in KB: its peak RSS (wait4), and the Rss, Pss and
// private (clean + dirty) pages of the sample with the largest Rss.
struct Memory {
    double peakRss = 0, rss = 0, pss = 0, priv = 0;
};

// The process's smaps_rollup now; false once it has gone.
bool ReadRollup(pid_t pid, Memory* now)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    bool read = false;
    while (std::getline(in, line)) {
        char key[64];
        double kb = 0;
        if (std::sscanf(line.c_str(), "%63s %lf kB", key, &kb) != 2)
            continue;  // the first line names the range
        read = true;
        if (std::strcmp(key, "Rss:") == 0)
            now->rss = kb;
        else if (std::strcmp(key, "Pss:") == 0)
            now->pss = kb;
        else if (std::strcmp(key, "Private_Clean:") == 0 || std::strcmp(key, "Private_Dirty:") == 0)
            now->priv += kb;
    }
    return read;
}

// Runs `args`, sampling its memory every 10 ms until it ends.
bool Watch(std::vector<std::string> args, Memory* memory)
{
    const pid_t pid = Spawn(args);
    if (pid < 0)
        return false;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done != 0) {
            memory->peakRss = static_cast<double>(usage.ru_maxrss);
            return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        Memory now;
        if (ReadRollup(pid, &now) && now.rss > memory->rss) {
            memory->rss = now.rss;
            memory->pss = now.pss;
            memory->priv = now.priv;
        }
        const timespec tick{0, 10'000'000};
        nanosleep(&tick, nullptr);
    }
}

// batch_bench --floor: FFmpeg's libraries loaded as the converter loads
// them, and nothing else; it stays 300 ms for the samples.
int Floor()
{
    std::string library, reason;
    if (LoadFfmpeg(&library, &reason) == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), reason.c_str());
        return 1;
    }
    const timespec stay{0, 300'000'000};
    nanosleep(&stay, nullptr);
    return 0;
}

Figures Parlando(const std::vector<std::string>& files, const std::string& out, int jobs, const std::string& quality)
{
    std::vector<std::string> args{gConverter, "-q", quality, "-j", std::to_string(jobs), "-o", out};
    args.insert(args.end(), files.begin(), files.end());
    Figures f;
    const auto start = std::chrono::steady_clock::now();
    f.ok = Run(args, &f.peakRssKb);
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return f;
}

Figures SoxOneAfterAnother(const std::vector<std::string>& files, const std::string& out, const std::string& quality)
{
    Figures f;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& file : files) {
        const std::string ogg = out + "/" + std::filesystem::path(file).stem().string() + ".ogg";
        f.ok = Run({"sox", file, "-C", quality, ogg}, &f.peakRssKb) && f.ok;
    }
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return f;
}

// `commands` run `jobs` at a time; the peak RSS is that of the largest process.
Figures SideBySide(std::vector<std::vector<std::string>> commands, int jobs)
{
    Figures f;
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> running;
    auto reap = [&] {
        int status = 0;
        rusage usage{};
        const pid_t pid = wait4(-1, &status, 0, &usage);
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        f.ok = f.ok && pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        f.peakRssKb = std::max(f.peakRssKb, usage.ru_maxrss);
    };
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (std::vector<std::string>& args : commands) {
        if (static_cast<int>(running.size()) >= jobs)
            reap();
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
            f.ok = false;
            continue;
        }
        running.push_back(pid);
    }
    while (!running.empty())
        reap();
    posix_spawn_file_actions_destroy(&quiet);
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return f;
}

// Runs both sides once; which one goes first alternates by round.
template <class Ours, class Theirs>
void Alternate(int round, Figures& ours, Figures& theirs, Ours runOurs, Theirs runTheirs)
{
    if (round % 2 == 0) {
        ours = runOurs();
        theirs = runTheirs();
    } else {
        theirs = runTheirs();
        ours = runOurs();
    }
}

std::string OggIn(const std::string& out, const std::string& file)
{
    return out + "/" + std::filesystem::path(file).stem().string() + ".ogg";
}

// The machine's own parallel headroom at the moment: the same sox runs,
// `jobs` at a time. On a shared machine other load can take the cores.
Figures SoxSideBySide(const std::vector<std::string>& files, const std::string& out, const std::string& quality, int jobs)
{
    std::vector<std::vector<std::string>> commands;
    for (const std::string& file : files)
        commands.push_back({"sox", file, "-C", quality, OggIn(out, file)});
    return SideBySide(commands, jobs);
}

Figures FfmpegSideBySide(const std::vector<std::string>& files, const std::string& out, const std::string& quality,
                         int jobs)
{
    std::vector<std::vector<std::string>> commands;
    for (const std::string& file : files)
        commands.push_back(
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file, "-vn", "-c:a", "libvorbis", "-q:a", quality, OggIn(out, file)});
    return SideBySide(commands, jobs);
}

// FLAC and MP3 files (every other one) of the music, made by ffmpeg.
bool WriteFlacAndMp3(const std::string& dir, int count, double minutes, std::vector<std::string>* files)
{
    const std::string wav = dir + "/music.wav";
    if (!WriteMusicWav(wav, static_cast<long>(minutes * 60 * 44100)))
        return false;
    for (int i = 0; i < count; ++i) {
        const bool flac = i % 2 == 0;
        files->push_back(dir + "/take" + std::to_string(i) + (flac ? ".flac" : ".mp3"));
        long ignored = 0;
        std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav};
        if (!flac)
            args.insert(args.end(), {"-c:a", "libmp3lame", "-q:a", "2"});
        args.push_back(files->back());
        if (!Run(args, &ignored))
            return false;
    }
    return true;
}

Memory MedianMemory(const std::vector<Memory>& rounds)
{
    auto median = [&](double Memory::*field) {
        std::vector<double> values;
        for (const Memory& m : rounds)
            values.push_back(m.*field);
        return Median(values);
    };
    return {median(&Memory::peakRss), median(&Memory::rss), median(&Memory::pss), median(&Memory::priv)};
}

void PrintMemory(const char* kind, const char* side, const Memory& m)
{
    std::printf("%-5s %-22s %9.0f %9.0f %9.0f %9.0f   %5.2f MiB\n", kind, side, m.peakRss, m.rss, m.pss, m.priv,
                m.peakRss / 1024.0);
}

// One job at a time of each kind of file, parlando-convert against ffmpeg,
// alternating, and the floor that loading FFmpeg's libraries sets.
bool WeighOneJob(const std::string& dir, const std::vector<std::string>& inputs, const std::string& quality,
                 int rounds)
{
    const char* kinds[] = {"FLAC", "MP3", "WAV"};
    std::vector<std::vector<Memory>> ours(inputs.size()), theirs(inputs.size());
    std::vector<Memory> floor;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            Memory a, b;
            auto runOurs = [&] {
                ok = Watch({gConverter, "-Q", "-q", quality, "-o", dir + "/parlando", inputs[k]}, &a) && ok;
            };
            auto runTheirs = [&] {
                ok = Watch({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", inputs[k], "-vn", "-c:a", "libvorbis",
                            "-q:a", quality, OggIn(dir + "/ffmpeg", inputs[k])},
                           &b) &&
                     ok;
            };
            if (r % 2 == 0) {
                runOurs();
                runTheirs();
            } else {
                runTheirs();
                runOurs();
            }
            ours[k].push_back(a);
            theirs[k].push_back(b);
        }
        Memory f;
        ok = Watch({"/proc/self/exe", "--floor"}, &f) && ok;
        floor.push_back(f);
    }
    std::printf("\nOne job at a time, medians of %d rounds (KB; Rss, Pss and private at the sample of the largest Rss):\n"
                "kind  side                    peak RSS       Rss       Pss   private   peak RSS\n",
                rounds);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        PrintMemory(kinds[k], "parlando-convert", MedianMemory(ours[k]));
        PrintMemory(kinds[k], "ffmpeg -c:a libvorbis", MedianMemory(theirs[k]));
    }
    PrintMemory("floor", "FFmpeg's libs loaded", MedianMemory(floor));
    return ok;
}

// parlando-convert against ffmpeg's own libvorbis encoding, `jobs` files at
// a time each, on FLAC and MP3 inputs.
int FfmpegMode(const std::string& dir, int fileCount, double minutes, int rounds, int jobs, const std::string& quality)
{
    std::vector<std::string> files;
    if (fileCount < 2) {
        std::fprintf(stderr, "--ffmpeg needs at least 2 files (a FLAC and an MP3)\n");
        return 2;
    }
    if (!WriteFlacAndMp3(dir, fileCount, minutes, &files)) {
        std::fprintf(stderr, "cannot make the FLAC and MP3 inputs with ffmpeg in %s\n", dir.c_str());
        return 1;
    }
    std::filesystem::create_directory(dir + "/parlando");
    std::filesystem::create_directory(dir + "/ffmpeg");
    std::printf("Input: %d files of %.1f min, 44.1 kHz stereo, FLAC and MP3 (every other one); quality %s.\n"
                "parlando-convert -j %d against ffmpeg -c:a libvorbis, %d at a time; %d rounds, sides alternating.\n\n",
                fileCount, minutes, quality.c_str(), jobs, jobs, rounds);
    std::printf("round   parlando-convert -j %d (s)   ffmpeg %d at a time (s)   ratio\n", jobs, jobs);
    std::vector<double> ours, theirs;
    long oursRss = 0, theirsRss = 0;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        Figures a, b;
        Alternate(r, a, b, [&] { return Parlando(files, dir + "/parlando", jobs, quality); },
                  [&] { return FfmpegSideBySide(files, dir + "/ffmpeg", quality, jobs); });
        ok = ok && a.ok && b.ok;
        ours.push_back(a.wallSeconds);
        theirs.push_back(b.wallSeconds);
        oursRss = std::max(oursRss, a.peakRssKb);
        theirsRss = std::max(theirsRss, b.peakRssKb);
        std::printf("%5d   %24.2f   %22.2f   %5.3f\n", r + 1, a.wallSeconds, b.wallSeconds, a.wallSeconds / b.wallSeconds);
        std::fflush(stdout);
    }
    const double ratio = Median(ours) / Median(theirs);
    const double perJobMiB = static_cast<double>(oursRss) / 1024.0 / jobs;
    std::printf("\nmedian  %24.2f   %22.2f   %5.3f\n", Median(ours), Median(theirs), ratio);
    std::printf("goal: ratio 1.000 or less (at least as fast as ffmpeg).\n");
    std::printf("peak RSS: parlando-convert %ld KB for %d jobs (%.2f MiB per job, goal at most 16), one ffmpeg %ld KB\n",
                oursRss, jobs, perJobMiB, theirsRss);
    ok = WeighOneJob(dir, {files[0], files[1], dir + "/music.wav"}, quality, rounds) && ok;
    std::printf("\nAll runs succeeded: %s. Ratio within goal: %s. Memory within goal: %s.\n", ok ? "yes" : "NO",
                ratio <= 1.0 ? "yes" : "NO", perJobMiB <= 16.0 ? "yes" : "NO");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}

std::string Arg(int argc, char** argv, const char* name, const std::string& fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--floor") == 0)
        return Floor();
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const int fileCount = std::atoi(Arg(argc, argv, "--files", "8").c_str());
    const double minutes = std::atof(Arg(argc, argv, "--minutes", "2").c_str());
    const int rounds = std::atoi(Arg(argc, argv, "--rounds", "3").c_str());
    const bool ffmpegMode = std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--ffmpeg") == 0; });
    const int jobs = std::atoi(Arg(argc, argv, "--jobs", ffmpegMode ? "2" : std::to_string(cores)).c_str());
    const std::string quality = Arg(argc, argv, "--quality", "3");
    gConverter = Arg(argc, argv, "--converter", PARLANDO_CONVERT_PATH);
    const std::string dir = MakeWorkDir(DirArg(argc, argv), "parlando-batch");
    if (dir.empty())
        return 1;
    if (ffmpegMode)
        return FfmpegMode(dir, fileCount, minutes, rounds, jobs, quality);

    std::vector<std::string> files;
    for (int i = 0; i < fileCount; ++i) {
        files.push_back(dir + "/take" + std::to_string(i) + ".wav");
        if (!WriteMusicWav(files.back(), static_cast<long>(minutes * 60 * 44100))) {
            std::fprintf(stderr, "cannot write the inputs in %s\n", dir.c_str());
            return 1;
        }
    }
    std::filesystem::create_directory(dir + "/parlando");
    std::filesystem::create_directory(dir + "/sox");
    std::printf("Input: %d files of %.1f min, 44.1 kHz stereo 16-bit WAV; quality %s; %ld online processors.\n"
                "parlando-convert -j %d against sox one file after another; %d rounds, sides alternating.\n\n",
                fileCount, minutes, quality.c_str(), cores, jobs, rounds);
    std::printf("round   parlando-convert -j %d (s)   sox one by one (s)   ratio    sox %d at a time (s)   ratio\n", jobs, jobs);

    std::vector<double> ours, theirs, sideBySide;
    long oursRss = 0, theirsRss = 0;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        Figures a, b;
        Alternate(r, a, b, [&] { return Parlando(files, dir + "/parlando", jobs, quality); },
                  [&] { return SoxOneAfterAnother(files, dir + "/sox", quality); });
        const Figures c = SoxSideBySide(files, dir + "/sox", quality, jobs);
        ok = ok && a.ok && b.ok && c.ok;
        ours.push_back(a.wallSeconds);
        theirs.push_back(b.wallSeconds);
        sideBySide.push_back(c.wallSeconds);
        oursRss = std::max(oursRss, a.peakRssKb);
        theirsRss = std::max(theirsRss, b.peakRssKb);
        std::printf("%5d   %24.2f   %18.2f   %5.3f   %19.2f   %5.3f\n", r + 1, a.wallSeconds, b.wallSeconds,
                    a.wallSeconds / b.wallSeconds, c.wallSeconds, c.wallSeconds / b.wallSeconds);
        std::fflush(stdout);
    }
    const double ratio = Median(ours) / Median(theirs);
    const double goal = 1.1 / static_cast<double>(jobs);
    const double perJobMiB = static_cast<double>(oursRss) / 1024.0 / jobs;
    std::printf("\nmedian  %24.2f   %18.2f   %5.3f   %19.2f   %5.3f\n", Median(ours), Median(theirs), ratio,
                Median(sideBySide), Median(sideBySide) / Median(theirs));
    std::printf("goal: ratio %.3f or less (1/%d + 10 %%). The last column is what the machine allows now: the\n"
                "same sox runs %d at a time; near 1 means other load holds the other cores.\n",
                goal, jobs, jobs);
    std::printf("peak RSS: parlando-convert %ld KB (%.2f MiB per job, goal below 8), sox %ld KB\n", oursRss,
                perJobMiB, theirsRss);
    std::printf("\nAll runs succeeded: %s. Ratio within goal: %s. Memory within goal: %s.\n", ok ? "yes" : "NO",
                ratio <= goal ? "yes" : "NO", perJobMiB < 8.0 ? "yes" : "NO");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
