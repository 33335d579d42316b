// The status timer's tick, driven directly: CPU usage, the recording time,
// the automatic stop, and the conversion's completion with its listing.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dialog_fixture.h"
#include "pcm_wav.h"
#include "sysload/proc_stat_source.h"

namespace {

using Lines = std::vector<std::string>;

// Drives the dialog's timer handler by hand through Tick, so each test sets the clock, the CPU
// readings or the encode percentage first and then checks what one tick leaves in the text fields,
// the recorder and the playlist.
class StatusTimer : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        RecordPath = TempPath("kestrune_record.wav");
    }

    void Tick() { dialog->OnTimer(); }
    QString Text(int id) const { return dialog->Item<QLineEdit>(id)->text(); }
    void Press(int id) { dialog->Item<QPushButton>(id)->click(); }

    // The wall clock is set before pressing 1000, so the recording's start time is known. The
    // fatal assertion marks the test failed when the start did not make the recorder active.
    void StartAt(int hour, int minute, int second)
    {
        clock.Set(hour, minute, second);
        Press(1000);
        ASSERT_EQ(dialog->m_Recorder.active, 1);
    }

    // The automatic stop switched on with these texts in 1062 and 1063.
    void AutoStopAfter(const char* minutes, const char* seconds)
    {
        // Clicking toggles 1061, so this helper expects the box to start unchecked. The assertion
        // checks that the toggle reached AutoStopEnabled.
        dialog->Item<QCheckBox>(1061)->click();
        ASSERT_EQ(AutoStopEnabled, 1);
        dialog->Item<QLineEdit>(1062)->setText(QString::fromUtf8(minutes));
        dialog->Item<QLineEdit>(1063)->setText(QString::fromUtf8(seconds));
    }

    int Saves() const
    {
        int saves = 0;
        // Counts only the log lines that begin with "save ", because rfind at position 0 can match
        // only at the start.
        for (const std::string& line : capture.log)
            saves += line.rfind("save ", 0) == 0 ? 1 : 0;
        return saves;
    }

    // A real conversion of a short tone at `wavPath` through button 1010, ended.
    void Convert(const std::string& wavPath)
    {
        // RecordPath is swapped for the call and restored once the encode jobs have finished, so
        // later code in the test sees the default path again.
        const std::string saved = RecordPath;
        RecordPath = wavPath;
        WriteFile(wavPath, ToneWav(4410, 44100));
        Press(1010);
        WaitForEncodeJobs();
        RecordPath = saved;
    }

    QStringList Listed() const
    {
        QStringList items;
        for (int i = 0; i < dialog->m_Playlist->count(); ++i)
            items << dialog->m_Playlist->item(i)->text();
        return items;
    }
};

// ---- processor usage ----

TEST_F(StatusTimer, CpuUsageFromTheReadings)
{
    // Each tick takes one reading. The expected values are 100 minus the first field's growth as a
    // share of the second's: 25 of 100 gives 75, then 75 of 100 gives 25. The first tick has no
    // earlier reading and shows 0.
    cpu.readings = {{1000, 4000, false}, {1025, 4100, false}, {1100, 4200, false}};
    Tick();
    EXPECT_EQ(Text(1025), QStringLiteral(" 0")) << "no interval yet";
    Tick();
    EXPECT_EQ(Text(1025), QStringLiteral(" 75"));
    Tick();
    EXPECT_EQ(Text(1025), QStringLiteral(" 25"));
    EXPECT_EQ(cpu.reads, 3);
}

TEST_F(StatusTimer, CpuUsageWithoutDataShowsMinusOne)
{
    // With no data, every tick shows -1, and availability is asked only once over the two ticks.
    cpu.available = false;
    Tick();
    Tick();
    EXPECT_EQ(Text(1025), QStringLiteral(" -1"));
    EXPECT_EQ(cpu.availableAsked, 1);
}

TEST_F(StatusTimer, LiveCpuUsageIsAPercentage)
{
    ProcStatSource live;
    // The dialog holds the address of `live`, so it is reset while `live` still exists. The 200 ms
    // sleep gives the two readings an interval to compare.
    dialog = std::make_unique<MainDialog>(MainPorts{&prompt, &chooser, &opener, &capture, &clock, &live});
    Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Tick();
    bool number = false;
    const int usage = Text(1025).toInt(&number);
    dialog.reset();
    EXPECT_TRUE(number);
    EXPECT_GE(usage, 0);
    EXPECT_LE(usage, 100);
}

