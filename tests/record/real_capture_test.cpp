// The capture adapter against the test sound server, whose microphone plays
// a steady 440 Hz tone: the files it writes, pause and resume, its own
// stops, a failed save and a killed recording.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "child_process.h"
#include "encode/input_format.h"
#include "fakes/fake_control_enabler.h"
#include "fakes/fake_prompt.h"
#include "fakes/faulty_file_ops.h"
#include "record/kept_recordings.h"
#include "record/backends/pulse_capture_port.h"
#include "record/recorder.h"
#include "support/paused_tone_check.h"
#include "support/tone_analysis.h"
#include "support/small_disk.h"
#include "support/wav_file.h"
#include "temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

constexpr double ToneHz = 440.0;
// Well above 8-bit quantisation (2/128 at most), well below a jump of a
// 0.5-amplitude tone.
constexpr double BreakThreshold = 0.1;

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The window's thread: runs its event loop until `done` or the timeout.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

WavFile ReadOrFail(const std::string& path)
{
    WavFile wav;
    std::string why;
    EXPECT_TRUE(ReadWavFile(path, wav, why)) << path << ": " << why;
    return wav;
}

// A steady 440 Hz tone without silence or breaks.
void ExpectCleanTone(const WavFile& wav)
{
    const std::vector<double> x = SettledFirstChannel(wav);
    ASSERT_GT(x.size(), 1000u);
    const int rate = wav.format.samplesPerSec;
    EXPECT_NEAR(ToneFrequency(x, rate), ToneHz, 2.0);
    EXPECT_TRUE(ToneBreaks(x, rate, ToneHz, BreakThreshold).empty());
    EXPECT_GT(QuietestWindow(x, static_cast<std::size_t>(rate / 100)), 0.5);
}

class RealCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RunToEnd({"/usr/bin/pactl", "info"}), 0)
            << "no sound server: start scripts/sound-server.sh and export what it prints";
    }

    TempFolder folder{"real_capture"};
    std::string recordPath = folder.File("kestrune_record.wav");
};

struct FormatRow {
    const char* name;
    RecordFormatValues values;
};

class RealCaptureFormatTest : public RealCaptureTest, public ::testing::WithParamInterface<FormatRow> {};

// Record 2 s, pause 1 s, record 1 s more, save. The window's thread sleeps
// throughout, as a busy window would: the capture has a thread of its own.
TEST_P(RealCaptureFormatTest, RecordsThePausedToneInTheChosenFormat)
{
    const WaveFormat wanted = MakeWaveFormat(GetParam().values);
    PulseCapturePort port;
    CaptureDeviceId id = 0;
    ASSERT_EQ(port.Open(recordPath, id), CaptureError::None);
    ASSERT_EQ(port.SetFormat(id, wanted), CaptureError::None);
    PausedRecordingTimes t;
    t.beforeStart = Clock::now();
    ASSERT_EQ(port.Record(id), CaptureError::None);
    t.afterStart = Clock::now();
    Sleep(2000);
    t.beforePause = Clock::now();
    ASSERT_EQ(port.Pause(id), CaptureError::None);
    t.afterPause = Clock::now();
    Sleep(1000);
    t.beforeResume = Clock::now();
    ASSERT_EQ(port.Record(id), CaptureError::None);
    t.afterResume = Clock::now();
    Sleep(1000);
    t.beforeStop = Clock::now();
    ASSERT_EQ(port.Save(id, recordPath), CaptureError::None);
    t.afterStop = Clock::now();
    ASSERT_EQ(port.Close(id), CaptureError::None);

    EXPECT_EQ(folder.Names(), Lines{"kestrune_record.wav"});
    const WavFile wav = ReadOrFail(recordPath);
    ExpectPausedToneRecording(wav, wanted, t);
    const int rate = wanted.samplesPerSec;

    // The encoder's reader takes the file as it is.
    std::FILE* in = std::fopen(recordPath.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EncoderSettings settings;
    const InputFormat* format = OpenAudioFile(in, &settings);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->shortName, "wav");
    EXPECT_EQ(settings.channels, wanted.channels);
    EXPECT_EQ(settings.rate, rate);
    EXPECT_EQ(settings.totalFrames, static_cast<long>(wav.dataBytes) / wanted.blockAlign);
    format->close(settings.readerState);
    std::fclose(in);
}

