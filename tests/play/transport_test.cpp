// The transport's commands as a table over its three players (scripted),
// the classification of paths, and what the status timer is given to show.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/call_log.h"
#include "fakes/fake_players.h"
#include "fakes/fake_playlist_view.h"
#include "fakes/fake_prompt.h"
#include "play/media_type.h"
#include "play/playback_state.h"
#include "play/playlist.h"
#include "play/transport.h"
#include "record/temp_folder.h"

namespace {

using Calls = std::vector<std::string>;

// The only message the prompt is expected to show, and only when the play command meets a playlist
// that has been cleared.
constexpr char kSelectFileFirst[] = "재생할 파일을 선택해 주세요";

// Builds a Transport over fakes that all write to one CallLog, so calls to the media device, the
// Ogg thread and the video graph land in a single ordered list that the cases compare whole.
class TransportFixture {
protected:
    // The one path the fake media device refuses to open; the unopenable rows use exactly this
    // path.
    TransportFixture() : device(log), ogg(log), video(log) { device.unopenable = {"/m/gone.wav"}; }

    // "dbl N": a double-click with the selection mark at N; "play": button
    // 1042; "seek P": the slider dragged to P; "bigger", "smaller"; "clear":
    // button 1046; "del N": the Delete key on item N; "stop": the media keys'
    // stop; "end": the media device played its file to the end; "video end",
    // "video fail": the graph played to its end or failed.
    void Do(const std::vector<std::string>& actions)
    {
        // Actions run in order against the same transport, so each one sees the state the earlier
        // ones left.
        for (const std::string& action : actions) {
            std::istringstream words(action);
            std::string verb;
            int number = 0;
            // When no number follows, or the second word is not a number, extraction fails and
            // number stays 0; the "video end" and "video fail" actions are therefore matched
            // further down by the whole string, since their verb is only "video".
            words >> verb >> number;
            if (verb == "dbl") {
                // The mark is set on the fake view before activating, because ActivateItem takes
                // the item from the view; -1 stands for no selection and activates nothing.
                view.selectionMark = number;
                transport.ActivateItem();
            } else if (verb == "play") {
                transport.PlayPause();
            } else if (verb == "seek") {
                // The number is a percent: on the fake three-minute file, 50 becomes a device seek
                // of 90000 ms and 10 becomes 18000 ms.
                transport.Seek(number);
            } else if (verb == "bigger") {
                transport.Bigger();
            } else if (verb == "smaller") {
                transport.Smaller();
            } else if (verb == "stop") {
                transport.Stop();
            } else if (verb == "end") {
                // Stands for the media device reporting that its file played to the end.
                device.End();
            } else if (action == "video end") {
                video.End();
            } else if (action == "video fail") {
                video.Fail();
            } else if (verb == "clear") {
                // Goes to the playlist directly, not through the transport, as the user's clear
                // button would reach it.
                playlist.Clear();
            } else if (verb == "del") {
                // The playlist is handed the shared current index so that it can move it when an
                // item above the current one goes.
                playlist.DeleteItem(number, playback.CurrentItem);
            } else {
                ADD_FAILURE() << "unknown action " << action;
            }
        }
    }

    // An ASSERT here returns from List only; the calling test carries on with a shorter playlist.
    void List(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths)
            ASSERT_TRUE(playlist.Add(path));
    }

    // Members are built in declaration order and transport takes references to those above it, so
    // it must stay last; playlist likewise needs listView declared before it.
    CallLog log;
    FakePlaylistView listView;
    Playlist playlist{listView};
    PlaybackState playback;
    // The transport's own view (selection mark, hot items, invalidations), apart from the list
    // view the playlist draws into.
    FakeTransportView view;
    FakeMediaDevice device;
    FakeOggThread ogg;
    FakeVideoGraph video;
    FakePrompt prompt;
    Transport transport{playback, playlist, view, ogg, device, video, prompt};
};

struct CommandCase {
    const char* name;
    std::vector<std::string> playlist;
    std::vector<std::string> actions;
    Calls calls;  // every call the players received, in order
    // In these rows PlayerKind ends as 2 after an Ogg file, 1 after the media device and 0 for
    // video or when nothing played.
    int playerKind;
    int currentItem;
    // Rows expect 1 once an Ogg file has played and another item was then activated, 0 otherwise.
    int oggStopRequest;
    std::vector<std::string> messages = {};
    // False makes the fake graph fail to build, so every show attempt fails.
    bool videoBuildable = true;
};

