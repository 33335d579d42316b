// The decoding thread over a scripted device and a real playlist: files
// play to their end and again 500 ms later, stop and seek requests, pause
// at the safe point, chained and non-Ogg files, missing files, a device
// that cannot be opened, and the end of the thread.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "console_text.h"
#include "fakes/fake_playlist_view.h"
#include "fakes/fake_prompt.h"
#include "fakes/scripted_output_port.h"
#include "fixtures/encode/audio_fixtures.h"
#include "fixtures/play/ogg_fixtures.h"
#include "play/ogg_player.h"
#include "play/playback_state.h"
#include "play/playlist.h"

namespace {

using oggfix::Bytes;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

oggfix::OggSpec Tone(double seconds, double hz = 440.0)
{
    oggfix::OggSpec spec;
    spec.frames = std::lround(seconds * 44100);
    spec.signal = [hz](int channel, long frame) {
        return static_cast<float>((channel == 0 ? 0.5 : 0.3) *
                                  std::sin(2 * std::numbers::pi * hz * static_cast<double>(frame) / 44100.0));
    };
    return spec;
}

// Tones with a little noise: several pages a second.
oggfix::OggSpec Noisy(double seconds)
{
    oggfix::OggSpec spec = Tone(seconds);
    spec.signal = [noise = 1u](int channel, long frame) mutable {
        noise = noise * 1103515245u + 12345u;
        const double n = static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
        return static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440.0 * (channel + 1) * static_cast<double>(frame) / 44100.0) + 0.1 * n);
    };
    return spec;
}

// Where `needle` (a few hundred bytes) first starts in `hay`; npos if nowhere.
std::size_t Find(const Bytes& hay, const Bytes& needle)
{
    const auto at = std::search(hay.begin(), hay.end(), std::boyer_moore_searcher(needle.begin(), needle.end()));
    return at == hay.end() ? std::string::npos : static_cast<std::size_t>(at - hay.begin());
}

bool StartsWith(const Bytes& whole, const Bytes& part)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

class OggPlayerTest : public ::testing::Test {
protected:
    ~OggPlayerTest() override { player.reset(); }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir.File(name);
        EXPECT_TRUE(oggfix::WriteFile(path, bytes));
        return path;
    }

    // Makes `path` the current item, as the transport's first Ogg play does.
    void Play(const std::string& path)
    {
        playlist.Add(path);
        state.CurrentItem = playlist.LastItem();
        state.PlayerKind = PlayerKinds::Ogg;
        player->StartThread();
    }

    std::vector<ScriptedOutputPort::Call> CallsNamed(const std::string& what) const
    {
        std::vector<ScriptedOutputPort::Call> calls;
        for (const auto& call : port.Calls())
            if (call.what == what)
                calls.push_back(call);
        return calls;
    }

    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
    {
        return port.WaitFor(condition, timeout);
    }

    // Waits until the thread waits for room (blocks held back): the number
    // of blocks outstanding then, or -1.
    int WaitForFullQueue()
    {
        int last = -1;
        auto since = Clock::now();
        const bool settled = WaitFor([&] {
            const int now = port.Outstanding();
            if (now != last) {
                last = now;
                since = Clock::now();
            }
            return now > 0 && Clock::now() - since >= 200ms;
        });
        return settled ? last : -1;
    }

    fixtures::TempDir dir;
    FakePlaylistView view;
    Playlist playlist{view};
    PlaybackState state;
    ScriptedOutputPort port;
    FakePrompt prompt;
    ConsoleText console;
    std::unique_ptr<OggPlayer> player = std::make_unique<OggPlayer>(state, playlist, port, prompt, console.Stream());
};