// The capture takes the sound in blocks of about 100 ms: a stop between two
// of them still gets the sound up to the stop, and none after it. Stops at
// several places within a block: each file holds the recording time (and
// what its first block brought) within 30 ms, and its last 10 ms are the
// tone, not silence.
TEST_F(RealCaptureTest, StopKeepsTheSoundUpToTheStop)
{
    const WaveFormat wanted = MakeWaveFormat({2, 16, 44100});
    {
        // A test server just started takes a moment before its tone flows.
        PulseCapturePort warm;
        CaptureDeviceId id = 0;
        ASSERT_EQ(warm.Open(folder.File("warm.wav"), id), CaptureError::None);
        ASSERT_EQ(warm.SetFormat(id, wanted), CaptureError::None);
        ASSERT_EQ(warm.Record(id), CaptureError::None);
        CaptureProgress progress;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline && (!warm.Progress(id, progress) || progress.dataBytes == 0))
            Sleep(50);
        ASSERT_EQ(warm.Discard(id), CaptureError::None);
    }
    for (int run = 0; run < 5; ++run) {
        const std::string path = folder.File("tail" + std::to_string(run) + ".wav");
        PulseCapturePort port;
        CaptureDeviceId id = 0;
        ASSERT_EQ(port.Open(path, id), CaptureError::None);
        ASSERT_EQ(port.SetFormat(id, wanted), CaptureError::None);
        ASSERT_EQ(port.Record(id), CaptureError::None);
        const auto afterStart = Clock::now();
        // The first block, in the file as Record returns, holds sound from
        // before: counted apart.
        CaptureProgress first;
        ASSERT_TRUE(port.Progress(id, first));
        const double before = static_cast<double>(first.dataBytes / static_cast<std::uint64_t>(wanted.blockAlign)) /
                              wanted.samplesPerSec;
        Sleep(600 + 23 * run);
        const auto beforeStop = Clock::now();
        ASSERT_EQ(port.Save(id, path), CaptureError::None);
        ASSERT_EQ(port.Close(id), CaptureError::None);

        const WavFile wav = ReadOrFail(path);
        const std::vector<double> x = FirstChannel(wav);
        const double recorded = static_cast<double>(x.size()) / wanted.samplesPerSec;
        const double wall = std::chrono::duration<double>(beforeStop - afterStart).count();
        std::printf("recorded %.3f s in %.3f s, %.3f s of it there at the start\n", recorded, wall, before);
        EXPECT_NEAR(recorded, before + wall, 0.03) << "run " << run;
        const std::size_t tail = static_cast<std::size_t>(wanted.samplesPerSec / 100);
        ASSERT_GT(x.size(), 10 * tail);
        auto rms = [](auto begin, auto end) {
            double sum = 0;
            for (auto i = begin; i != end; ++i)
                sum += *i * *i;
            return std::sqrt(sum / static_cast<double>(end - begin));
        };
        EXPECT_GT(rms(x.end() - static_cast<long>(tail), x.end()), 0.5 * rms(x.begin(), x.end())) << "run " << run;
        EXPECT_TRUE(ToneBreaks(SettledFirstChannel(wav), wanted.samplesPerSec, ToneHz, BreakThreshold).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RealCaptureFormatTest,
    ::testing::Values(FormatRow{"Stereo16At44100", {2, 16, 44100}},
                      FormatRow{"Mono8At11025", {1, 8, 11025}},
                      FormatRow{"Stereo8At22050", {2, 8, 22050}},
                      FormatRow{"Mono16At44100", {1, 16, 44100}}),
    [](const ::testing::TestParamInfo<FormatRow>& row) { return std::string(row.param.name); });

// The recorder over the real adapter, with the window's thread running its
// event loop as the window does.
class RealRecorderTest : public RealCaptureTest {
protected:
    void Run(PulseCaptureOptions options)
    {
        port = std::make_unique<PulseCapturePort>(std::move(options));
        recorder = std::make_unique<Recorder>(*port, clock, controls, prompt, recordPath, format);
        recorder->StartRecording();
        ASSERT_EQ(recorder->active, 1) << (prompt.Messages().empty() ? "" : prompt.Messages()[0]);
    }

    SystemLocalClock clock;
    FakeControlEnabler controls;
    FakePrompt prompt;
    RecordFormatValues format;
    std::unique_ptr<PulseCapturePort> port;
    std::unique_ptr<Recorder> recorder;
};

// The device opens but the capture cannot start (here the file's header
// cannot be written): the start fails as a whole. Nothing stays behind to
// be saved later or to block the next start.
TEST_F(RealRecorderTest, StartThatDoesNotRecordLeavesNothing)
{
    PulseCaptureOptions options;
    options.makeFileOps = [] {
        auto file = std::make_unique<FaultyFileOps>();
        file->writeAtError = EIO;
        return file;
    };
    port = std::make_unique<PulseCapturePort>(std::move(options));
    recorder = std::make_unique<Recorder>(*port, clock, controls, prompt, recordPath, format);
    recorder->StartRecording();
    EXPECT_EQ(recorder->active, 0);
    EXPECT_EQ(recorder->clockState, 0);
    EXPECT_EQ(recorder->RecordDeviceId, 0);
    EXPECT_TRUE(controls.calls.empty());
    PumpUntil([] { return false; }, 1500); // a late report of the failure changes nothing
    EXPECT_EQ(prompt.Messages(), Lines{"녹음 시작이 되지 않습니다."});
    EXPECT_TRUE(folder.Names().empty());
}

TEST_F(RealRecorderTest, StopsAndSavesAtTheSizeLimit)
{
    PulseCaptureOptions options;
    options.maxDataBytes = 176400 / 2 + 3; // half a second of the default format
    Run(options);
    ASSERT_TRUE(PumpUntil([&] { return recorder->active == 0; }, 10000));
    EXPECT_EQ(prompt.Messages(), Lines{"WAV 파일의 최대 크기(4GB)에 이르러 녹음을 멈추고 저장했습니다."});
    EXPECT_EQ(folder.Names(), Lines{"kestrune_record.wav"});
    const WavFile wav = ReadOrFail(recordPath);
    EXPECT_EQ(wav.dataBytes, 176400u / 2);
    ExpectCleanTone(wav);
    EXPECT_TRUE(controls.enabled[1000]);
    EXPECT_FALSE(controls.enabled[1055]);
}

TEST_F(RealRecorderTest, StopsAndSavesWhenTheDiskIsFull)
{
    PulseCaptureOptions options;
    options.makeFileOps = [] {
        auto file = std::make_unique<FaultyFileOps>();
        file->spaceLeft = 44 + 100002; // room for the header and 25000.5 frames
        return file;
    };
    Run(options);
    ASSERT_TRUE(PumpUntil([&] { return recorder->active == 0; }, 10000));
    EXPECT_EQ(prompt.Messages(), Lines{"디스크 공간이 부족하여 녹음을 멈추고 저장했습니다."});
    EXPECT_EQ(folder.Names(), Lines{"kestrune_record.wav"});
    const WavFile wav = ReadOrFail(recordPath);
    EXPECT_EQ(wav.dataBytes, 100000u);
    ExpectCleanTone(wav);
}

// A start on a disk without room: the message says why, and no empty file
// stays behind, however often it is tried.
TEST_F(RealRecorderTest, StartOnAFullDiskSaysSoAndLeavesNoFile)
{
    SmallDisk disk(folder.File("disk"));
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    ASSERT_TRUE(disk.FillLeaving(0));
    recordPath = disk.File("kestrune_record.wav");
    port = std::make_unique<PulseCapturePort>();
    recorder = std::make_unique<Recorder>(*port, clock, controls, prompt, recordPath, format);
    recorder->StartRecording();
    recorder->StartRecording();
    EXPECT_EQ(recorder->active, 0);
    const std::string diskFull = "디스크 공간이 부족하여 녹음 시작이 되지 않습니다.";
    EXPECT_EQ(prompt.Messages(), (Lines{diskFull, diskFull}));
    EXPECT_EQ(disk.Names(), Lines{"filler"});
    EXPECT_TRUE(controls.calls.empty());
}

class NameTakenTest : public RealRecorderTest, public ::testing::WithParamInterface<bool> {};

// Something else takes the name during the recording (another program, a
// second window): it is not replaced, and the recording stays in its file.
TEST_P(NameTakenTest, FailedSaveKeepsTheRecordingAndSaysWhere)
{
    const bool byAFile = GetParam();
    Run({});
    const std::string kept = port->TemporaryPath(recorder->RecordDeviceId);
    PumpUntil([] { return false; }, 1000);
    if (byAFile)
        std::ofstream(recordPath) << "someone else's";
    else
        std::filesystem::create_directories(recordPath + "/inside");
    recorder->StopAndSave();

    EXPECT_EQ(prompt.Messages(),
              Lines{"녹음 파일을 저장하지 못했습니다. 녹음은 다음 파일에 남아 있습니다: " + kept});
    EXPECT_EQ(std::filesystem::path(kept).parent_path(), std::filesystem::path(folder.Path()));
    const WavFile wav = ReadOrFail(kept);
    EXPECT_GT(wav.dataBytes, 176400u / 2);
    ExpectCleanTone(wav);
    if (byAFile) {
        std::string text;
        std::getline(std::ifstream(recordPath), text);
        EXPECT_EQ(text, "someone else's");
    } else {
        EXPECT_TRUE(std::filesystem::exists(recordPath + "/inside"));
    }
}

INSTANTIATE_TEST_SUITE_P(Takers, NameTakenTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "ByAFile" : "ByAFolder");
                         });