class Commands : public TransportFixture, public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, DrivePlayersInOrder)
{
    const CommandCase& c = GetParam();
    // Set before any action, since the graph is built at the first show.
    video.buildable = c.videoBuildable;
    List(c.playlist);
    Do(c.actions);
    // Whole-list equality: a missing, extra or reordered call fails the case.
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_EQ(playback.PlayerKind.load(), c.playerKind);
    EXPECT_EQ(playback.CurrentItem.load(), c.currentItem);
    EXPECT_EQ(playback.OggStopRequest.load(), c.oggStopRequest);
    EXPECT_EQ(prompt.Messages(), c.messages);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Transport, Commands, ::testing::Values(
    // The thread starts and plays the item; then the play command toggles,
    // pausing first.
    CommandCase{"OggDoubleClickWithNothingPlayedStartsTheThread", {"/m/a.ogg"},
        {"dbl 0", "play", "play", "play"},
        {"close", "ogg start", "ogg pause", "ogg resume", "ogg pause"}, 2, 0, 0},
    // The first ends at its next block; the thread's next cycle takes the
    // second without a press of the play command.
    CommandCase{"SecondOggWhileTheFirstPlaysAsksTheThreadToEndIt", {"/m/a.ogg", "/m/b.ogg"},
        {"dbl 0", "dbl 1"},
        {"close", "ogg start", "close"}, 2, 1, 1},
    CommandCase{"WavWhileOggPlaysStopsTheOggAndOpensTheWav", {"/m/a.ogg", "/m/b.wav"},
        {"dbl 0", "dbl 1"},
        {"close", "ogg start", "close", "open /m/b.wav", "play"}, 1, 1, 1},
    // The running thread picks the Ogg file up in its next cycle.
    CommandCase{"OggAgainAfterTheWavClosesTheDeviceOnly", {"/m/a.ogg", "/m/b.wav"},
        {"dbl 0", "dbl 1", "dbl 0"},
        {"close", "ogg start", "close", "open /m/b.wav", "play", "close"}, 2, 0, 1},
    CommandCase{"OggWhileWavPlaysWithNoOggBeforeStartsTheThread", {"/m/b.wav", "/m/a.ogg"},
        {"dbl 0", "dbl 1"},
        {"close", "open /m/b.wav", "play", "close", "ogg start"}, 2, 1, 0},
    CommandCase{"WavPausesAndResumes", {"/m/b.mp3"},
        {"dbl 0", "play", "play"},
        {"close", "open /m/b.mp3", "play", "pause", "play"}, 1, 0, 0},
    // The table keeps the path after a clear; the device is not touched.
    CommandCase{"WavWithAnEmptyPlaylistAsksForAFile", {"/m/b.wav"},
        {"clear", "play"},
        {}, 1, 0, 0, {kSelectFileFirst}},
    CommandCase{"OtherTypeBeforeAnythingPlayedPlaysNothing", {"/m/notes.txt"},
        {"play", "dbl 0"},
        {"close"}, 0, 0, 0},
    CommandCase{"EmptyPlaylistAtStartPlaysNothingAndSaysNothing", {},
        {"play", "dbl 0"},
        {}, 0, 0, 0},
    CommandCase{"DoubleClickWithoutASelectionMarkDoesNothing", {"/m/a.ogg"},
        {"dbl -1"},
        {}, 0, 0, 0},
    CommandCase{"SeekFiftyOnAThreeMinuteWavIs90000Ms", {"/m/b.wav"},
        {"dbl 0", "seek 50"},
        {"close", "open /m/b.wav", "play", "seek 90000", "play"}, 1, 0, 0},
    // The seek plays on; the next press takes the resume branch, the one
    // after pauses again.
    CommandCase{"SeekWhilePausedPlaysOn", {"/m/b.wav"},
        {"dbl 0", "play", "seek 10", "play", "play"},
        {"close", "open /m/b.wav", "play", "pause", "seek 18000", "play", "play", "pause"}, 1, 0, 0},
    CommandCase{"UnopenableWavStillGoesThroughTheMotions", {"/m/gone.wav"},
        {"dbl 0", "seek 50"},
        {"close", "open /m/gone.wav", "play", "seek 0", "play"}, 1, 0, 0},
    CommandCase{"AviAfterAWavIsShown", {"/m/b.wav", "/m/c.avi"},
        {"dbl 0", "dbl 1"},
        {"close", "open /m/b.wav", "play", "close", "video show /m/c.avi 430x430", "video run"}, 1, 1, 1},
    // With activation's old list an avi after an Ogg file ended the Ogg
    // file and showed nothing.
    CommandCase{"AsfAfterAnOggIsShown", {"/m/a.ogg", "/m/c.asf"},
        {"dbl 0", "dbl 1"},
        {"close", "ogg start", "close", "video show /m/c.asf 430x430", "video run"}, 2, 1, 1},
    CommandCase{"VideoPlayCommandRunsPausesRuns", {"/m/v.wmv"},
        {"play", "play", "play"},
        {"video show /m/v.wmv 430x430", "video run", "video pause", "video run"}, 0, 0, 0},
    CommandCase{"VideoWithoutAGraphTriesAgainAndSkipsTheRest", {"/m/v.wmv"},
        {"play", "play", "seek 50"},
        {"video show /m/v.wmv 430x430", "video show /m/v.wmv 430x430"}, 0, 0, 0, {}, false},
    CommandCase{"VideoActivationEndsTheOggAndAudioStopsTheGraph", {"/m/a.ogg", "/m/v.mpg"},
        {"dbl 0", "dbl 1", "dbl 0"},
        {"close", "ogg start", "close", "video show /m/v.mpg 430x430", "video run", "close", "video stop"},
        2, 0, 1},
    CommandCase{"VideoSeekGoesToTheGraph", {"/m/v.wmv"},
        {"dbl 0", "seek 25"},
        {"close", "video show /m/v.wmv 430x430", "video run", "video seek 50.000000"}, 0, 0, 1},
    CommandCase{"BiggerBeforeAVideoSizesTheFirstOne", {"/m/v.wmv"},
        {"bigger", "bigger", "bigger", "play"},
        {"video place 10,10 440x440", "video place 10,10 450x450", "video place 10,10 460x460",
         "video show /m/v.wmv 460x460", "video run"}, 0, 0, 0},
    // Held paused with the file ended, so that the thread does not start it
    // again by itself; the play command resumes it from the start.
    CommandCase{"StopOggPausesTheThreadAndPlayStartsItAgain", {"/m/a.ogg"},
        {"dbl 0", "stop", "play"},
        {"close", "ogg start", "ogg pause", "ogg resume"}, 2, 0, 1},
    CommandCase{"StopPausedOggLeavesTheThreadPaused", {"/m/a.ogg"},
        {"dbl 0", "play", "stop"},
        {"close", "ogg start", "ogg pause"}, 2, 0, 1},
    CommandCase{"StopWavClosesTheDeviceAndPlayOpensItAgain", {"/m/b.wav"},
        {"dbl 0", "play", "stop", "play"},
        {"close", "open /m/b.wav", "play", "pause", "close", "open /m/b.wav", "play"}, 1, 0, 0},
    CommandCase{"StopVideoStopsTheGraphAndPlayRunsIt", {"/m/v.wmv"},
        {"play", "stop", "play"},
        {"video show /m/v.wmv 430x430", "video run", "video stop", "video run"}, 0, 0, 0},
    CommandCase{"StopBeforeAnythingPlayedDoesNothing", {"/m/a.ogg"},
        {"stop"},
        {}, 0, 0, 0},
    CommandCase{"ThreeSmallerIs385", {},
        {"smaller", "smaller", "smaller"},
        {"video place 10,10 420x420", "video place 10,10 415x415", "video place 10,10 405x405",
         "video place 10,10 400x400", "video place 10,10 390x390", "video place 10,10 385x385"}, 0, 0, 0}),
    [](const ::testing::TestParamInfo<CommandCase>& row) { return std::string(row.param.name); });