// ---- recording time ----

TEST_F(StatusTimer, NoTimeBeforeTheFirstRecording)
{
    // Until a recording has started, ticks and 100 s on the clock leave the time field empty.
    Tick();
    clock.Advance(100);
    Tick();
    EXPECT_EQ(Text(1030), QString());
}

TEST_F(StatusTimer, ShowsMinutesAndSecondsWhileRecording)
{
    StartAt(9, 0, 0);
    Tick();
    EXPECT_EQ(Text(1030), QStringLiteral(" 00분00초 "));
    // 65 s shows as 01 and 05. After another 3600 s the minutes go on to 61 rather than rolling
    // into hours.
    clock.Advance(65);
    Tick();
    EXPECT_EQ(Text(1030), QStringLiteral(" 01분05초 "));
    clock.Advance(3600);
    Tick();
    EXPECT_EQ(Text(1030), QStringLiteral(" 61분05초 "));
}

TEST_F(StatusTimer, TimeStandsStillWhilePausedAndAfterTheStop)
{
    StartAt(9, 0, 0);
    // 10 s are recorded and the next 30 s are paused and not counted. 5 s after resuming gives 15,
    // and after the stop at 1001 the further 20 s are not added.
    clock.Advance(10);
    Tick();
    Press(1055);
    clock.Advance(30);
    Tick();
    EXPECT_EQ(Text(1030), QStringLiteral(" 00분10초 "));
    Press(1055);
    clock.Advance(5);
    Tick();
    EXPECT_EQ(Text(1030), QStringLiteral(" 00분15초 ")) << "the pause is not counted";
    Press(1001);
    clock.Advance(20);
    Tick();
    EXPECT_EQ(Text(1030), QStringLiteral(" 00분15초 "));
}

TEST_F(StatusTimer, CountsOnAcrossMidnight)
{
    StartAt(23, 59, 30);
    // The clock is set back past midnight rather than advanced. The expected 40 s shows that the
    // elapsed time is taken across the day boundary.
    clock.Set(0, 0, 10);
    Tick();
    EXPECT_EQ(Text(1030), QStringLiteral(" 00분40초 "));
}

// ---- automatic stop ----

struct LimitRow {
    // One automatic stop case: the texts for the minutes (1062) and seconds (1063) fields and the
    // limit in seconds they must give.
    const char* name;
    const char* minutes;
    const char* seconds;
    int limit;
};

class AutoStopLimits : public StatusTimer, public ::testing::WithParamInterface<LimitRow> {};

// The recording stops on the first tick at which the limit has passed, not
// on the tick before.
TEST_P(AutoStopLimits, StopAndSaveOnTheTickThatReachesTheLimit)
{
    const LimitRow& row = GetParam();
    AutoStopAfter(row.minutes, row.seconds);
    StartAt(9, 0, 0);
    // For a positive limit, a tick one second before it must leave the recording running and
    // unsaved. A zero limit skips this and must stop on the very first tick.
    if (row.limit > 0) {
        clock.Advance(row.limit - 1);
        Tick();
        EXPECT_EQ(dialog->m_Recorder.active, 1);
        EXPECT_EQ(Saves(), 0);
        clock.Advance(1);
    }
    Tick();
    EXPECT_EQ(AutoStopLimit, row.limit);
    EXPECT_EQ(dialog->m_Recorder.active, 0);
    EXPECT_EQ(dialog->m_Recorder.autoStopFired, 1);
    EXPECT_EQ(Saves(), 1);
    // The last capture call closes the recording that was just stopped, after its save.
    EXPECT_EQ(capture.log.back(), "close " + std::to_string(capture.lastId));
    EXPECT_TRUE(dialog->Control(1000)->isEnabled());
    EXPECT_TRUE(prompt.Messages().empty());
}