TEST_F(RealRecorderTest, SaveBeforeCloseKeepsTheRecording)
{
    Run({});
    PumpUntil([] { return false; }, 700);
    recorder->SaveBeforeClose();
    recorder.reset();
    port.reset();
    EXPECT_EQ(folder.Names(), Lines{"kestrune_record.wav"});
    EXPECT_GT(ReadOrFail(recordPath).dataBytes, 176400u / 2);
}

// Until sound flows, the first Record keeps the window's thread at work (a
// timer of the window keeps firing) instead of blocking it or spinning.
TEST_F(RealCaptureTest, FirstRecordKeepsTheWindowWorkingUntilSoundFlows)
{
    PulseCapturePort port;
    CaptureDeviceId id = 0;
    ASSERT_EQ(port.Open(recordPath, id), CaptureError::None);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();

    const auto before = Clock::now();
    const double cpuBefore = ProcessCpuSeconds();
    ASSERT_EQ(port.Record(id), CaptureError::None);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double waited = std::chrono::duration<double>(Clock::now() - before).count();

    CaptureProgress progress;
    ASSERT_TRUE(port.Progress(id, progress));
    EXPECT_GT(progress.dataBytes, 0u) << "returned before sound flowed";
    std::printf("first Record: %.0f ms, %.0f ms of processor time, %d ticks\n", waited * 1000, cpu * 1000, ticks);
    // Every 5 ms while the thread is free; one in 25 ms allows for a loaded machine.
    EXPECT_GE(ticks, static_cast<int>(waited / 0.025));
    EXPECT_LT(cpu, 0.5 * waited + 0.02) << "a thread spun while waiting";
    port.Close(id);
}