// clang-format on

class TransportTest : public TransportFixture, public ::testing::Test {};

TEST_F(TransportTest, OggSeekIsARequestForTheThreadAndZeroIsNone)
{
    List({"/m/a.ogg"});
    // Double-click first, so the Ogg thread is the player in use when the seek arrives.
    Do({"dbl 0", "seek 40"});
    EXPECT_EQ(playback.OggSeekPercent.load(), 40);
    // Clearing the request here plays the thread's part, so the next check can tell whether a seek
    // of 0 writes anything.
    playback.OggSeekPercent.store(0);  // carried out
    Do({"seek 0"});
    EXPECT_EQ(playback.OggSeekPercent.load(), 0);
    // Only the double-click's close and thread start appear: the seek reached the thread through
    // the shared state alone.
    EXPECT_EQ(log.calls, (Calls{"close", "ogg start"})) << "no other player is asked";
}

TEST_F(TransportTest, PlayedItemBecomesTheHotItem)
{
    List({"/m/a.ogg", "/m/b.wav", "/m/c.txt"});
    // Each activation marks its item twice and the play press once, which gives five entries; the
    // text file at 2 is marked although nothing plays it.
    Do({"dbl 1", "dbl 2", "play"});
    // PlayPause marks it, activation marks it again at its end.
    EXPECT_EQ(view.hotItems, (std::vector<int>{1, 1, 2, 2, 2}));
}

TEST_F(TransportTest, SmallerRepaintsWithEraseThenWithout)
{
    Do({"smaller"});
    EXPECT_EQ(view.invalidations, (std::vector<bool>{true, false}));
    // From the starting size of 430, each Smaller places the video twice, at 420 and then 415, and
    // the window is invalidated once with erase and once without.
    EXPECT_EQ(transport.State().VideoWidth, 415);
    EXPECT_EQ(transport.State().VideoHeight, 415);
}

// The status timer's values: what 1047 and the slider show.
struct PositionCase {
    const char* name;
    std::vector<std::string> playlist;
    std::vector<std::string> actions;
    // Raw player values the status timer works from; the rows then give what it shows, with every
    // division truncated.
    std::uint32_t positionMs;
    std::uint32_t lengthMs;
    int oggElapsed;
    int oggTotal;
    bool show;
    int shown[5];  // position minutes, seconds, length minutes, seconds, percent
};