// Worked limits: 0 and 10 give 10; "   5" and "   0" give 5*60 = 300; " 1분" and "\t5초" are read by
// their leading numbers, 60+5 = 65; "2" and "-30" give 120-30 = 90; texts without a number read as
// 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, AutoStopLimits,
    ::testing::Values(LimitRow{"TenSeconds", "0", "10", 10}, LimitRow{"StartUpTexts", "   5", "   0", 300},
                      LimitRow{"LeadingBlanksAndTrailingText", " 1분", "\t5초", 65},
                      LimitRow{"NegativeSecondsCount", "2", "-30", 90},
                      LimitRow{"NotNumbersAreZero", "분", "", 0}, LimitRow{"ZeroStopsOnTheFirstTick", "0", "0", 0}),
    [](const ::testing::TestParamInfo<LimitRow>& row) { return std::string(row.param.name); });

TEST_F(StatusTimer, HugeLimitNeitherOverflowsNorStops)
{
    // The minutes text reads as the int maximum, so minutes times 60 plus the seconds lies beyond
    // int. The limit stays at 2147483647 instead of wrapping, and 86000 s is far below it.
    AutoStopAfter("99999999999999999999", "2147483647");
    StartAt(9, 0, 0);
    clock.Advance(86000);
    Tick();
    EXPECT_EQ(AutoStopLimit, 2147483647);
    EXPECT_EQ(dialog->m_Recorder.active, 1);
}

TEST_F(StatusTimer, AutoStopFiresOncePerRecording)
{
    AutoStopAfter("0", "10");
    StartAt(9, 0, 0);
    clock.Advance(10);
    Tick();
    // A second tick 10 s after the automatic stop must not save the same recording again.
    clock.Advance(10);
    Tick();
    EXPECT_EQ(Saves(), 1);

    // The next recording starts afresh and is stopped at its own limit.
    Press(1000);
    // A fresh start clears autoStopFired, and this recording's own 10 s are counted from the new
    // start.
    EXPECT_EQ(dialog->m_Recorder.autoStopFired, 0);
    ASSERT_EQ(dialog->m_Recorder.active, 1);
    clock.Advance(9);
    Tick();
    EXPECT_EQ(Saves(), 1);
    clock.Advance(1);
    Tick();
    EXPECT_EQ(Saves(), 2);
}

TEST_F(StatusTimer, AutoStopLeavesAHandStoppedRecordingAlone)
{
    AutoStopAfter("0", "10");
    StartAt(9, 0, 0);
    clock.Advance(5);
    Tick();
    // Stopped by hand at 5 s. The later tick has nothing to stop, so only the hand stop saved and
    // the fired flag stays 0.
    Press(1001);
    clock.Advance(10);
    Tick();
    EXPECT_EQ(Saves(), 1);
    EXPECT_EQ(dialog->m_Recorder.autoStopFired, 0);
}

TEST_F(StatusTimer, AutoStopSwitchedOffDoesNothing)
{
    // The fields are filled but 1061 is never clicked: the limit is still read as 10, yet 20 s
    // pass without a stop.
    dialog->Item<QLineEdit>(1063)->setText(QStringLiteral("10"));
    dialog->Item<QLineEdit>(1062)->setText(QStringLiteral("0"));
    StartAt(9, 0, 0);
    clock.Advance(20);
    Tick();
    EXPECT_EQ(dialog->m_Recorder.active, 1);
    EXPECT_EQ(AutoStopLimit, 10);
}

TEST_F(StatusTimer, AutoStopCountsAPauseInProgress)
{
    AutoStopAfter("0", "10");
    StartAt(9, 0, 0);
    // 4 s running then 6 s with the pause still on reach the limit of 10, so the stop fires while
    // paused.
    clock.Advance(4);
    Press(1055);
    clock.Advance(6);
    Tick();
    EXPECT_EQ(dialog->m_Recorder.active, 0);
    EXPECT_EQ(Saves(), 1);
}

TEST_F(StatusTimer, LimitChangedDuringTheRecordingTakesEffect)
{
    AutoStopAfter("0", "30");
    StartAt(9, 0, 0);
    clock.Advance(20);
    Tick();
    EXPECT_EQ(dialog->m_Recorder.active, 1);
    // The limit is lowered to 15 s after 20 s have passed. The next tick reads the new text and
    // stops at once.
    dialog->Item<QLineEdit>(1063)->setText(QStringLiteral("15"));
    Tick();
    EXPECT_EQ(dialog->m_Recorder.active, 0);
}