TEST_F(RealCaptureTest, ClosingWithoutSavingKeepsTheTemporaryFile)
{
    std::string kept;
    {
        PulseCapturePort port;
        CaptureDeviceId id = 0;
        ASSERT_EQ(port.Open(recordPath, id), CaptureError::None);
        kept = port.TemporaryPath(id);
        ASSERT_EQ(port.Record(id), CaptureError::None);
        Sleep(700);
    } // the port goes away with the recording open
    ASSERT_EQ(folder.Names().size(), 1u);
    const WavFile wav = ReadOrFail(kept);
    EXPECT_GT(wav.dataBytes, 176400u / 2);
    ExpectCleanTone(wav);
}

// A recording process killed outright leaves a WAV file that any player
// reads, holding all but the last seconds, named for what it is.
TEST_F(RealCaptureTest, KilledRecordingLeavesAReadableTemporaryWav)
{
    ChildProcess probe;
    ASSERT_TRUE(probe.Start({RECORD_PROBE_PATH, recordPath, "-1"}, {}));
    std::string line;
    ASSERT_TRUE(probe.ReadLine(line, 30000));
    ASSERT_EQ(line.rfind("recording: ", 0), 0u) << line;
    const std::string kept = line.substr(11);
    Sleep(3500);
    probe.Signal(SIGKILL);
    probe.Wait();

    EXPECT_EQ(std::filesystem::path(kept).parent_path(), std::filesystem::path(folder.Path()));
    EXPECT_NE(kept.find("kestrune_record.녹음중-"), std::string::npos);
    EXPECT_EQ(kept.substr(kept.size() - 4), ".wav");
    EXPECT_EQ(folder.Names().size(), 1u);
    const WavFile wav = ReadOrFail(kept);
    EXPECT_GE(wav.dataBytes, 2u * 176400u);
    ExpectCleanTone(wav);

    // Recovered, it holds every whole frame that reached the disk, not just
    // what the last header rewrite covered.
    const std::uint64_t onDisk = std::filesystem::file_size(kept) - 44;
    const std::vector<std::uint8_t> written = ReadOrFail(kept).data;
    std::vector<std::uint8_t> everything(onDisk);
    {
        std::ifstream in(kept, std::ios::binary);
        in.seekg(44);
        in.read(reinterpret_cast<char*>(everything.data()), static_cast<std::streamsize>(onDisk));
    }
    const auto found = FindKeptRecordings(recordPath, "UTF-8");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, kept);
    EXPECT_EQ(found[0].dataBytes, onDisk / 4 * 4);
    std::string recovered;
    ASSERT_EQ(RecoverRecording(kept, "UTF-8", recovered), 0);
    EXPECT_NE(recovered.find("kestrune_record.복구됨-"), std::string::npos);
    const WavFile back = ReadOrFail(recovered);
    EXPECT_EQ(back.dataBytes, onDisk / 4 * 4);
    everything.resize(back.dataBytes);
    EXPECT_EQ(back.data, everything);
    ExpectCleanTone(back);
    std::printf("header covered %zu bytes, recovered %u of %llu on disk\n", written.size(), back.dataBytes,
                static_cast<unsigned long long>(onDisk));

    // The encoder's reader takes every frame of it.
    std::FILE* in = std::fopen(recovered.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EncoderSettings settings;
    const InputFormat* format = OpenAudioFile(in, &settings);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(settings.totalFrames, static_cast<long>(back.dataBytes / 4));
    format->close(settings.readerState);
    std::fclose(in);
}