class StatusPositions : public TransportFixture, public ::testing::TestWithParam<PositionCase> {};

TEST_P(StatusPositions, ComeFromThePlayerInUse)
{
    const PositionCase& c = GetParam();
    List(c.playlist);
    // The length is set before the actions, so it is in place when the file is opened; the
    // position is set after them.
    device.lengthMs = c.lengthMs;
    Do(c.actions);
    // For the three-minute-twenty row: 50999 ms shows as 0:50, 200000 ms as 3:20, and 50999 /
    // 200000 = 25.5 %, truncated to 25.
    device.positionMs = c.positionMs;
    // For the Ogg row: 75 and 300 published seconds show as 1:15 of 5:00, and 25 %.
    playback.OggElapsedSeconds.store(c.oggElapsed);
    playback.OggTotalSeconds.store(c.oggTotal);
    // Set in every row but used only where the graph is the player: 30.7 s shows as 0:30, 123.9 s
    // as 2:03, and 30.7 / 123.9 = 24.8 %, shown as 24.
    video.position = 30.7;
    video.duration = 123.9;
    const PlaybackPosition p = transport.StatusPosition();
    EXPECT_EQ(p.show, c.show);
    const int shown[5] = {p.positionMinutes, p.positionSeconds, p.lengthMinutes, p.lengthSeconds, p.percent};
    EXPECT_EQ(std::vector<int>(shown, shown + 5), std::vector<int>(c.shown, c.shown + 5));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Transport, StatusPositions, ::testing::Values(
    PositionCase{"NothingPlayedShowsZeros", {}, {}, 0, 0, 0, 0, true, {0, 0, 0, 0, 0}},
    PositionCase{"WavOfThreeTwentyAtFifty", {"/m/b.wav"}, {"dbl 0"}, 50999, 200000, 0, 0, true, {0, 50, 3, 20, 25}},
    PositionCase{"ClearedListKeepsTheSliderAtZero", {"/m/b.wav"}, {"dbl 0", "clear"}, 50000, 200000, 0, 0, true,
                 {0, 50, 3, 20, 0}},
    PositionCase{"OneSecondFileNeverMovesTheSlider", {"/m/b.wav"}, {"dbl 0"}, 1500, 1999, 0, 0, true,
                 {0, 1, 0, 1, 0}},
    PositionCase{"OggFromThePublishedSeconds", {"/m/a.ogg"}, {"dbl 0"}, 0, 0, 75, 300, true, {1, 15, 5, 0, 25}},
    PositionCase{"OggOfZeroLengthDividesByNothing", {"/m/a.ogg"}, {"dbl 0"}, 0, 0, 3, 0, true, {0, 3, 0, 0, 0}},
    PositionCase{"OggNonsenseShowsZeros", {"/m/a.ogg"}, {"dbl 0"}, 0, 0, -5, -60, true, {0, 0, 0, 0, 0}},
    PositionCase{"VideoFromTheGraph", {"/m/v.wmv"}, {"play"}, 0, 0, 0, 0, true, {0, 30, 2, 3, 24}},
    PositionCase{"WavAfterAVideoReadsTheDeviceAgain", {"/m/v.wmv", "/m/b.wav"}, {"play", "dbl 1"}, 0, 180000, 0, 0,
                 true, {0, 0, 3, 0, 0}}),
    [](const ::testing::TestParamInfo<PositionCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST_F(TransportTest, VideoWithoutAGraphKeepsWhatIsShown)
{
    // The graph cannot be built, so the status timer is told not to show anything new and the
    // display keeps what it had.
    video.buildable = false;
    List({"/m/v.wmv"});
    Do({"play"});
    EXPECT_FALSE(transport.StatusPosition().show);
}

TEST_F(TransportTest, VideoOfUnknownDurationShowsZeroPercent)
{
    List({"/m/v.wmv"});
    Do({"play"});
    // With no known duration the percent stays 0 instead of dividing by zero, while the position
    // is still taken from the graph.
    video.duration = 0.0;
    video.position = 12.0;
    const PlaybackPosition p = transport.StatusPosition();
    EXPECT_TRUE(p.show);
    EXPECT_EQ(p.percent, 0);
    EXPECT_EQ(p.positionSeconds, 12);
}

// What the desktop's sound menu is told.
struct StatusCase {
    const char* name;
    std::vector<std::string> playlist;
    std::vector<std::string> actions;
    PlaybackStatus status;
    bool videoBuildable = true;
};

class Statuses : public TransportFixture, public ::testing::TestWithParam<StatusCase> {};

TEST_P(Statuses, FollowTheCommands)
{
    // Set before the actions, since the graph is built at the first show.
    video.buildable = GetParam().videoBuildable;
    List(GetParam().playlist);
    Do(GetParam().actions);
    EXPECT_EQ(transport.Status(), GetParam().status);
}

using S = PlaybackStatus;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Transport, Statuses, ::testing::Values(
    StatusCase{"NothingPlayed", {"/m/a.ogg"}, {}, S::Stopped},
    StatusCase{"OggStarted", {"/m/a.ogg"}, {"dbl 0"}, S::Playing},
    StatusCase{"OggPaused", {"/m/a.ogg"}, {"dbl 0", "play"}, S::Paused},
    StatusCase{"OggResumed", {"/m/a.ogg"}, {"dbl 0", "play", "play"}, S::Playing},
    StatusCase{"OggStopped", {"/m/a.ogg"}, {"dbl 0", "stop"}, S::Stopped},
    StatusCase{"OggPlayedAfterStop", {"/m/a.ogg"}, {"dbl 0", "stop", "play"}, S::Playing},
    // An activation does not resume the held thread: it waits for the play command.
    StatusCase{"OggActivatedAfterStopWaits", {"/m/a.ogg", "/m/b.ogg"}, {"dbl 0", "stop", "dbl 1"}, S::Paused},
    StatusCase{"WavPlaying", {"/m/b.wav"}, {"dbl 0"}, S::Playing},
    StatusCase{"WavPaused", {"/m/b.wav"}, {"dbl 0", "play"}, S::Paused},
    StatusCase{"WavStopped", {"/m/b.wav"}, {"dbl 0", "stop"}, S::Stopped},
    // The media device tells its end and its failures: the item stands stopped.
    StatusCase{"WavAtItsEnd", {"/m/b.wav"}, {"dbl 0", "end"}, S::Stopped},
    StatusCase{"WavPlayedAgainAfterItsEnd", {"/m/b.wav"}, {"dbl 0", "end", "play"}, S::Playing},
    StatusCase{"WavSoughtAfterItsEnd", {"/m/b.wav"}, {"dbl 0", "end", "seek 50"}, S::Playing},
    StatusCase{"WavThatCannotBeOpened", {"/m/gone.wav"}, {"dbl 0"}, S::Stopped},
    StatusCase{"WavAfterOgg", {"/m/a.ogg", "/m/b.wav"}, {"dbl 0", "play", "dbl 1"}, S::Playing},
    StatusCase{"VideoRunning", {"/m/v.wmv"}, {"play"}, S::Playing},
    StatusCase{"VideoPaused", {"/m/v.wmv"}, {"play", "play"}, S::Paused},
    StatusCase{"VideoThatCouldNotBeBuilt", {"/m/v.wmv"}, {"play"}, S::Stopped, false},
    // The graph tells its end and its failures as the media device does.
    StatusCase{"VideoAtItsEnd", {"/m/v.wmv"}, {"dbl 0", "video end"}, S::Stopped},
    StatusCase{"VideoThatFailedWhilePlaying", {"/m/v.wmv"}, {"dbl 0", "video fail"}, S::Stopped},
    StatusCase{"VideoPlayedAgainAfterItsEnd", {"/m/v.wmv"}, {"dbl 0", "video end", "play"}, S::Playing},
    StatusCase{"OtherTypeBeforeAnythingPlayed", {"/m/notes.txt"}, {"dbl 0"}, S::Stopped}),
    [](const ::testing::TestParamInfo<StatusCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST_F(TransportTest, WavPlaysAgainFromItsStartAfterItsEnd)
{
    // 180000 is the fake device's length for this file, the same three minutes that turn a 50 %
    // seek into 90000 ms.
    List({"/m/b.wav"});
    Do({"dbl 0", "end"});
    EXPECT_EQ(transport.Times().positionMs, 180000) << "the time box shows the end";
    log.calls.clear();
    Do({"play"});
    // After the end the play command opens the file again from its start, with no close first.
    EXPECT_EQ(log.calls, (Calls{"open /m/b.wav", "play"}));
}

TEST_F(TransportTest, VideoPlaysAgainFromANewGraphAfterItsEnd)
{
    // Activated before the position is set, so the graph built by the double-click is the player
    // in use.
    List({"/m/v.wmv"});
    Do({"dbl 0"});
    video.position = 200.0;
    Do({"video end"});
    // The graph's 200.0 seconds shown in milliseconds.
    EXPECT_EQ(transport.Times().positionMs, 200000) << "the time box shows the end";
    log.calls.clear();
    Do({"play"});
    // A fresh graph at the default 430 size, with no stop of the ended one.
    EXPECT_EQ(log.calls, (Calls{"video show /m/v.wmv 430x430", "video run"}));
}

// The desktop's seek by time, and what it is told of every jump.
TEST_F(TransportTest, SeekByTimeGoesToThePlayerInUseAndIsTold)
{
    std::vector<long long> told;
    int changes = 0;
    // The first callback counts changes; the second collects every jump in milliseconds.
    transport.SetEvents({[&] { ++changes; }, [&](long long ms) { told.push_back(ms); }});
    List({"/m/b.wav", "/m/a.ogg", "/m/v.wmv"});
    Do({"dbl 0"});
    // Activating the file already counts as a change.
    EXPECT_GT(changes, 0);
    log.calls.clear();
    transport.SeekToMs(10000);
    // A seek by time on the media device plays on after seeking, the same as the percent seek
    // does.
    EXPECT_EQ(log.calls, (Calls{"seek 10000", "play"}));
    Do({"seek 50"});
    // The percent seek is reported in milliseconds as well, 50 % of three minutes being 90000.
    EXPECT_EQ(told, (std::vector<long long>{10000, 90000}));

    Do({"dbl 1"});
    transport.SeekToMs(12345);
    EXPECT_EQ(playback.OggSeekMs.load(), 12345) << "for the decoding thread, by time";
    Do({"dbl 2"});
    transport.SeekToMs(30500);
    // Milliseconds handed to the graph as seconds: 30500 becomes 30.5.
    EXPECT_DOUBLE_EQ(video.position, 30.5);
    Do({"stop"});
    // Stopping is reported as a jump to 0.
    EXPECT_EQ(told, (std::vector<long long>{10000, 90000, 12345, 30500, 0}));
}

TEST_F(TransportTest, VolumeIsEachPlayersOwn)
{
    transport.SetVolume(0.25);
    // The Ogg thread's volume is stored in thousandths: 0.25 becomes 250.
    EXPECT_EQ(playback.OggVolume.load(), 250);
    EXPECT_DOUBLE_EQ(device.volume, 0.25);
    EXPECT_DOUBLE_EQ(video.volume, 0.25);
    transport.SetVolume(7.0);
    // Values above 1.0 are held at 1.0.
    EXPECT_DOUBLE_EQ(transport.Volume(), 1.0) << "no more than full";
}

TEST_F(TransportTest, TimesComeFromThePlayerInUseInMilliseconds)
{
    List({"/m/b.wav", "/m/a.ogg", "/m/v.wmv"});
    // With nothing played there is no player in use, so both times stay 0 even though the list
    // holds files.
    EXPECT_EQ(transport.Times().lengthMs, 0) << "nothing played";
    device.lengthMs = 200500;
    Do({"dbl 0"});
    device.positionMs = 50999;
    EXPECT_EQ(transport.Times().positionMs, 50999);
    EXPECT_EQ(transport.Times().lengthMs, 200500);

    Do({"dbl 1"});
    playback.OggElapsedMs.store(75250);  // finer than the time box's seconds
    playback.OggTotalMs.store(-3000);    // nonsense from a broken file
    EXPECT_EQ(transport.Times().positionMs, 75250);
    // A negative total is shown as a length of 0.
    EXPECT_EQ(transport.Times().lengthMs, 0);

    Do({"dbl 2"});
    video.position = 30.5;
    video.duration = 123.75;
    EXPECT_EQ(transport.Times().positionMs, 30500);
    // Graph seconds times 1000: 123.75 s becomes 123750 ms.
    EXPECT_EQ(transport.Times().lengthMs, 123750);
}

struct EndingCase {
    const char* name;
    const char* path;
    MediaType type;
};

class Endings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Endings, InAnyLetterCase)
{
    // Rows show the ending is compared without its dot and in any letter case: "/m/song_wav"
    // counts as audio, while "gg" and the empty path are Other.
    EXPECT_EQ(TypeByEnding(GetParam().path), GetParam().type);
}

using M = MediaType;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Transport, Endings, ::testing::Values(
    EndingCase{"LowerOgg", "/m/a.ogg", M::Ogg},
    EndingCase{"MixedCaseOgg", "/m/a.Ogg", M::Ogg},
    EndingCase{"Wav", "/m/a.wav", M::MediaDeviceAudio},
    EndingCase{"UpperMp3", "/m/a.MP3", M::MediaDeviceAudio},
    EndingCase{"Flac", "/m/a.flac", M::MediaDeviceAudio},
    EndingCase{"Opus", "/m/a.Opus", M::MediaDeviceAudio},
    EndingCase{"M4a", "/m/a.m4a", M::MediaDeviceAudio},
    EndingCase{"Wma", "/m/a.wma", M::MediaDeviceAudio},
    EndingCase{"Wmv", "/m/a.wmv", M::Video},
    EndingCase{"MixedCaseAvi", "/m/a.Avi", M::Video},
    EndingCase{"Mpeg", "/m/a.mpeg", M::Video},
    EndingCase{"Mp4", "/m/a.MP4", M::Video},
    EndingCase{"Webm", "/m/a.webm", M::Video},
    EndingCase{"Ogv", "/m/a.ogv", M::Video},
    EndingCase{"EndingWithoutADot", "/m/song_wav", M::MediaDeviceAudio},
    EndingCase{"Text", "/m/a.txt", M::Other},
    EndingCase{"ShorterThanAnEnding", "gg", M::Other},
    EndingCase{"Empty", "", M::Other}),
    [](const ::testing::TestParamInfo<EndingCase>& row) { return std::string(row.param.name); });
// clang-format on

// The start of an Ogg file whose first page holds `packet` (the CRC is not looked at).
std::string OggStart(const std::string& packet)
{
    // The length is given explicitly because the literal holds a NUL byte, at which the plain
    // const char* constructor would stop.
    std::string page("OggS\0\x02", 6);
    page += std::string(20, '\0');  // granule position, serial, sequence, CRC
    page += '\x01';                 // one segment
    // A single lacing byte carries the packet's length, so a packet must stay under 256 bytes for
    // this page to describe it.
    page += static_cast<char>(packet.size());
    return page + packet;
}

struct ContentCase {
    const char* name;
    const char* file;
    std::string bytes;  // written to `file` unless null
    M type;
    // False leaves the file unwritten: it does not exist at all, or, for a pipe, is never opened
    // for writing.
    bool written = true;
};

class Contents : public ::testing::TestWithParam<ContentCase> {};

TEST_P(Contents, DecideThePlayer)
{
    const TempFolder folder("probe");
    const std::string path = folder.File(GetParam().file);
    // rfind from position 0 is a prefix test: only names that begin with "fifo" get a named pipe.
    if (std::string(GetParam().file).rfind("fifo", 0) == 0) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);  // nobody writes it: a read would wait forever
    }
    // Pipe rows are never written, since opening a pipe for writing with no reader would block the
    // test.
    if (GetParam().written) {
        std::ofstream out(path, std::ios::binary);
        out << GetParam().bytes;
    }
    // The rows show what happens when content cannot be read (a missing file or an unfed pipe):
    // the type falls back to the path's ending, while a readable file named .ogg whose content is
    // not a known Ogg kind goes to the media device.
    EXPECT_EQ(ProbeMediaType(path), GetParam().type);
}