TEST_F(OggPlayerTest, PlaysTheFileToItsEndThenAgainFromItsStartHalfASecondLater)
{
    const Bytes file = oggfix::EncodeOgg(Tone(1.5));
    const Bytes pcm = oggfix::DecodePcm(file);
    EXPECT_EQ(state.OggTotalSeconds.load(), 0);
    Play(Write("tone.ogg", file));

    ASSERT_TRUE(WaitFor([&] { return port.Count("open") == 2 && port.Played().size() > pcm.size(); }));
    player.reset();

    const PcmFormat format = port.LastFormat();
    EXPECT_EQ(format.samplesPerSec, 44100u);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.bitsPerSample, 16);
    const Bytes played = port.Played();
    ASSERT_GT(played.size(), pcm.size());
    EXPECT_TRUE(StartsWith(played, pcm));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + static_cast<long>(played.size() - pcm.size()),
                           played.begin() + static_cast<long>(pcm.size())));
    EXPECT_EQ(state.OggTotalSeconds.load(), 1);

    // Every block of the first pass played before the device closed, and
    // the next pass opened it 500 ms after that.
    const auto resets = CallsNamed("reset");
    const auto closes = CallsNamed("close");
    const auto opens = CallsNamed("open");
    ASSERT_GE(resets.size(), 2u);
    EXPECT_EQ(resets[1].outstanding, 0);
    ASSERT_GE(closes.size(), 1u);
    EXPECT_GE(opens[1].at - closes[0].at, 495ms);
    EXPECT_LT(opens[1].at - closes[0].at, 1500ms);
    EXPECT_TRUE(console.Text().starts_with("\n"));
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(OggPlayerTest, AStopRequestEndsTheFileAtTheNextBlockAndDropsItsQueuedAudio)
{
    port.HoldDone(true);
    Play(Write("tone.ogg", oggfix::EncodeOgg(Tone(4.0))));
    const int full = WaitForFullQueue();
    ASSERT_GT(full, 0);

    // The thread is reading the next block, or waits for room with it in hand:
    // then it goes once a block has played, and the next read sees the request.
    state.OggStopRequest = 1;
    port.ReleaseBlocks(1);
    // Another item is to be heard now, not the rest of this one.
    ASSERT_TRUE(WaitFor([&] { return port.Count("close") >= 1; }, 2s));
    // Up to the close: the next file may be opened right after it.
    int written = 0, drains = 0;
    ScriptedOutputPort::Call lastReset;
    for (const auto& call : port.Calls()) {
        if (call.what == "close")
            break;
        written += call.what == "write" ? 1 : 0;
        drains += call.what == "drain" ? 1 : 0;
        if (call.what == "reset")
            lastReset = call;
    }
    EXPECT_TRUE(written == full || written == full + 1) << written;
    EXPECT_EQ(lastReset.what, "reset");
    EXPECT_EQ(lastReset.outstanding, written - 1);
    EXPECT_EQ(drains, 0);
    EXPECT_EQ(console.Text(), "\n");

    // The next cycle clears the request (the Ogg player is the current
    // choice) and plays the file again, without the pause between cycles:
    // a switch to another Ogg item is heard at once.
    port.HoldDone(false);
    ASSERT_TRUE(WaitFor([&] { return port.Count("open") == 2; }, 2s));
    const auto closes = CallsNamed("close");
    const auto opens = CallsNamed("open");
    EXPECT_LT(opens[1].at - closes[0].at, std::chrono::milliseconds(OggPlayer::CycleWaitMs));
    ASSERT_TRUE(WaitFor([&] { return port.Written() > 40; }));
    EXPECT_EQ(state.OggStopRequest.load(), 0);
}