// A recording that another Parlando is making is not taken for one left
// behind: its writer holds the file.
TEST_F(RealCaptureTest, RunningRecordingIsNotTakenForAKeptOne)
{
    ChildProcess probe;
    ASSERT_TRUE(probe.Start({RECORD_PROBE_PATH, recordPath, "-1"}, {}));
    std::string line;
    ASSERT_TRUE(probe.ReadLine(line, 30000));
    ASSERT_EQ(line.rfind("recording: ", 0), 0u) << line;
    const std::string kept = line.substr(11);
    Sleep(2500); // past a header rewrite: a valid kept file but for the lock

    EXPECT_TRUE(FindKeptRecordings(recordPath, "UTF-8").empty());
    std::string recovered;
    EXPECT_EQ(RecoverRecording(kept, "UTF-8", recovered), EBUSY);
    EXPECT_EQ(folder.Names().size(), 1u);
    probe.Signal(SIGKILL);
    probe.Wait();
    // Gone with its process, the lock no longer holds it back.
    EXPECT_EQ(FindKeptRecordings(recordPath, "UTF-8").size(), 1u);
}

// The levels of the blocks the capture reads, as the window's meter takes
// them: the test tone (amplitude 0.5) at full capture volume, at half (the
// sound server's volume is cubic: 0.5^3 of it), muted, and driven past full
// scale.
TEST_F(RealCaptureTest, LevelsFollowTheCaptureVolume)
{
    const auto pactl = [](const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/pactl"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess p;
        return p.Start(argv, {}) ? p.Wait() : -1;
    };
    struct Restore {
        std::function<int(const std::vector<std::string>&)> run;
        ~Restore()
        {
            run({"set-source-volume", "@DEFAULT_SOURCE@", "100%"});
            run({"set-source-mute", "@DEFAULT_SOURCE@", "0"});
        }
    } restore{pactl};

    PulseCapturePort port;
    CaptureDeviceId id = 0;
    ASSERT_EQ(port.Open(recordPath, id), CaptureError::None);
    ASSERT_EQ(port.Record(id), CaptureError::None);
    InputLevelReading levels;
    // The levels of the last 300 ms, once what was in flight has gone by.
    const auto settledLevels = [&] {
        PumpUntil([] { return false; }, 400);
        port.TakeLevels(id, levels);
        PumpUntil([] { return false; }, 300);
        EXPECT_TRUE(port.TakeLevels(id, levels));
        EXPECT_EQ(levels.channels, 2);
        std::printf("levels %.4f %.4f%s\n", levels.peak[0], levels.peak[1], levels.clipped[0] ? " clipped" : "");
    };

    settledLevels();
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(levels.peak[c], 0.5, 0.02);
        EXPECT_FALSE(levels.clipped[c]);
    }
    ASSERT_EQ(pactl({"set-source-volume", "@DEFAULT_SOURCE@", "50%"}), 0);
    settledLevels();
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(levels.peak[c], 0.0625, 0.006);
        EXPECT_FALSE(levels.clipped[c]);
    }
    ASSERT_EQ(pactl({"set-source-mute", "@DEFAULT_SOURCE@", "1"}), 0);
    settledLevels();
    for (int c = 0; c < 2; ++c) {
        EXPECT_LT(levels.peak[c], 0.0005);
        EXPECT_FALSE(levels.clipped[c]);
    }
    ASSERT_EQ(pactl({"set-source-mute", "@DEFAULT_SOURCE@", "0"}), 0);
    ASSERT_EQ(pactl({"set-source-volume", "@DEFAULT_SOURCE@", "200%"}), 0);
    settledLevels();
    for (int c = 0; c < 2; ++c) {
        EXPECT_FLOAT_EQ(levels.peak[c], 1.0f);
        EXPECT_TRUE(levels.clipped[c]);
    }
    port.Close(id);
}