// ---- conversion completion ----

struct PercentRow {
    const char* name;
    float percent;
    const char* text;
};

class PercentTexts : public StatusTimer, public ::testing::WithParamInterface<PercentRow> {};

TEST_P(PercentTexts, ShowOneDecimalInFiveColumns)
{
    // The tick formats the stored percentage with " %5.1f". 7.25 is an exact tie and shows as 7.2,
    // the way the C library rounds it.
    EncodePercent.store(GetParam().percent);
    Tick();
    EXPECT_EQ(Text(1031), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Values, PercentTexts,
                         ::testing::Values(PercentRow{"Zero", 0.0f, "   0.0"}, PercentRow{"Small", 7.25f, "   7.2"},
                                           PercentRow{"Almost", 99.7f, "  99.7"},
                                           PercentRow{"Complete", 100.0f, " 100.0"}),
                         [](const ::testing::TestParamInfo<PercentRow>& row) { return std::string(row.param.name); });

// ---- the recording clock against a wall clock that jumps ----

struct ClockJumpRow {
    const char* name;
    int jumpSeconds;  // how far the wall clock jumps, 40 s into the recording
};

class ClockJumps : public StatusTimer, public ::testing::WithParamInterface<ClockJumpRow> {};

// Daylight saving time begins or ends, or NTP steps the clock, during a
// paused 5-minute recording: the time shown and the automatic stop count
// the recording's own seconds.
TEST_P(ClockJumps, TimeAndAutomaticStopCountTheRecordingsSeconds)
{
    // The limit is five minutes, and the start at 01:59:20 puts the 40 s mark at 02:00:00, where
    // the wall clock then jumps during the pause.
    AutoStopAfter("5", "0");
    StartAt(1, 59, 20);
    clock.Advance(40);
    Press(1055);
    // After the jump and 10 more paused seconds, resuming must still show only the 40 s recorded
    // before the pause.
    clock.JumpWallClock(GetParam().jumpSeconds);
    Tick();
    clock.Advance(10);
    Press(1055);
    Tick();
    EXPECT_EQ(Text(1030), QString::fromUtf8(" 00분40초 "));
    EXPECT_EQ(dialog->m_Recorder.active, 1);

    // 40 + 259 = 299 recorded seconds shows 04:59 and must not stop. The next second reaches the
    // 300 s limit, whatever the jump was.
    clock.Advance(259);
    Tick();
    EXPECT_EQ(Text(1030), QString::fromUtf8(" 04분59초 "));
    EXPECT_EQ(dialog->m_Recorder.active, 1) << "stopped before its limit";
    clock.Advance(1);
    Tick();
    EXPECT_EQ(dialog->m_Recorder.active, 0) << "not stopped at its limit";
    EXPECT_EQ(Saves(), 1);
}

INSTANTIATE_TEST_SUITE_P(Jumps, ClockJumps,
                         ::testing::Values(ClockJumpRow{"DaylightSavingBegins", 3600},
                                           ClockJumpRow{"DaylightSavingEnds", -3600},
                                           ClockJumpRow{"NtpStepForward", 90}, ClockJumpRow{"NtpStepBack", -30}),
                         [](const ::testing::TestParamInfo<ClockJumpRow>& row) { return std::string(row.param.name); });

// One tick after a finished job shows 100.0 and lists the .ogg beside the WAV as entry 0, with its
// full path. Later ticks must not list it again.
TEST_F(StatusTimer, FinishedJobShowsCompleteAndListsTheOggFileOnce)
{
    Convert(RecordPath);
    Tick();
    EXPECT_EQ(Text(1031), QStringLiteral(" 100.0"));
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("kestrune_record.ogg")});
    EXPECT_EQ(dialog->m_PlaylistTable.LastItem(), 0);
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(0), TempPath("kestrune_record.ogg"));
    Tick();
    Tick();
    EXPECT_EQ(Text(1031), QStringLiteral(" 100.0"));
    EXPECT_EQ(Listed().size(), 1);
    EXPECT_EQ(OggListed, 1);
    EXPECT_TRUE(prompt.Messages().empty());
}

