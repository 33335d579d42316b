// The Ogg player through the real output device, and what the test sound
// server's speaker really played (recorded from its monitor): the tone at
// its frequency, the whole file including its end, no gap, and a seek to
// 50 % heard near the middle. The files are made by the project's encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "encode/console.h"
#include "encode/encode_job.h"
#include "fakes/fake_playlist_view.h"
#include "fakes/fake_prompt.h"
#include "fixtures/encode/audio_fixtures.h"
#include "fixtures/play/ogg_fixtures.h"
#include "play/backends/pulse_output.h"
#include "play/ogg_player.h"
#include "play/playback_state.h"
#include "play/playlist.h"
#include "record/child_process.h"
#include "support/speaker_recording.h"
#include "support/tone_analysis.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int Rate = 44100;

// The real device, counting the closes: the end of each pass of the file.
class WatchedPort final : public OutputPort {
public:
    int DeviceCount() override { return m_Real.DeviceCount(); }
    int Open(const PcmFormat& format, BlockDoneFn done) override { return m_Real.Open(format, std::move(done)); }
    int Write(OutputBlock* block) override { return m_Real.Write(block); }
    int Drain() override { return m_Real.Drain(); }
    int Hold(bool held) override { return m_Real.Hold(held); }
    std::uint64_t BytesAhead() override { return m_Real.BytesAhead(); }
    int Reset() override { return m_Real.Reset(); }
    int Close() override
    {
        const int result = m_Real.Close();
        ++closes;
        return result;
    }

    std::atomic<int> closes{0};

private:
    PulseOutput m_Real;
};

// Seconds of a WAV file, made into an Ogg file by the encode job at
// quality 3; `wave(t)` is the first channel at t seconds, the second
// channel is silent. The file is `name`.ogg.
std::string EncodeTestFile(const fixtures::TempDir& dir, double seconds, const std::function<double(double)>& wave,
                           const std::string& name = "tone")
{
    std::vector<std::int16_t> samples;
    const long frames = std::lround(seconds * Rate);
    for (long i = 0; i < frames; ++i) {
        samples.push_back(static_cast<std::int16_t>(std::lround(32767 * wave(static_cast<double>(i) / Rate))));
        samples.push_back(0);
    }
    fixtures::WavSpec spec;
    spec.samples = fixtures::Pcm16Le(samples);
    const std::string wav = dir.File(name + ".wav");
    EXPECT_TRUE(fixtures::WriteFile(wav, fixtures::WavFile(spec)));
    FakePrompt prompt;
    EncodeJobRequest request;
    request.inputPath = wav;
    request.quality = 3.0f;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    SetConsoleStream(quiet);
    EXPECT_EQ(RunEncodeJob(request, prompt), 0);
    SetConsoleStream(nullptr);
    std::fclose(quiet);
    return OggPathFor(wav);
}

// Where a seek to `percent` lands in the file, in seconds: the end of the
// page before the first page that starts at or after the byte position.
double LandingSeconds(const std::string& path, int percent)
{
    const oggfix::Bytes file = oggfix::ReadFile(path);
    const std::size_t target = file.size() / 100 * static_cast<std::size_t>(percent);
    const auto pages = oggfix::SplitPages(file);
    for (std::size_t i = 1; i < pages.size(); ++i)
        if (pages[i].offset >= target)
            return static_cast<double>(pages[i - 1].Granule()) / Rate;
    return 0.0;
}

std::vector<double> Slice(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    return std::vector<double>(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(to));
}

std::size_t Frames(double seconds)
{
    return static_cast<std::size_t>(std::lround(seconds * Rate));
}

class OggSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(port.DeviceCount(), 1)
            << "no output device: start scripts/sound-server.sh and export what it prints";
        ASSERT_TRUE(recording.Start()) << "parec did not record speaker.monitor";
    }

    // Plays `path` `passes` times (up to that close of the device), then
    // ends the player before its next pass and stops the recording a little later.
    void PlayOnce(const std::string& path, const std::function<void()>& whilePlaying = {}, int passes = 1)
    {
        playlist.Add(path);
        state.PlayerKind = PlayerKinds::Ogg;
        auto player = std::make_unique<OggPlayer>(state, playlist, port, prompt);
        player->StartThread();
        if (whilePlaying)
            whilePlaying();
        const auto deadline = Clock::now() + 60s;
        while (port.closes.load() < passes && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        player.reset();
        ASSERT_EQ(port.closes.load(), passes);
        std::this_thread::sleep_for(300ms);
        recording.Stop();
        heard = recording.FirstChannel();
    }

    fixtures::TempDir dir;
    SpeakerRecording recording{dir.File("speaker.raw")};
    WatchedPort port;
    FakePrompt prompt;
    FakePlaylistView view;
    Playlist playlist{view};
    PlaybackState state;
    std::vector<double> heard;
};

