// The libpulse output device against the test sound server: blocks are
// done once they have played, a drain plays out even a short end, Reset
// drops the rest at once, formats the server cannot play are refused, and
// without a server there is no device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "fakes/fake_playlist_view.h"
#include "fakes/fake_prompt.h"
#include "fixtures/play/ogg_fixtures.h"
#include "play/backends/pulse_output.h"
#include "play/ogg_player.h"
#include "play/playback_state.h"
#include "play/playlist.h"
#include "record/child_process.h"
#include "record/temp_folder.h"
#include "support/speaker_recording.h"
#include "support/tone_analysis.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t BlockBytes = 4096;  // 1024 stereo frames, about 23 ms

// Blocks of a 440 Hz tone, and the done reports they get.
class Blocks {
public:
    explicit Blocks(int count) : m_Data(static_cast<std::size_t>(count) * BlockBytes), m_Blocks(static_cast<std::size_t>(count))
    {
        for (std::size_t frame = 0; frame < m_Data.size() / 4; ++frame) {
            const auto v = static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(frame) / 44100.0));
            for (std::size_t b = 0; b < 4; ++b)
                m_Data[frame * 4 + b] = static_cast<unsigned char>(static_cast<std::uint16_t>(v) >> (8 * (b % 2)));
        }
        for (std::size_t i = 0; i < m_Blocks.size(); ++i)
            m_Blocks[i] = OutputBlock{m_Data.data() + i * BlockBytes, BlockBytes};
    }

    BlockDoneFn Done()
    {
        return [this](OutputBlock* block) {
            std::lock_guard<std::mutex> hold(m_Mutex);
            m_Done.push_back(block);
        };
    }

    void WriteAll(OutputPort& port)
    {
        for (OutputBlock& block : m_Blocks)
            ASSERT_EQ(port.Write(&block), OutputResult::NoError);
    }

    OutputBlock* At(std::size_t i) { return &m_Blocks[i]; }

    std::size_t DoneCount() const
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        return m_Done.size();
    }

    // Every block reported once, in the order written.
    bool AllDoneInOrder() const
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        if (m_Done.size() != m_Blocks.size())
            return false;
        for (std::size_t i = 0; i < m_Done.size(); ++i)
            if (m_Done[i] != &m_Blocks[i])
                return false;
        return true;
    }

    bool WaitForDone(std::size_t count, std::chrono::milliseconds timeout) const
    {
        const auto deadline = Clock::now() + timeout;
        while (DoneCount() < count) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

private:
    std::vector<unsigned char> m_Data;
    std::vector<OutputBlock> m_Blocks;
    mutable std::mutex m_Mutex;
    std::vector<OutputBlock*> m_Done;
};

PcmFormat Format(int channels, std::uint32_t rate, int bits)
{
    PcmFormat format;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    format.blockAlign = channels * bits / 8;
    format.avgBytesPerSec = rate * static_cast<std::uint32_t>(format.blockAlign);
    return format;
}

class RealOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(port.DeviceCount(), 1) << "no output device: start scripts/sound-server.sh and export what it prints";
    }

    PulseOutput port;
};

TEST_F(RealOutputTest, ABlockIsDoneOnceItHasPlayedNotWhenItIsHandedOver)
{
    Blocks blocks(50);  // 1.16 s
    ASSERT_EQ(port.Open(Format(2, 44100, 16), blocks.Done()), OutputResult::NoError);
    const auto written = Clock::now();
    blocks.WriteAll(port);

    std::this_thread::sleep_for(300ms);
    EXPECT_LT(blocks.DoneCount(), 20u);
    ASSERT_TRUE(blocks.WaitForDone(50, 5s));
    const auto played = Clock::now() - written;
    EXPECT_GE(played, 1000ms);
    EXPECT_LT(played, 2500ms);
    EXPECT_TRUE(blocks.AllDoneInOrder());
    EXPECT_EQ(port.Close(), OutputResult::NoError);
}