// A watcher of the levels is woken by the blocks: not by the steady tone
// once its band holds it, by silence soon after a pause, a last time at the
// close, and never after it.
TEST_F(RealCaptureTest, LevelsWakeTheirWatcherOnlyForNews)
{
    PulseCapturePort port;
    CaptureDeviceId id = 0;
    ASSERT_EQ(port.Open(recordPath, id), CaptureError::None);
    ASSERT_EQ(port.Record(id), CaptureError::None);
    std::atomic<int> wakes{0};
    ASSERT_TRUE(port.WatchLevels(id, [&wakes] { ++wakes; }));
    ASSERT_TRUE(PumpUntil([&] { return wakes.load() > 0; }, 1000)) << "the first block is news";
    InputLevelReading levels;
    LevelBand band;
    band.set = true;
    band.low = {0.45f, 0.45f};
    band.high = {0.55f, 0.55f};
    port.SetQuietBand(id, band);
    Sleep(300);
    ASSERT_TRUE(port.TakeLevels(id, levels));
    EXPECT_NEAR(levels.peak[0], 0.5, 0.02);
    const int steady = wakes.load();
    Sleep(1500);
    // Each block would be 15 wakes; a block late on a loaded machine is one
    // (silence, which then stands in the band no more).
    const int lapses = wakes.load() - steady;
    EXPECT_LE(lapses, 2) << "the steady tone is no news";
    ASSERT_TRUE(port.TakeLevels(id, levels));
    if (lapses == 0) {
        EXPECT_NEAR(levels.peak[0], 0.5, 0.02) << "its level stands";
    }

    const int beforePause = wakes.load();
    ASSERT_EQ(port.Pause(id), CaptureError::None);
    const auto paused = Clock::now();
    ASSERT_TRUE(PumpUntil([&] { return wakes.load() > beforePause; }, 2000)) << "silence is news";
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - paused).count();
    std::printf("silence told %lld ms after the pause\n", static_cast<long long>(after));
    EXPECT_LT(after, 1000);
    ASSERT_TRUE(port.TakeLevels(id, levels));
    EXPECT_EQ(levels.peak[0], 0.0f);
    EXPECT_EQ(levels.peak[1], 0.0f);

    const int open = wakes.load();
    ASSERT_EQ(port.Close(id), CaptureError::None);
    EXPECT_EQ(wakes.load(), open + 1);
    EXPECT_FALSE(port.TakeLevels(id, levels));
    EXPECT_FALSE(port.WatchLevels(id, [&wakes] { ++wakes; }));
    Sleep(500);
    EXPECT_EQ(wakes.load(), open + 1);
}

// A sound server that stops answering holds the window's thread for seconds
// at most: the start fails with its message and nothing is left behind.
TEST_F(RealCaptureTest, HungServerFailsTheStartInSeconds)
{
    const std::string serverDir = folder.File("server");
    const auto runScript = [&](const char* command) { return SoundServerScript(SOUND_SERVER_SCRIPT, command, serverDir); };
    ASSERT_EQ(runScript("start"), 0);
    std::string pid;
    std::getline(std::ifstream(serverDir + "/pulse.pid"), pid);
    ASSERT_FALSE(pid.empty());
    ::kill(std::stoi(pid), SIGSTOP);

    const std::string wanted = folder.File("hung.wav");
    ChildProcess probe;
    ASSERT_TRUE(probe.Start({RECORD_PROBE_PATH, wanted, "1"},
                            {"XDG_RUNTIME_DIR=" + serverDir + "/runtime",
                             "PULSE_SERVER=unix:" + serverDir + "/runtime/native"}));
    const auto started = Clock::now();
    std::string line;
    const bool answered = probe.ReadLine(line, 30000);
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    ::kill(std::stoi(pid), SIGCONT);
    probe.Signal(SIGKILL);
    probe.Wait();
    runScript("stop");

    ASSERT_TRUE(answered) << "the start never came back";
    EXPECT_EQ(line, "message: 녹음 시작이 되지 않습니다.");
    EXPECT_LT(took, 15.0);
    EXPECT_EQ(folder.Names(), Lines{"server"});
}