// The sound server dies in the middle of a file: the file is not used up
// while nobody hears it, the position stays at what was heard, the message
// comes once, and once the device is back the file goes on from there.
TEST_F(OggPlayerTest, ALostDeviceHoldsTheFileWhereTheSoundStoppedUntilItIsBack)
{
    const Bytes file = oggfix::EncodeOgg(Tone(8.0));
    const Bytes pcm = oggfix::DecodePcm(file);
    port.HoldDone(true);
    Play(Write("tone.ogg", file));
    const int full = WaitForFullQueue();
    ASSERT_GT(full, 0);
    port.ReleaseBlocks(12);
    ASSERT_TRUE(WaitFor([&] { return port.Written() >= full + 11; }));
    ASSERT_GT(WaitForFullQueue(), 0);
    std::size_t heardBytes = 0;
    const auto blocks = port.Blocks();
    for (std::size_t i = 0; i < 12; ++i)
        heardBytes += blocks[i].size();

    prompt.HoldWorkers();  // the message stays on screen
    port.LoseDevice();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(prompt.Messages(), std::vector<std::string>{"시스템에 오디오 디바이스가 없군요."});
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(state.OggElapsedSeconds.load(), static_cast<int>(heardBytes / 4 / 44100));
    const std::size_t writtenWhileGone = port.Blocks().size();

    port.HoldDone(false);
    port.RestoreDevice();
    // Played on while the message is still up.
    const bool backWithBoxUp = WaitFor([&] { return port.Count("close") >= 2; });
    prompt.Release();
    ASSERT_TRUE(backWithBoxUp);
    EXPECT_EQ(prompt.Messages().size(), 1u);
    // From the reopen on: the file from what was heard last, to its end.
    Bytes after;
    const auto all = port.Blocks();
    for (std::size_t i = writtenWhileGone; i < all.size(); ++i)
        after.insert(after.end(), all[i].begin(), all[i].end());
    ASSERT_GE(after.size(), pcm.size() - heardBytes);
    EXPECT_TRUE(std::equal(pcm.begin() + static_cast<long>(heardBytes), pcm.end(), after.begin()));
}

TEST_F(OggPlayerTest, AStopRequestStaysWhileAnotherPlayerIsChosen)
{
    const std::string path = Write("tone.ogg", oggfix::EncodeOgg(Tone(1.0)));
    state.OggStopRequest = 1;
    playlist.Add(path);
    state.PlayerKind = PlayerKinds::MediaDevice;
    player->StartThread();

    // The current item is the media device's: nothing is tried, cycle after cycle.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(port.Count("open"), 0);
    EXPECT_EQ(state.OggStopRequest.load(), 1);
    EXPECT_EQ(console.Text(), "");
}

// A WAV, MP3 or video item current after an Ogg file belongs to another
// player: the thread leaves it alone, quietly, until an Ogg item is current.
TEST_F(OggPlayerTest, TheItemsOfOtherPlayersAreNotTried)
{
    Play(Write("tone.ogg", oggfix::EncodeOgg(Tone(0.5))));
    ASSERT_TRUE(WaitFor([&] { return port.Count("close") >= 1; }));
    for (const char* name : {"song.wav", "song.mp3", "clip.avi", "clip.wmv"}) {
        playlist.Add(Write(name, Bytes(100, 1)));
        state.CurrentItem = playlist.LastItem();
        if (std::string(name).ends_with("wav") || std::string(name).ends_with("mp3"))
            state.PlayerKind = PlayerKinds::MediaDevice;
        std::this_thread::sleep_for(700ms);
        state.PlayerKind = PlayerKinds::Ogg;
    }
    EXPECT_EQ(console.Text().find("ERROR"), std::string::npos) << console.Text();
}

// A file of exactly 1,000,050 bytes (about 16 s of loud noise at the
// highest quality, cut): a seek to 50 % goes to byte 500,000.
class OggSeekTest : public OggPlayerTest {
protected:
    static constexpr std::size_t FileBytes = 1'000'050;

    void SetUp() override
    {
        oggfix::OggSpec spec;
        spec.quality = 1.0f;
        spec.frames = 17 * 44100;
        spec.signal = [noise = 1u](int channel, long frame) mutable {
            noise = noise * 1103515245u + 12345u;
            const double n = static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
            return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440.0 * (channel + 1) * static_cast<double>(frame) / 44100.0) + 0.5 * n);
        };
        file = oggfix::EncodeOgg(spec);
        ASSERT_GT(file.size(), FileBytes);
        file.resize(FileBytes);
        pcm = oggfix::DecodePcm(file);
        path = Write("noise.ogg", file);
    }

    Bytes file;
    Bytes pcm;
    std::string path;
};