// Sixteen-byte starts shared by several rows, built with explicit lengths because they hold NUL
// bytes.
const std::string kVorbisHead = OggStart(std::string("\x01vorbis\0\0\0\0\x02\x44\xAC\0\0", 16));
const std::string kAsf("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
// The two differ only in the four bytes after the box type, and the rows expect that difference
// alone to decide between video and sound under an .mp4 name, while an .m4a name keeps either as
// sound.
const std::string kMp4("\0\0\0\x20" "ftypisom\0\0\x02\0", 16);
const std::string kM4a("\0\0\0\x20" "ftypM4A \0\0\x02\0", 16);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Transport, Contents, ::testing::Values(
    ContentCase{"VorbisInOgg", "a.ogg", kVorbisHead, M::Ogg},
    ContentCase{"VorbisUnderAMixedCaseName", "a.Ogg", kVorbisHead, M::Ogg},
    ContentCase{"VorbisUnderAnotherName", "a.oga", kVorbisHead, M::Ogg},
    ContentCase{"OpusInOgg", "a.ogg", OggStart("OpusHead\x01\x02"), M::MediaDeviceAudio},
    ContentCase{"FlacInOgg", "a.ogg", OggStart("\x7F" "FLAC\x01\0"), M::MediaDeviceAudio},
    ContentCase{"SpeexInOgg", "a.oga", OggStart("Speex   1.2"), M::MediaDeviceAudio},
    ContentCase{"TheoraInOgg", "a.ogg", OggStart("\x80theora\x03"), M::Video},
    ContentCase{"OggOfUnknownKindNamedOgv", "a.ogv", OggStart("unknown!"), M::Video},
    ContentCase{"NotOggAtAllNamedOgg", "a.ogg", "This is a text, not a sound.", M::MediaDeviceAudio},
    ContentCase{"EmptyOgg", "a.ogg", "", M::MediaDeviceAudio},
    ContentCase{"MissingOggByItsEnding", "a.ogg", "", M::Ogg, false},
    ContentCase{"NamedPipeByItsEnding", "fifo.mp4", "", M::Video, false},
    ContentCase{"WavNamedMp3", "a.mp3", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), M::MediaDeviceAudio},
    ContentCase{"AviNamedWav", "a.wav", std::string("RIFF\x24\0\0\0AVI LIST", 16), M::Video},
    ContentCase{"Flac", "a.flac", "fLaC\0\0\0\x22", M::MediaDeviceAudio},
    ContentCase{"Id3Mp3", "a.mp3", "ID3\x04", M::MediaDeviceAudio},
    ContentCase{"AdtsAac", "a.aac", "\xFF\xF1\x50\x80", M::MediaDeviceAudio},
    ContentCase{"Matroska", "a.mkv", "\x1A\x45\xDF\xA3", M::Video},
    ContentCase{"Mp4", "a.mp4", kMp4, M::Video},
    ContentCase{"SoundBrandNamedMp4", "a.mp4", kM4a, M::MediaDeviceAudio},
    ContentCase{"Mp4NamedM4a", "a.m4a", kMp4, M::MediaDeviceAudio},
    ContentCase{"AsfNamedWma", "a.WMA", kAsf, M::MediaDeviceAudio},
    ContentCase{"AsfNamedWmv", "a.wmv", kAsf, M::Video},
    ContentCase{"UnknownBytesNamedTxt", "a.txt", "plain words", M::Other}),
    [](const ::testing::TestParamInfo<ContentCase>& row) { return std::string(row.param.name); });