// A percentage that stands still is a slow disk or a loaded machine as
// often as the end: only the job's own end lists its file.
TEST_F(StatusTimer, StandingPercentageIsNoEnd)
{
    // 30 held over three ticks stays 30 and lists nothing, and the tick leaves the stored
    // percentage unchanged.
    EncodePercent.store(30.0f);
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(Text(1031), QStringLiteral("  30.0"));
    EXPECT_EQ(EncodePercent.load(), 30.0f);
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(StatusTimer, TwoConversionsListTwice)
{
    Convert(RecordPath);
    Tick();
    std::filesystem::remove(RecordPath);
    Convert(RecordPath);
    Tick();
    Tick();
    EXPECT_EQ(Listed().size(), 2);
}

TEST_F(StatusTimer, DefaultRecordPathListsKestruneRecordOgg)
{
    const QString before = QDir::currentPath();
    // The test moves into the temporary folder so the relative name resolves there. The old folder
    // is restored before the checks, and the playlist keeps the path relative.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    RecordPath = "kestrune_record.wav";
    Convert(RecordPath);
    Tick();
    QDir::setCurrent(before);
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("kestrune_record.ogg")});
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(0), "kestrune_record.ogg");
}

TEST_F(StatusTimer, DotInAFolderNameIsNotTheExtension)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("take.2024")));
    // The record path has no extension, but its folder has a dot. The listed name must be 녹음.ogg,
    // with nothing cut at the folder's dot.
    RecordPath = TempPath("take.2024/녹음");
    Convert(RecordPath);
    Tick();
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("녹음.ogg")});
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(0), TempPath("take.2024/녹음.ogg"));
}

TEST_F(StatusTimer, FullPlaylistLeavesTheFileUnlistedWithoutAMessage)
{
    // Fills the playlist to Capacity. The expected count and last index below show that this is
    // 100.
    for (int i = 0; i < Playlist::Capacity; ++i)
        ASSERT_TRUE(dialog->m_PlaylistTable.Add("/music/" + std::to_string(i) + ".ogg"));
    Convert(RecordPath);
    Tick();
    Tick();
    // The finished file is dropped without a message: there are still 100 entries, the last is the
    // earlier 99.ogg, and the field still shows completion.
    EXPECT_EQ(dialog->m_Playlist->count(), 100);
    EXPECT_EQ(dialog->m_PlaylistTable.LastItem(), 99);
    EXPECT_EQ(dialog->m_Playlist->item(99)->text(), QStringLiteral("99.ogg"));
    EXPECT_EQ(Text(1031), QStringLiteral(" 100.0"));
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(StatusTimer, RecordingStartResetsTheCompletion)
{
    Convert(TempPath("earlier.wav"));
    Tick();
    ASSERT_EQ(Listed().size(), 1);
    // Starting a recording sets the percentage to 0, and the 0 shown on later ticks must not count
    // as another finished job.
    Press(1000);
    EXPECT_EQ(EncodePercent.load(), 0.0f);
    Tick();
    EXPECT_EQ(Text(1031), QStringLiteral("   0.0"));
    Tick();
    EXPECT_EQ(Listed().size(), 1) << "0 is no completion";
}

// A failed save of the automatic stop shows a message, whose event loop lets
// the timer fire inside the tick; that inner tick must not make the outer one
// take a running conversion for finished.
TEST_F(StatusTimer, TickInsideTheAutoStopsMessageIsSkipped)
{
    // A 10 s limit with a conversion at 30. The first tick sees 30 before the save is made to
    // fail.
    AutoStopAfter("0", "10");
    StartAt(9, 0, 0);
    EncodePercent.store(30.0f);
    Tick();
    capture.saveResult = CaptureError::FileError;
    // While the failure message is shown, the percentage moves on to 40 and a nested tick runs
    // inside the outer one.
    prompt.onShow = [this](const std::string&) {
        EncodePercent.store(40.0f);  // the worker goes on meanwhile
        Tick();
    };
    clock.Advance(10);
    Tick();
    // One message, the recording stopped and nothing listed. PercentSeen ends at 40.
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(dialog->m_Recorder.active, 0);
    EXPECT_EQ(EncodePercent.load(), 40.0f);
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_EQ(PercentSeen, 40.0f);
}

}  // namespace