TEST_F(RealOutputTest, PastItsFirstSecondAStreamIsReportedBlockByBlockAsItPlays)
{
    // Settled, the device looks at the clock when the oldest block is due,
    // not every few milliseconds: still no block early, none held back.
    // Written as the decoder writes, never more than 0.4 s ahead. The
    // monitor is listened to meanwhile: unheard, the null sink buffers a
    // second and more, and the stream's clock rightly counts that as not
    // yet heard.
    constexpr int Count = 130;  // 3 s
    constexpr std::size_t Ahead = 17;
    Blocks blocks(Count);
    TempFolder folder("parlando-output-test");
    SpeakerRecording heard(folder.File("speaker.raw"));
    ASSERT_TRUE(heard.Start());
    std::mutex mutex;
    std::vector<Clock::time_point> doneAt;
    BlockDoneFn done = blocks.Done();
    ASSERT_EQ(port.Open(Format(2, 44100, 16),
                        [&](OutputBlock* block) {
                            {
                                std::lock_guard<std::mutex> hold(mutex);
                                doneAt.push_back(Clock::now());
                            }
                            done(block);
                        }),
              OutputResult::NoError);
    const auto written = Clock::now();
    for (std::size_t i = 0; i < static_cast<std::size_t>(Count); ++i) {
        while (i >= Ahead && blocks.DoneCount() + Ahead <= i)
            std::this_thread::sleep_for(2ms);
        ASSERT_EQ(port.Write(blocks.At(i)), OutputResult::NoError);
    }
    ASSERT_TRUE(blocks.WaitForDone(Count, 8s));
    std::this_thread::sleep_for(300ms);
    heard.Stop();
    EXPECT_TRUE(blocks.AllDoneInOrder());
    // Heard whole, without a break.
    const auto spans = SoundSpans(heard.FirstChannel(), SpeakerRecording::Rate, 0.05, 441);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(static_cast<double>(spans[0].end - spans[0].start) / SpeakerRecording::Rate, 3.0, 0.05);
    const double blockSeconds = static_cast<double>(BlockBytes) / (4 * 44100.0);
    double earliest = 1e9, latest = -1e9;
    std::lock_guard<std::mutex> hold(mutex);
    for (std::size_t i = 0; i < doneAt.size(); ++i) {
        // How long after its sound could first have ended each block was reported.
        const double late = std::chrono::duration<double>(doneAt[i] - written).count() -
                            static_cast<double>(i + 1) * blockSeconds;
        EXPECT_GE(late, -0.005) << "block " << i << " reported before it could have played";
        // Settled, and before the stream runs dry at its end.
        if (static_cast<double>(i + 1) * blockSeconds > 1.3 && i + 10 < doneAt.size()) {
            earliest = std::min(earliest, late);
            latest = std::max(latest, late);
        }
    }
    // The same delay (the stream's start and latency) for every settled block.
    EXPECT_LT(latest - earliest, 0.05);
    EXPECT_EQ(port.Close(), OutputResult::NoError);
}

TEST_F(RealOutputTest, AfterRunningDryItPlaysWhatComesNext)
{
    // As after a pause of the decoding thread: the sink has run out, for a
    // moment and for longer than the stream's clock is followed closely.
    // The monitor is listened to: unheard, a fresh test server's null sink
    // never reports the stream run dry, and its clock runs on meanwhile.
    Blocks first(10), second(10), third(10);
    std::atomic<Blocks*> current{&first};
    TempFolder folder("parlando-output-test");
    SpeakerRecording heard(folder.File("speaker.raw"));
    ASSERT_TRUE(heard.Start());
    ASSERT_EQ(port.Open(Format(2, 44100, 16), [&](OutputBlock* block) { current.load()->Done()(block); }),
              OutputResult::NoError);
    first.WriteAll(port);
    ASSERT_TRUE(first.WaitForDone(10, 3s));
    for (auto [next, dry] : {std::pair{&second, 500ms}, std::pair{&third, 1500ms}}) {
        std::this_thread::sleep_for(dry);
        current = next;
        const auto written = Clock::now();
        next->WriteAll(port);
        ASSERT_TRUE(next->WaitForDone(10, 3s)) << "dry for " << dry.count() << " ms";
        const auto took = Clock::now() - written;
        EXPECT_GE(took, 200ms) << "dry for " << dry.count() << " ms";
        EXPECT_LT(took, 1000ms) << "dry for " << dry.count() << " ms";
        EXPECT_TRUE(next->AllDoneInOrder());
    }
    std::this_thread::sleep_for(300ms);
    heard.Stop();
    // Each run of blocks heard whole (0.23 s), apart.
    const auto spans = SoundSpans(heard.FirstChannel(), SpeakerRecording::Rate, 0.05, 441);
    ASSERT_EQ(spans.size(), 3u);
    for (const SoundSpan& span : spans)
        EXPECT_NEAR(static_cast<double>(span.end - span.start) / SpeakerRecording::Rate, 0.232, 0.03);
    EXPECT_EQ(port.Close(), OutputResult::NoError);
}