TEST_F(OggSeekTest, FiftyPerCentReadsOnFromByte500000AndShowsWhereItLanded)
{
    port.HoldDone(true);
    state.OggSeekPercent = 50;  // carried out after the first block
    Play(path);
    ASSERT_GT(WaitForFullQueue(), 0);
    // The first block, before the seek, is not heard after it.
    EXPECT_EQ(CallsNamed("reset").back().outstanding, 1);
    EXPECT_EQ(state.OggSeekPercent.load(), 0);

    const int total = state.OggTotalSeconds.load();
    EXPECT_EQ(total, static_cast<int>(pcm.size() / 4 / 44100));
    const int elapsed = state.OggElapsedSeconds.load();

    const auto blocks = port.Blocks();
    EXPECT_TRUE(StartsWith(pcm, blocks[0]));
    // From the second block on: the sound that the pages from byte 500,000
    // on hold, exactly as a clean decode of the file gives it.
    Bytes after;
    for (std::size_t i = 1; i < blocks.size(); ++i)
        after.insert(after.end(), blocks[i].begin(), blocks[i].end());
    const std::size_t at = Find(pcm, Bytes(after.begin(), after.begin() + 512));
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), pcm.begin() + static_cast<long>(at)));

    const auto pages = oggfix::SplitPages(file);
    const auto next = std::find_if(pages.begin(), pages.end(), [](const oggfix::Page& p) { return p.offset >= 500'000; });
    ASSERT_NE(next, pages.end());
    ASSERT_NE(next, pages.begin());
    const auto frame = static_cast<std::int64_t>(at / 4);
    // The position shown is what is heard: the first sample after the seek,
    // for none of the blocks decoded since has been played.
    EXPECT_EQ(elapsed, static_cast<int>(frame / 44100));
    EXPECT_NEAR(elapsed, total / 2, 1);
    EXPECT_GE(frame, std::prev(next)->Granule() - 4096);
    EXPECT_LE(frame, next->Granule());
}

// The desktop's seek by time lands on the very sample, not the page.
TEST_F(OggSeekTest, ByTimeReadsOnFromThatSample)
{
    port.HoldDone(true);
    state.OggSeekMs = 5000;  // carried out after the first block
    Play(path);
    ASSERT_GT(WaitForFullQueue(), 0);
    EXPECT_EQ(state.OggSeekMs.load(), -1);
    EXPECT_GE(state.OggElapsedSeconds.load(), 5);
    EXPECT_LE(state.OggElapsedSeconds.load(), 6);
    const auto blocks = port.Blocks();
    ASSERT_GE(blocks.size(), 2u);
    const std::size_t at = 5u * 44100 * 4;
    ASSERT_LT(at + blocks[1].size(), pcm.size());
    EXPECT_TRUE(std::equal(blocks[1].begin(), blocks[1].end(), pcm.begin() + static_cast<long>(at)));
}

// The player's own volume scales the decoded samples before they are queued.
TEST_F(OggSeekTest, VolumeScalesTheSamples)
{
    port.HoldDone(true);
    state.OggVolume = 500;
    Play(path);
    ASSERT_GT(WaitForFullQueue(), 0);
    Bytes played;
    for (const Bytes& block : port.Blocks())
        played.insert(played.end(), block.begin(), block.end());
    ASSERT_GE(played.size(), 4096u);
    for (std::size_t i = 0; i + 1 < 4096; i += 2) {
        const auto original = static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8));
        const auto heard = static_cast<std::int16_t>(played[i] | (played[i + 1] << 8));
        ASSERT_EQ(heard, original * 500 / 1000) << "sample " << i / 2;
    }
}