// clang-format on

// A file that holds Opus under an Ogg name goes to the media device, and the
// double-click reads it once however often the play command is pressed.
TEST_F(TransportTest, OpusInAnOggFileGoesToTheMediaDevice)
{
    const TempFolder folder("opus");
    const std::string path = folder.File("a.ogg");
    {
        std::ofstream out(path, std::ios::binary);
        // The block closes the stream so the bytes are on disk before the playlist and the
        // double-click read them.
        out << OggStart("OpusHead\x01\x02");
    }
    List({path});
    Do({"dbl 0"});
    std::filesystem::remove(path);  // read once: the play command goes by what was read
    Do({"play", "play"});
    // The only close comes from the double-click; the two play presses pause and resume the open
    // device without reading the file again.
    EXPECT_EQ(log.calls, (Calls{"close", "open " + path, "play", "pause", "play"}));
    EXPECT_EQ(playback.PlayerKind.load(), PlayerKinds::MediaDevice);
}

// Whatever is deleted, the file that plays stays the one the next play
// command and the decoding thread take. Deleting the current item itself
// makes the item that moves up into its place current (and the last item
// keeps its path in the table, so it plays on).
struct DeleteCase {
    const char* name;
    std::vector<std::string> playlist;
    int played;  // double-clicked before the deletion; -1: nothing played
    int deleted;
    int currentItem;
    std::string currentPath;
    Calls calls;  // of the play command after a stop
};