TEST_F(RealOutputTest, ResetDropsWhatIsUnplayedAtOnceAndTheDevicePlaysOnAfterIt)
{
    Blocks first(100);  // 2.3 s
    Blocks second(10);
    std::atomic<Blocks*> current{&first};
    ASSERT_EQ(port.Open(Format(2, 44100, 16), [&](OutputBlock* block) { current.load()->Done()(block); }),
              OutputResult::NoError);
    first.WriteAll(port);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(port.Close(), OutputResult::StillPlaying);

    const auto before = Clock::now();
    ASSERT_EQ(port.Reset(), OutputResult::NoError);
    EXPECT_LT(Clock::now() - before, 300ms);
    EXPECT_TRUE(first.AllDoneInOrder());

    current = &second;
    second.WriteAll(port);
    ASSERT_TRUE(second.WaitForDone(10, 3s));
    EXPECT_EQ(port.Close(), OutputResult::NoError);
    EXPECT_EQ(port.Write(nullptr), OutputResult::InvalidHandle);
}

struct FormatRow {
    const char* name;
    int channels;
    std::uint32_t rate;
    int bits;
    int result;
};

class RealOutputFormatTest : public RealOutputTest, public ::testing::WithParamInterface<FormatRow> {};

TEST_P(RealOutputFormatTest, OpensWhatTheServerCanPlayOnly)
{
    const FormatRow& row = GetParam();
    Blocks none(0);
    EXPECT_EQ(port.Open(Format(row.channels, row.rate, row.bits), none.Done()), row.result);
    if (row.result == OutputResult::NoError)
        EXPECT_EQ(port.Close(), OutputResult::NoError);
    else
        EXPECT_EQ(port.Close(), OutputResult::InvalidHandle);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RealOutputFormatTest,
    ::testing::Values(FormatRow{"Stereo16At44100", 2, 44100, 16, OutputResult::NoError},
                      FormatRow{"Mono8At11025", 1, 11025, 8, OutputResult::NoError},
                      FormatRow{"SixChannelsAt48000", 6, 48000, 16, OutputResult::NoError},
                      FormatRow{"ThirtyThreeChannels", 33, 44100, 16, OutputResult::BadFormat},
                      FormatRow{"Rate400000", 2, 400000, 16, OutputResult::BadFormat},
                      FormatRow{"RateZero", 2, 0, 16, OutputResult::BadFormat},
                      FormatRow{"TwentyFourBits", 2, 44100, 24, OutputResult::BadFormat}),
    [](const ::testing::TestParamInfo<FormatRow>& row) { return std::string(row.param.name); });

// The whole way: a file whose format the server refuses gets the format
// message from the decoding thread, once per pass, and nothing plays.
struct RefusedFileRow {
    const char* name;
    int channels;
    std::uint32_t rate;  // written into the identification header
};

class RefusedFileTest : public ::testing::TestWithParam<RefusedFileRow> {};