TEST_F(OggSeekTest, ZeroIsNoRequest)
{
    port.HoldDone(true);
    Play(path);
    ASSERT_GT(WaitForFullQueue(), 0);
    const int written = port.Written();
    state.OggSeekPercent = 0;  // the slider at its left end
    port.ReleaseBlocks(20);
    ASSERT_TRUE(WaitFor([&] { return port.Written() >= written + 10; }));

    EXPECT_TRUE(StartsWith(pcm, port.Played()));
}

TEST_F(OggPlayerTest, AChainedFilePlaysEveryLinkThenStartsAgain)
{
    // A first stream of several pages, then one of a single page of sound.
    const Bytes first = oggfix::EncodeOgg(Noisy(3.0));
    oggfix::OggSpec second = Tone(1.0, 880.0);
    second.serial = 2;
    Bytes chained = first;
    const Bytes more = oggfix::EncodeOgg(second);
    chained.insert(chained.end(), more.begin(), more.end());
    Play(Write("chained.ogg", chained));

    ASSERT_TRUE(WaitFor([&] { return port.Count("open") == 2; }));
    player.reset();
    EXPECT_TRUE(console.Text().starts_with("\n"));
    EXPECT_EQ(state.OggTotalSeconds.load(), 4);
    Bytes pcm = oggfix::DecodePcm(first);
    ASSERT_EQ(pcm.size(), 3u * 44100 * 4);
    const Bytes secondPcm = oggfix::DecodePcm(more);
    pcm.insert(pcm.end(), secondPcm.begin(), secondPcm.end());
    EXPECT_TRUE(StartsWith(port.Played(), pcm));
}

// An item before the playing one deleted while it plays: the file plays
// again in the next cycle, not the one that moved into its old place.
TEST_F(OggPlayerTest, DeletingAnItemAboveKeepsTheSameFilePlayingAgain)
{
    const Bytes playing = oggfix::EncodeOgg(Tone(0.5, 440.0));
    playlist.Add(Write("above.ogg", oggfix::EncodeOgg(Tone(0.5, 330.0))));
    playlist.Add(Write("playing.ogg", playing));
    playlist.Add(Write("below.ogg", oggfix::EncodeOgg(Tone(0.5, 880.0))));
    state.CurrentItem = 1;
    state.PlayerKind = PlayerKinds::Ogg;
    player->StartThread();
    ASSERT_TRUE(WaitFor([&] { return port.Count("open") == 1; }));

    playlist.DeleteItem(0, state.CurrentItem);

    ASSERT_TRUE(WaitFor([&] { return port.Count("close") == 2; }));
    player.reset();
    const Bytes pcm = oggfix::DecodePcm(playing);
    Bytes twice = pcm;
    twice.insert(twice.end(), pcm.begin(), pcm.end());
    EXPECT_TRUE(port.Played() == twice);
}

struct NotVorbisRow {
    const char* name;
    Bytes (*make)();
    bool looksVorbis = false;  // its first packet is Vorbis: only the decoder finds the fault
};

class NotVorbisTest : public OggPlayerTest, public ::testing::WithParamInterface<NotVorbisRow> {};