TEST_F(OggSoundTest, TheWholeFileIsHeardAtItsPitchWithoutAGap)
{
    // 2.8 s at 440 Hz, then 0.2 s at 660 Hz that must be heard too.
    const std::string path = EncodeTestFile(dir, 3.0, [](double t) {
        return 0.5 * std::sin(2 * std::numbers::pi * (t < 2.8 ? 440.0 : 660.0) * t);
    });
    PlayOnce(path);
    EXPECT_TRUE(prompt.Messages().empty());

    const auto spans = SoundSpans(heard, Rate, 0.05, Frames(0.03));
    ASSERT_EQ(spans.size(), 1u) << "the sound broke off or did not come";
    const std::size_t start = spans[0].start;
    const std::size_t end = spans[0].end;
    EXPECT_NEAR(static_cast<double>(end - start) / Rate, 3.0, 0.15);

    // The last 200 ms at 660 Hz, the 440 Hz before them.
    EXPECT_NEAR(ToneFrequency(Slice(heard, end - Frames(0.18), end - Frames(0.02)), Rate), 660.0, 4.0);
    EXPECT_NEAR(ToneFrequency(Slice(heard, end - Frames(0.28), end - Frames(0.22)), Rate), 440.0, 4.0);

    const std::vector<double> tone = Slice(heard, start + Frames(0.02), end - Frames(0.25));
    EXPECT_NEAR(ToneFrequency(tone, Rate), 440.0, 1.0);
    EXPECT_TRUE(ToneBreaks(tone, Rate, 440.0, 0.1).empty());
    EXPECT_GT(QuietestWindow(tone, Frames(0.01)), 0.5);
}

// A file far shorter than the server's prebuffer is heard whole, every
// time it comes round.
TEST_F(OggSoundTest, AFileOfFiftyMillisecondsIsHeardWholeOnEveryRepeat)
{
    oggfix::OggSpec spec;
    spec.frames = Frames(0.05);
    spec.quality = 0.5f;
    const std::string path = dir.File("short.ogg");
    ASSERT_TRUE(oggfix::WriteFile(path, oggfix::EncodeOgg(spec)));
    PlayOnce(path, {}, 5);
    EXPECT_TRUE(prompt.Messages().empty());

    const auto spans = SoundSpans(heard, Rate, 0.05, Frames(0.02));
    ASSERT_EQ(spans.size(), 5u);
    for (const SoundSpan& span : spans) {
        // In 10 ms windows: the tone's ends fade in and out of the threshold.
        EXPECT_NEAR(static_cast<double>(span.end - span.start) / Rate, 0.05, 0.012);
        EXPECT_NEAR(ToneFrequency(Slice(heard, span.start, span.end), Rate), 440.0, 15.0);
    }
}

// A pause, a seek, the end of the file at a switch to another player's item
// and the next file at a switch to another Ogg item are heard within a
// quarter of a second: the recorded frame where the 440 Hz tone stops (or
// the next file's 1320 Hz begins), counted from the frames recorded when the
// command was given.
// Those lag the speaker by parec's latency, so the figure errs long.
enum class Command { Pause, Seek, Switch, SwitchToOgg };
struct CommandRow {
    const char* name;
    Command command;
};

class HeardCommandTest : public OggSoundTest, public ::testing::WithParamInterface<CommandRow> {
protected:
    std::size_t RecordedFrames() const
    {
        std::error_code ignored;
        return static_cast<std::size_t>(std::filesystem::file_size(dir.File("speaker.raw"), ignored) / 4);
    }
};