// The sound server goes away in the middle of a recording: it stops, and
// what was captured is saved. A server of its own, so that the shared one
// stays up.
TEST_F(RealCaptureTest, LostServerStopsAndSavesTheRecording)
{
    const std::string serverDir = folder.File("server");
    const auto runScript = [&](const char* command) { return SoundServerScript(SOUND_SERVER_SCRIPT, command, serverDir); };
    ASSERT_EQ(runScript("start"), 0);
    const std::string saved = folder.File("lost.wav");
    ChildProcess probe;
    ASSERT_TRUE(probe.Start({RECORD_PROBE_PATH, saved, "30"},
                            {"XDG_RUNTIME_DIR=" + serverDir + "/runtime",
                             "PULSE_SERVER=unix:" + serverDir + "/runtime/native"}));
    std::string line;
    ASSERT_TRUE(probe.ReadLine(line, 30000));
    ASSERT_EQ(line.rfind("recording: ", 0), 0u) << line;
    // A fresh server may take a second or two before sound flows.
    const std::string kept = line.substr(11);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::error_code error;
    while (std::filesystem::file_size(kept, error) < 44 + 176400 / 2 && Clock::now() < deadline)
        Sleep(50);
    ASSERT_EQ(runScript("stop"), 0);

    ASSERT_TRUE(probe.ReadLine(line, 10000));
    EXPECT_EQ(line, "message: 녹음 장치를 사용할 수 없게 되어 녹음을 멈추고 저장했습니다.");
    probe.Signal(SIGKILL);
    probe.Wait();
    // At least what was on disk before the server went: capture blocks can
    // add up to exactly half a second.
    const WavFile wav = ReadOrFail(saved);
    EXPECT_GE(wav.dataBytes, 176400u / 2);
}