// What the first bytes show to be another player's is never tried; a file
// that only the decoder finds wrong is tried again each cycle. Neither
// shows a message.
TEST_P(NotVorbisTest, IsTriedAgainEachCycleWithoutAMessageUnlessItsBytesSayOtherwise)
{
    const auto started = Clock::now();
    Play(Write("not_vorbis", GetParam().make()));

    const std::string line = "ERROR: Failed to open input as vorbis\n";
    if (GetParam().looksVorbis) {
        ASSERT_TRUE(WaitFor([&] { return console.Count(line) >= 3; }));
        // Three tries take two pauses of 500 ms.
        EXPECT_GE(Clock::now() - started, 990ms);
    } else {
        std::this_thread::sleep_for(1200ms);
    }
    player.reset();
    EXPECT_EQ(console.Text().size(), line.size() * static_cast<std::size_t>(console.Count(line)));
    EXPECT_EQ(console.Count(line) > 0, GetParam().looksVorbis);
    EXPECT_EQ(port.Count("open"), 0);
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotVorbisTest,
    ::testing::Values(NotVorbisRow{"Wav",
                                   [] {
                                       fixtures::WavSpec wav;
                                       wav.samples = fixtures::Pcm16Le(fixtures::Tone(4410, 44100, {440.0, 440.0}));
                                       return fixtures::WavFile(wav);
                                   }},
                      NotVorbisRow{"OpusInOgg", oggfix::OpusStream},
                      // Each refusal of this one leaks inside libvorbisfile: it is asked once only.
                      NotVorbisRow{"ChainedWithABrokenSecondStream",
                                   [] {
                                       oggfix::OggSpec second = Tone(1.0);
                                       second.serial = 2;
                                       auto pages = oggfix::SplitPages(oggfix::EncodeOgg(second));
                                       pages[0].body[11] = 0;  // no channels
                                       oggfix::FixChecksum(pages[0]);
                                       Bytes file = oggfix::EncodeOgg(Noisy(2.0));
                                       const Bytes broken = oggfix::JoinPages(pages);
                                       file.insert(file.end(), broken.begin(), broken.end());
                                       return file;
                                   },
                                   true}),
    [](const ::testing::TestParamInfo<NotVorbisRow>& row) { return std::string(row.param.name); });

TEST_F(OggPlayerTest, AMissingFileWritesTheSystemsReason)
{
    Play(dir.File("gone.ogg"));
    ASSERT_TRUE(WaitFor([&] { return !console.Text().empty(); }));
    player.reset();
    EXPECT_TRUE(console.Text().starts_with("ERROR: Failed to open input file: No such file or directory\n"));
    EXPECT_EQ(port.Count("open"), 0);
}

TEST_F(OggPlayerTest, ADeviceThatCannotOpenShowsItsMessageOncePerCycle)
{
    port.FailOpenWith(OutputResult::BadFormat);
    prompt.HoldWorkers();  // the user is slow to press OK
    Play(Write("tone.ogg", oggfix::EncodeOgg(Tone(1.0))));

    ASSERT_TRUE(prompt.WaitForHeldWorkers(1, 5s));
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(prompt.Messages().size(), 1u);  // the thread waits for the box
    const auto released = Clock::now();
    prompt.Release();
    ASSERT_TRUE(prompt.WaitForMessages(2, 5s));
    EXPECT_GE(Clock::now() - released, 495ms);

    player.reset();
    for (const auto& text : prompt.Messages())
        EXPECT_EQ(text, "지원되지 않는 오디오 포맷입니다.");
    EXPECT_FALSE(prompt.FromOwner(0));
    EXPECT_EQ(port.Written(), 0);
}

TEST_F(OggPlayerTest, PauseStopsBeforeTheNextReadAndResumeGoesOnWhereItStopped)
{
    const Bytes file = oggfix::EncodeOgg(Tone(6.0));
    const Bytes pcm = oggfix::DecodePcm(file);
    player->Pause();  // before the first cycle: nothing opens
    Play(Write("tone.ogg", file));
    ASSERT_TRUE(player->WaitUntilParked(5s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(port.Count("open"), 0);

    port.HoldDone(true);
    player->Resume();
    ASSERT_GT(WaitForFullQueue(), 0);
    player->Pause();
    port.ReleaseBlocks(1);  // room for the write before the safe point
    ASSERT_TRUE(player->WaitUntilParked(5s));
    const int written = port.Written();
    // What was handed to the device is held there, not played out.
    const int outstanding = port.Outstanding();
    EXPECT_GT(outstanding, 0);
    EXPECT_EQ(port.Count("hold"), 1);
    port.HoldDone(false);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(port.Written(), written);
    EXPECT_EQ(port.Outstanding(), outstanding);

    player->Resume();
    ASSERT_TRUE(WaitFor([&] { return port.Count("close") == 1; }));
    EXPECT_EQ(port.Played(), pcm);  // nothing lost, nothing twice
}

int NiceOfThisThread()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Whether this process may raise a thread's priority (root, CAP_SYS_NICE).
bool MayRaisePriority()
{
    bool allowed = false;
    std::thread([&] {
        allowed = setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), NiceOfThisThread() - 1) == 0;
    }).join();
    return allowed;
}