TEST_P(HeardCommandTest, IsHeardWithinAQuarterSecond)
{
    // 440 Hz in the first half, 1320 Hz in the second: the seek to 5 s
    // changes the tone.
    constexpr double Seconds = 8.0;
    const std::string path = EncodeTestFile(dir, Seconds, [](double t) {
        return 0.5 * std::sin(2 * std::numbers::pi * (t < Seconds / 2 ? 440.0 : 1320.0) * t);
    });
    playlist.Add(path);
    playlist.Add(EncodeTestFile(dir, 2.0, [](double t) { return 0.5 * std::sin(2 * std::numbers::pi * 1320.0 * t); },
                                "next"));
    state.PlayerKind = PlayerKinds::Ogg;
    auto player = std::make_unique<OggPlayer>(state, playlist, port, prompt);
    player->StartThread();
    std::this_thread::sleep_for(1500ms);
    const std::size_t given = RecordedFrames();
    switch (GetParam().command) {
    case Command::Pause:
        player->Pause();
        break;
    case Command::Seek:
        state.OggSeekMs = 5000;
        break;
    case Command::Switch:
        // As a double-click on a WAV item asks it.
        state.PlayerKind = PlayerKinds::MediaDevice;
        state.OggStopRequest = 1;
        break;
    case Command::SwitchToOgg:
        // As a double-click on another Ogg item asks it.
        state.CurrentItem = 1;
        state.OggStopRequest = 1;
        break;
    }
    std::this_thread::sleep_for(1000ms);
    recording.Stop();
    player->Resume();
    player.reset();
    heard = recording.FirstChannel();

    const std::size_t window = Frames(0.02);
    const auto toneAt = [&](std::size_t at) {
        const std::vector<double> part = Slice(heard, at, at + window);
        double energy = 0;
        for (const double x : part)
            energy += x * x;
        return std::sqrt(energy / static_cast<double>(part.size())) < 0.02 ? 0.0 : ToneFrequency(part, Rate);
    };
    ASSERT_GT(given, Frames(0.3));
    ASSERT_GT(heard.size(), given + Frames(0.8));
    ASSERT_NEAR(toneAt(given - Frames(0.2)), 440.0, 20.0) << "not playing when the command was given";
    // The window ending at `changed`: a change shows once it fills some of it.
    const bool toNext = GetParam().command == Command::SwitchToOgg;
    std::size_t changed = given;
    while (changed < heard.size() && (toNext ? std::abs(toneAt(changed - window) - 1320.0) > 30.0
                                             : std::abs(toneAt(changed - window) - 440.0) < 50.0))
        changed += Frames(0.005);
    const double late = static_cast<double>(changed - given) / Rate;
    std::printf("%s heard %.3f s after the command\n", GetParam().name, late);
    EXPECT_LT(late, 0.25);
    // And it stays changed: silence, or the second half's tone.
    const double after = toneAt(heard.size() - Frames(0.3));
    if (GetParam().command == Command::Seek || toNext)
        EXPECT_NEAR(after, 1320.0, 30.0);
    else
        EXPECT_EQ(after, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Commands, HeardCommandTest,
                         ::testing::Values(CommandRow{"Pause", Command::Pause}, CommandRow{"Seek", Command::Seek},
                                           CommandRow{"Switch", Command::Switch},
                                           CommandRow{"SwitchToOgg", Command::SwitchToOgg}),
                         [](const ::testing::TestParamInfo<CommandRow>& row) { return std::string(row.param.name); });

// The shown position against what is heard: a tone with 40 ms of silence
// from each whole second on. The moment the shown second turns to k is
// compared with the moment the nearest gap is heard, both counted in frames
// recorded from the speaker (the frames recorded when the second turned
// lag the speaker by parec's latency). Optionally after a seek by time at
// the first second.
struct PositionRow {
    const char* name;
    int channels;
    long rate;
    int seekMs = -1;
};

class HeardPositionTest : public OggSoundTest, public ::testing::WithParamInterface<PositionRow> {};

TEST_P(HeardPositionTest, TheShownSecondTurnsWhenItIsHeard)
{
    constexpr int Seconds = 6;
    oggfix::OggSpec spec;
    spec.channels = GetParam().channels;
    spec.rate = GetParam().rate;
    spec.frames = Seconds * spec.rate;
    const long rate = spec.rate;
    spec.signal = [rate](int, long frame) {
        const long within = frame % rate;
        return frame >= rate && within < rate / 25
                   ? 0.0f
                   : static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(frame) /
                                                       static_cast<double>(rate)));
    };
    const std::string path = dir.File("marked.ogg");
    ASSERT_TRUE(oggfix::WriteFile(path, oggfix::EncodeOgg(spec)));
    const auto recorded = [&] {
        std::error_code ignored;
        return static_cast<std::size_t>(std::filesystem::file_size(dir.File("speaker.raw"), ignored) / 4);
    };
    std::vector<std::size_t> turned(Seconds, 0);  // frame recorded when the shown second became k
    PlayOnce(path, [&] {
        int shown = 0;
        const auto deadline = Clock::now() + 20s;
        while (shown < Seconds - 1 && Clock::now() < deadline) {
            const int now = state.OggElapsedSeconds.load();
            if (now == 1 && GetParam().seekMs >= 0 && state.OggSeekMs.load() == -1 && turned[1] == 0)
                state.OggSeekMs = GetParam().seekMs;
            if (now != shown && now > 0 && now < Seconds) {
                turned[static_cast<std::size_t>(now)] = recorded();
                shown = now;
            }
            std::this_thread::sleep_for(1ms);
        }
    });

    const auto spans = SoundSpans(heard, Rate, 0.05, Frames(0.01));
    const int first = GetParam().seekMs >= 0 ? GetParam().seekMs / 1000 + 1 : 1;
    ASSERT_GE(spans.size(), static_cast<std::size_t>(Seconds - first)) << "the gaps were not heard";
    for (int k = first; k < Seconds; ++k) {
        SCOPED_TRACE("second " + std::to_string(k));
        ASSERT_GT(turned[static_cast<std::size_t>(k)], 0u);
        // A gap starts where a stretch of sound ends; a shown second more
        // than half a second off would be nearer another.
        const double shown = static_cast<double>(turned[static_cast<std::size_t>(k)]) / Rate;
        double gap = 0;
        for (const SoundSpan& span : spans)
            if (std::abs(static_cast<double>(span.end) / Rate - shown) < std::abs(gap - shown))
                gap = static_cast<double>(span.end) / Rate;
        std::printf("%s second %d shown %+.3f s from when it is heard\n", GetParam().name, k, shown - gap);
        EXPECT_NEAR(shown, gap, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HeardPositionTest,
                         ::testing::Values(PositionRow{"Stereo44k", 2, 44100}, PositionRow{"Mono8k", 1, 8000},
                                           PositionRow{"Stereo44kAfterASeek", 2, 44100, 2500},
                                           PositionRow{"Mono8kAfterASeek", 1, 8000, 2500}),
                         [](const ::testing::TestParamInfo<PositionRow>& row) { return std::string(row.param.name); });

TEST_F(OggSoundTest, ASeekToFiftyPerCentIsHeardNearTheMiddle)
{
    // A sweep: at t seconds into the file the tone is 300 + 50 t Hz.
    constexpr double Seconds = 10.0;
    const std::string path = EncodeTestFile(dir, Seconds, [](double t) {
        return 0.5 * std::sin(2 * std::numbers::pi * (300.0 * t + 25.0 * t * t));
    });
    PlayOnce(path, [&] {
        const auto deadline = Clock::now() + 10s;
        while (state.OggElapsedSeconds.load() < 2 && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        state.OggSeekPercent = 50;
    });

    const auto spans = SoundSpans(heard, Rate, 0.05, Frames(0.03));
    ASSERT_EQ(spans.size(), 1u);
    // The file's time at each 50 ms of what was heard, from its pitch.
    std::vector<double> fileTime;
    for (std::size_t at = spans[0].start; at + Frames(0.05) <= spans[0].end; at += Frames(0.05))
        fileTime.push_back((ToneFrequency(Slice(heard, at, at + Frames(0.05)), Rate) - 300.0) / 50.0);
    ASSERT_GT(fileTime.size(), 20u);
    EXPECT_NEAR(fileTime.front(), 0.0, 0.1);
    EXPECT_NEAR(fileTime[fileTime.size() - 2], Seconds, 0.15);

    // One jump forward, from about 2 s (the shown position when the seek
    // was asked for, which may run a little ahead of the sound while the
    // server's latency is only estimated; the queued sound is dropped) to
    // where the page at byte (file length / 100) * 50 starts: near the
    // middle, as near as the varying bit rate allows.
    std::size_t jump = 1;
    for (std::size_t i = 1; i < fileTime.size(); ++i)
        if (fileTime[i] - fileTime[i - 1] > fileTime[jump] - fileTime[jump - 1])
            jump = i;
    ASSERT_LT(jump + 2, fileTime.size());
    EXPECT_GT(fileTime[jump - 1], 1.7);
    EXPECT_LT(fileTime[jump - 1], 4.0);
    const double landing = LandingSeconds(path, 50);
    EXPECT_NEAR(landing, Seconds / 2, 1.0);
    // The window at the jump mixes both sides; the next starts up to 50 ms
    // after it.
    EXPECT_NEAR(fileTime[jump + 1] - 0.05, landing, 0.1);
    for (std::size_t i = 1; i + 1 < fileTime.size(); ++i) {
        if (i + 1 < jump || i > jump + 1) {
            EXPECT_NEAR(fileTime[i] - fileTime[i - 1], 0.05, 0.02) << "at " << i;
        }
    }
}

// A 5.1 file of one tone per channel, played into a six-channel sink whose
// monitor is recorded channel by channel: each tone is where the Vorbis
// order puts it (front left, centre, front right, rear left, rear right,
// LFE), as GStreamer's playbin (what gst-play-1.0 plays with) puts it too.
class SurroundTest : public ::testing::Test {
protected:
    static constexpr const char* SinkMap = "front-left,front-right,front-center,lfe,rear-left,rear-right";

    void SetUp() override
    {
        std::string line;
        ChildProcess load;
        ASSERT_TRUE(load.Start({"/usr/bin/pactl", "load-module", "module-null-sink", "sink_name=surround",
                                "channels=6", std::string("channel_map=") + SinkMap},
                               {}));
        ASSERT_TRUE(load.ReadLine(line, 10000));
        module = line;
        ASSERT_EQ(load.Wait(), 0);
        // The player's stream goes to the default output: this sink, named
        // for this process only.
        setenv("PULSE_SINK", "surround", 1);
    }

    void TearDown() override
    {
        unsetenv("PULSE_SINK");
        if (!module.empty())
            RunToEnd({"/usr/bin/pactl", "unload-module", module});
    }

    // The frequency heard on each of the sink's channels (SinkMap order)
    // while `play` plays.
    std::vector<double> Heard(const std::function<void()>& play)
    {
        SpeakerRecording recording(dir.File("surround.raw"), "surround.monitor", 6, SinkMap);
        EXPECT_TRUE(recording.Start());
        play();
        recording.Stop();
        std::vector<double> hz;
        for (int c = 0; c < 6; ++c) {
            const std::vector<double> x = recording.Channel(c);
            const auto spans = SoundSpans(x, Rate, 0.02, Frames(0.05));
            hz.push_back(spans.empty() ? 0.0 : ToneFrequency(Slice(x, spans[0].start, spans[0].end), Rate));
        }
        return hz;
    }

    fixtures::TempDir dir;
    std::string module;
};

TEST_F(SurroundTest, EachChannelOfAFiveOneFileIsHeardInItsPlace)
{
    // File channel c (Vorbis order FL, C, FR, RL, RR, LFE) holds 200 + 100 c
    // Hz; the LFE, which the encoder keeps to the lowest band, 80 Hz.
    oggfix::OggSpec spec;
    spec.channels = 6;
    spec.frames = Frames(1.5);
    spec.quality = 0.6f;
    spec.signal = [](int channel, long frame) {
        const double hz = channel == 5 ? 80.0 : 200.0 + 100.0 * channel;
        return static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(frame) / Rate));
    };
    const std::string path = dir.File("five_one.ogg");
    ASSERT_TRUE(oggfix::WriteFile(path, oggfix::EncodeOgg(spec)));
    // Sink order FL, FR, C, LFE, RL, RR.
    const std::vector<double> expected{200.0, 400.0, 300.0, 80.0, 500.0, 600.0};

    const std::vector<double> ours = Heard([&] {
        PulseOutput port;
        FakePrompt prompt;
        FakePlaylistView view;
        Playlist playlist(view);
        PlaybackState state;
        playlist.Add(path);
        state.PlayerKind = PlayerKinds::Ogg;
        OggPlayer player(state, playlist, port, prompt);
        player.StartThread();
        std::this_thread::sleep_for(1200ms);
    });
    const std::vector<double> gst = Heard([&] {
        RunToEnd({"/usr/bin/gst-launch-1.0", "-q", "playbin", "uri=file://" + path,
                  "audio-sink=pulsesink device=surround"});
    });
    for (int c = 0; c < 6; ++c) {
        EXPECT_NEAR(ours[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)], 5.0) << "channel " << c;
        EXPECT_NEAR(gst[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)], 5.0) << "GStreamer, channel " << c;
    }
}

}  // namespace