class DeleteWhilePlaying : public TransportFixture, public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteWhilePlaying, KeepsThePlayingFileCurrent)
{
    const DeleteCase& c = GetParam();
    List(c.playlist);
    // With played at -1 nothing is activated, so the deletion meets a current index of 0.
    if (c.played >= 0)
        Do({"dbl " + std::to_string(c.played)});
    // Stopping after the deletion makes the following play press open the current file afresh,
    // which shows which path the transport now holds.
    Do({"del " + std::to_string(c.deleted), "stop"});
    log.calls.clear();
    // Cleared so that only the play press's own call and mark are checked.
    view.hotItems.clear();
    Do({"play"});
    EXPECT_EQ(playback.CurrentItem.load(), c.currentItem);
    // The path is looked up through the shared current index, as the decoding thread does.
    EXPECT_EQ(playlist.CurrentPath(playback.CurrentItem), c.currentPath) << "what the decoding thread plays";
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_EQ(view.hotItems, std::vector<int>{c.currentItem});
}

// Worked through the five-wav rows: with c.wav current at 2, deleting item 0 moves the index to 1
// and the path stays c.wav; deleting item 2 itself leaves index 2, which now holds d.wav.
const std::vector<std::string> kFiveWavs = {"/m/a.wav", "/m/b.wav", "/m/c.wav", "/m/d.wav", "/m/e.wav"};
// With Ogg files the stopped thread is only held paused, so the play press resumes it instead of
// opening anything.
const std::vector<std::string> kThreeOggs = {"/m/a.ogg", "/m/b.ogg", "/m/c.ogg"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Transport, DeleteWhilePlaying, ::testing::Values(
    DeleteCase{"FirstItemAbove", kFiveWavs, 2, 0, 1, "/m/c.wav", {"open /m/c.wav", "play"}},
    DeleteCase{"ItemRightAbove", kFiveWavs, 2, 1, 1, "/m/c.wav", {"open /m/c.wav", "play"}},
    DeleteCase{"ItemBelow", kFiveWavs, 2, 3, 2, "/m/c.wav", {"open /m/c.wav", "play"}},
    DeleteCase{"LastItemBelow", kFiveWavs, 2, 4, 2, "/m/c.wav", {"open /m/c.wav", "play"}},
    DeleteCase{"TheCurrentItem", kFiveWavs, 2, 2, 2, "/m/d.wav", {"open /m/d.wav", "play"}},
    DeleteCase{"TheCurrentLastItem", kFiveWavs, 4, 4, 4, "/m/e.wav", {"open /m/e.wav", "play"}},
    DeleteCase{"NothingPlayedYet", kFiveWavs, -1, 0, 0, "/m/b.wav", {"open /m/b.wav", "play"}},
    DeleteCase{"OggAbove", kThreeOggs, 1, 0, 0, "/m/b.ogg", {"ogg resume"}},
    DeleteCase{"OggBelow", kThreeOggs, 1, 2, 1, "/m/b.ogg", {"ogg resume"}}),
    [](const ::testing::TestParamInfo<DeleteCase>& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