// What pactl prints (its first line), and whether it succeeded.
bool Pactl(const std::vector<std::string>& args, std::string* firstLine = nullptr)
{
    std::vector<std::string> argv{"/usr/bin/pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess p;
    if (!p.Start(argv, {}))
        return false;
    std::string line;
    if (p.ReadLine(line, 10000) && firstLine != nullptr)
        *firstLine = line;
    return p.Wait() == 0;
}

// The recorder over a microphone of its own (a second source on the
// microphone's feed) that the test can take away or suspend.
class OwnSourceTest : public RealRecorderTest {
protected:
    void SetUp() override
    {
        RealRecorderTest::SetUp();
        ASSERT_TRUE(Pactl({"load-module", "module-remap-source", "master=micsink.monitor", "source_name=mic2"}, &module));
        ASSERT_TRUE(Pactl({"set-default-source", "mic2"}));
    }

    void TearDown() override
    {
        Pactl({"set-default-source", "mic"});
        if (!module.empty())
            Pactl({"unload-module", module});
    }

    std::string module;
};

// The source goes away mid-recording: the recording is not moved to another
// source; it stops, says so and is saved, ending where the source went.
TEST_F(OwnSourceTest, UnloadedSourceStopsAndSavesTheRecordingWhereItWent)
{
    Run({});
    // Counted from the first sound: on a freshly started test server the new
    // source delivers nothing for 1.7 s (parec waits as long).
    ASSERT_TRUE(PumpUntil(
        [&] {
            CaptureProgress progress;
            return port->Progress(recorder->RecordDeviceId, progress) && progress.dataBytes > 0;
        },
        5000));
    const auto started = Clock::now();
    PumpUntil([] { return false; }, 2000);
    ASSERT_TRUE(Pactl({"unload-module", module}));
    const double recorded = std::chrono::duration<double>(Clock::now() - started).count();
    module.clear();
    ASSERT_TRUE(PumpUntil([&] { return recorder->active == 0; }, 5000));
    EXPECT_EQ(prompt.Messages(), Lines{"녹음 장치를 사용할 수 없게 되어 녹음을 멈추고 저장했습니다."});
    PumpUntil([] { return false; }, 1000); // nothing more is recorded, nothing more said
    EXPECT_EQ(prompt.Messages().size(), 1u);

    const WavFile wav = ReadOrFail(recordPath);
    const double seconds = static_cast<double>(wav.dataBytes) / 176400.0;
    std::printf("recorded %.3f s up to the unload, %.3f s in the file\n", recorded, seconds);
    EXPECT_NEAR(seconds, recorded, 0.25);
    ExpectCleanTone(wav);
}

// A suspended source delivers nothing: after two seconds the window says
// so, once, and the recording goes on; sound that comes back is recorded.
TEST_F(OwnSourceTest, SilentSourceIsToldWhileTheRecordingGoesOn)
{
    Run({});
    PumpUntil([] { return false; }, 700);
    ASSERT_TRUE(Pactl({"suspend-source", "mic2", "1"}));
    const auto suspended = Clock::now();
    ASSERT_TRUE(PumpUntil([&] { return !prompt.Messages().empty(); }, 6000));
    const double after = std::chrono::duration<double>(Clock::now() - suspended).count();
    EXPECT_EQ(prompt.Messages(), Lines{"녹음 장치에서 2초 넘게 소리가 들어오지 않습니다. 녹음은 계속됩니다."});
    EXPECT_GE(after, 1.9);
    EXPECT_LT(after, 3.0);
    EXPECT_EQ(recorder->active, 1);
    PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(prompt.Messages().size(), 1u);

    ASSERT_TRUE(Pactl({"suspend-source", "mic2", "0"}));
    PumpUntil([] { return false; }, 1000);
    CaptureProgress progress;
    ASSERT_TRUE(port->Progress(recorder->RecordDeviceId, progress));
    const std::uint64_t before = progress.dataBytes;
    PumpUntil([] { return false; }, 500);
    ASSERT_TRUE(port->Progress(recorder->RecordDeviceId, progress));
    EXPECT_GT(progress.dataBytes, before + 176400 / 4) << "the sound did not come back";
    recorder->StopAndSave();
    EXPECT_EQ(prompt.Messages().size(), 1u);
    EXPECT_GT(ReadOrFail(recordPath).dataBytes, 176400u);
}

class LostServerRecorderTest : public RealRecorderTest, public ::testing::WithParamInterface<LossRow> {};

// The sound server goes away in the middle of a recording and comes back:
// the recording is saved with the lost-device message, a start while it is
// gone says it does not start, and the first start once it is back
// records, without a new port.
TEST_P(LostServerRecorderTest, TheNextRecordingAfterTheServerIsBackRecords)
{
    const std::string serverDir = folder.File("server");
    const auto runScript = [&](const char* command) { return SoundServerScript(SOUND_SERVER_SCRIPT, command, serverDir); };
    ASSERT_EQ(runScript("start"), 0);
    const char* shared = std::getenv("PULSE_SERVER");
    const std::string sharedServer = shared != nullptr ? shared : "";
    setenv("PULSE_SERVER", ("unix:" + serverDir + "/runtime/native").c_str(), 1);
    struct Restore {
        std::string server;
        std::function<int(const char*)> script;
        ~Restore()
        {
            if (server.empty())
                unsetenv("PULSE_SERVER");
            else
                setenv("PULSE_SERVER", server.c_str(), 1);
            script("stop");
        }
    } restore{sharedServer, runScript};

    // A fresh server may take a second or two before sound flows.
    const auto hasSecond = [&] {
        CaptureProgress progress;
        return port->Progress(recorder->RecordDeviceId, progress) && progress.dataBytes >= 176400u;
    };
    Run({});
    ASSERT_TRUE(PumpUntil(hasSecond, 10000));
    ASSERT_EQ(runScript(GetParam().gone), 0);
    ASSERT_TRUE(PumpUntil([&] { return recorder->active == 0; }, 10000));
    EXPECT_EQ(prompt.Messages(), Lines{"녹음 장치를 사용할 수 없게 되어 녹음을 멈추고 저장했습니다."});
    EXPECT_GE(ReadOrFail(recordPath).dataBytes, 176400u);

    recordPath = folder.File("while_gone.wav");
    recorder->StartRecording();
    EXPECT_EQ(recorder->active, 0);
    EXPECT_EQ(prompt.Messages().back(), "녹음 시작이 되지 않습니다.");

    ASSERT_EQ(runScript(GetParam().back), 0);
    recordPath = folder.File("after.wav");
    recorder->StartRecording();
    ASSERT_EQ(recorder->active, 1) << prompt.Messages().back();
    ASSERT_TRUE(PumpUntil(hasSecond, 10000));
    recorder->StopAndSave();
    const WavFile wav = ReadOrFail(recordPath);
    EXPECT_GE(wav.dataBytes, 176400u);
    ExpectCleanTone(wav);
    EXPECT_EQ(prompt.Messages().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Losses, LostServerRecorderTest,
                         ::testing::ValuesIn(ServerLosses),
                         [](const ::testing::TestParamInfo<LossRow>& row) { return std::string(row.param.name); });

} // namespace