TEST_P(RefusedFileTest, ShowsTheFormatMessage)
{
    oggfix::OggSpec spec;
    spec.channels = GetParam().channels;
    spec.frames = 4410;
    auto pages = oggfix::SplitPages(oggfix::EncodeOgg(spec));
    ASSERT_FALSE(pages.empty());
    for (std::size_t i = 0; i < 4; ++i)
        pages[0].body[12 + i] = static_cast<unsigned char>(GetParam().rate >> (8 * i));
    oggfix::FixChecksum(pages[0]);
    TempFolder folder("ogg_refused");
    const std::string path = folder.File("refused.ogg");
    ASSERT_TRUE(oggfix::WriteFile(path, oggfix::JoinPages(pages)));

    PulseOutput port;
    FakePrompt prompt;
    FakePlaylistView view;
    Playlist playlist(view);
    PlaybackState state;
    playlist.Add(path);
    state.PlayerKind = PlayerKinds::Ogg;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    {
        OggPlayer player(state, playlist, port, prompt, quiet);
        player.StartThread();
        EXPECT_TRUE(prompt.WaitForMessages(2, 10s));
    }
    std::fclose(quiet);
    ASSERT_GE(prompt.Messages().size(), 2u);
    EXPECT_EQ(prompt.Messages()[0], "지원되지 않는 오디오 포맷입니다.");
    EXPECT_EQ(prompt.Messages()[1], "지원되지 않는 오디오 포맷입니다.");
    EXPECT_EQ(state.OggElapsedSeconds.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest,
                         ::testing::Values(RefusedFileRow{"ThirtyThreeChannels", 33, 44100},
                                           RefusedFileRow{"Rate400000", 2, 400000}),
                         [](const ::testing::TestParamInfo<RefusedFileRow>& row) { return std::string(row.param.name); });

TEST(UnreachableServer, TheDecodingThreadSaysThereIsNoAudioDevice)
{
    TempFolder folder("ogg_unreachable");
    const std::string config = folder.File("client.conf");
    std::ofstream(config) << "autospawn = no\n";
    oggfix::OggSpec spec;
    spec.frames = 44100;
    ASSERT_TRUE(oggfix::WriteFile(folder.File("tone.ogg"), oggfix::EncodeOgg(spec)));
    ChildProcess probe;
    ASSERT_TRUE(probe.Start({OGG_PLAY_PROBE_PATH, folder.File("tone.ogg"), "0.8"},
                            {"PULSE_SERVER=unix:" + folder.File("no-such-socket"),
                             "XDG_RUNTIME_DIR=" + folder.Path(), "HOME=" + folder.Path(),
                             "PULSE_CLIENTCONFIG=" + config}));
    std::string line;
    ASSERT_TRUE(probe.ReadLine(line, 60000));
    EXPECT_EQ(line, "message: 오디오 디바이스가 없군요.");
    const int status = probe.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

class LostServer : public ::testing::TestWithParam<LossRow> {};

// The sound server goes away while a file plays, and comes back: the
// thread says once that the device is gone, uses nothing of the file
// meanwhile, and plays on once the server is back, without a new port, the
// message still on screen. A server of its own, so that the shared one
// stays up.
TEST_P(LostServer, PlaybackWaitsForTheServerAndGoesOnOnceItIsBack)
{
    TempFolder folder("ogg_lost_server");
    const std::string serverDir = folder.File("server");
    const auto runScript = [&](const char* command) { return SoundServerScript(SOUND_SERVER_SCRIPT, command, serverDir); };
    ASSERT_EQ(runScript("start"), 0);
    oggfix::OggSpec spec;
    spec.frames = 30 * 44100;
    ASSERT_TRUE(oggfix::WriteFile(folder.File("long.ogg"), oggfix::EncodeOgg(spec)));
    const std::string server = "unix:" + serverDir + "/runtime/native";
    ChildProcess probe;
    ASSERT_TRUE(probe.Start({OGG_PLAY_PROBE_PATH, folder.File("long.ogg"), "10"},
                            {"XDG_RUNTIME_DIR=" + serverDir + "/runtime", "PULSE_SERVER=" + server}));
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(runScript(GetParam().gone), 0);

    std::string line;
    ASSERT_TRUE(probe.ReadLine(line, 5000));
    EXPECT_EQ(line, "message: 시스템에 오디오 디바이스가 없군요.");
    // Once, not at every try.
    EXPECT_FALSE(probe.ReadLine(line, 2500)) << line;

    ASSERT_EQ(runScript(GetParam().back), 0);
    const char* shared = std::getenv("PULSE_SERVER");
    const std::string sharedServer = shared != nullptr ? shared : "";
    setenv("PULSE_SERVER", server.c_str(), 1);
    SpeakerRecording heard(folder.File("speaker.raw"));
    const bool recording = heard.Start();
    setenv("PULSE_SERVER", sharedServer.c_str(), 1);
    ASSERT_TRUE(recording);
    std::this_thread::sleep_for(2500ms);
    heard.Stop();
    const std::vector<double> x = heard.FirstChannel();
    const auto spans = SoundSpans(x, SpeakerRecording::Rate, 0.05, 4410);
    ASSERT_FALSE(spans.empty()) << "the sound did not come back";
    EXPECT_NEAR(ToneFrequency(std::vector<double>(x.begin() + static_cast<long>(spans[0].start),
                                                  x.begin() + static_cast<long>(spans[0].end)),
                              SpeakerRecording::Rate),
                440.0, 2.0);

    ASSERT_TRUE(probe.ReadLine(line, 15000));
    EXPECT_EQ(line.rfind("cpu: ", 0), 0u) << line;
    const int status = probe.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    runScript("stop");
}

INSTANTIATE_TEST_SUITE_P(Losses, LostServer,
                         ::testing::ValuesIn(ServerLosses),
                         [](const ::testing::TestParamInfo<LossRow>& row) { return std::string(row.param.name); });

}  // namespace