TEST_F(OggPlayerTest, TheDecodingThreadAloneRunsHigherWhileAFilePlaysAndNormalFromTheNextCycle)
{
    if (!MayRaisePriority())
        GTEST_SKIP() << "no privilege to raise priorities";
    const int mine = NiceOfThisThread();
    std::atomic<long> decodingThread{0};
    port.OnWrite([&](int) { decodingThread = syscall(SYS_gettid); });
    port.HoldDone(true);
    Play(Write("tone.ogg", oggfix::EncodeOgg(Tone(2.0))));
    ASSERT_GT(WaitForFullQueue(), 0);
    const auto niceOfDecoding = [&] { return getpriority(PRIO_PROCESS, static_cast<id_t>(decodingThread.load())); };
    const int raised = niceOfDecoding();
    // The window's thread (this one) and the others keep theirs.
    EXPECT_EQ(NiceOfThisThread(), mine);

    // The next cycle finds a missing file: its start puts the priority back.
    playlist.Add(dir.File("gone.ogg"));
    state.CurrentItem = playlist.LastItem();
    port.HoldDone(false);
    ASSERT_TRUE(WaitFor([&] { return console.Text().find("ERROR: Failed to open input file") != std::string::npos; }));
    const int normal = niceOfDecoding();
    EXPECT_EQ(raised, std::max(-20, normal - 10));
    EXPECT_LT(raised, normal);
    EXPECT_EQ(NiceOfThisThread(), mine);
}

TEST_F(OggPlayerTest, EndingThePlayerDropsTheQueueAtOnce)
{
    port.HoldDone(true);
    Play(Write("tone.ogg", oggfix::EncodeOgg(Tone(4.0))));
    const int full = WaitForFullQueue();
    ASSERT_GT(full, 0);

    const auto before = Clock::now();
    player.reset();
    EXPECT_LT(Clock::now() - before, 1s);
    const auto calls = port.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].what, "reset");
    EXPECT_EQ(calls[calls.size() - 2].outstanding, full);
    EXPECT_EQ(calls.back().what, "close");
    EXPECT_FALSE(port.IsOpen());
}

// Half a second ahead of the speaker at most, whatever the rate: at 2 kHz
// mono the reads are short and a few of them fill the queue.
TEST_F(OggPlayerTest, TheQueueHoldsHalfASecondAtAnyRate)
{
    for (const long rate : {2000L, 44100L}) {
        oggfix::OggSpec spec;
        spec.channels = rate == 2000 ? 1 : 2;
        spec.rate = rate;
        spec.frames = 4 * rate;
        port.HoldDone(true);
        Play(Write("rate" + std::to_string(rate) + ".ogg", oggfix::EncodeOgg(spec)));
        ASSERT_GT(WaitForFullQueue(), 0);
        std::size_t queued = 0;
        const auto blocks = port.Blocks();
        for (std::size_t i = blocks.size() - static_cast<std::size_t>(port.Outstanding()); i < blocks.size(); ++i)
            queued += blocks[i].size();
        const double seconds = static_cast<double>(queued) / static_cast<double>(rate * 2 * spec.channels);
        EXPECT_LE(seconds, 0.5) << rate;
        EXPECT_GT(seconds, 0.35) << rate;
        // A new player for the next rate.
        player.reset();
        port.HoldDone(false);
        player = std::make_unique<OggPlayer>(state, playlist, port, prompt, console.Stream());
    }
}

}  // namespace
