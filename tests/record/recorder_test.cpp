// The recorder's commands over a scripted capture device and clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/encode_percent.h"
#include "fakes/fake_capture_port.h"
#include "fakes/fake_control_enabler.h"
#include "fakes/fake_local_clock.h"
#include "fakes/fake_prompt.h"
#include "record/recorder.h"
#include "temp_folder.h"

namespace {

using Calls = std::vector<std::pair<int, bool>>;
using Lines = std::vector<std::string>;

// Each id here gets the same enabled flag from the recorder, in this order, and 1055 the opposite
// one; expectations compare whole call lists, so the order matters.
const int Locked[] = {1000, 1011, 1010, 1015, 1002, 1003, 1004, 1005,
                      1006, 1007, 1008, 1027, 1026, 1022, 1031};

// Builds the expected control calls: every Locked id set to idle, then 1055 set to !idle.
// ControlCalls(false) is what a start sends (the 15 ids off, 1055 on); ControlCalls(true) is what
// a stop sends.
Calls ControlCalls(bool idle)
{
    Calls calls;
    for (int id : Locked)
        calls.emplace_back(id, idle);
    calls.emplace_back(1055, !idle);
    return calls;
}

// The save-failed message ends with the temporary file's path, which tests append from
// capture.temporaryPath.
const char* const SaveFailedPrefix =
    "녹음 파일을 저장하지 못했습니다. 녹음은 다음 파일에 남아 있습니다: ";

class RecorderTest : public ::testing::Test {
protected:
    // A value that is neither 0 nor a start's result, so a test can tell whether StartRecording
    // reset it (to 0) or left it alone (refused start).
    RecorderTest() { EncodePercent.store(55.0f); }

    // Starts a recording at the clock's time and forgets what that logged.
    void StartAt(int h, int m, int s)
    {
        clock.Set(h, m, s);
        recorder.StartRecording();
        ASSERT_EQ(recorder.active, 1);
        capture.log.clear();
        controls.calls.clear();
    }

    // Members initialise in declaration order: recordPath needs folder, and recorder, declared
    // last, needs all the others.
    TempFolder folder{"recorder_test"};
    std::string recordPath = folder.File("kestrune_record.wav");
    // The format test assigns this after the recorder is built and expects the new values to be
    // sent, so the recorder reads it when a recording starts.
    RecordFormatValues format;
    FakeCapturePort capture;
    FakeLocalClock clock;
    FakeControlEnabler controls;
    FakePrompt prompt;
    Recorder recorder{capture, clock, controls, prompt, recordPath, format};
};

TEST_F(RecorderTest, StartOpensSetsFormatRecordsAndLocksTheControls)
{
    // Preset so the test shows that a start clears it.
    recorder.autoStopFired = 1;
    clock.Set(14, 25, 30);
    recorder.StartRecording();

    const std::string id = std::to_string(capture.openId);
    // The set line is channels, bits, rate, bytes per second and block align: 2 channels × 16 bits
    // = 4 bytes a frame, × 44100 = 176400.
    EXPECT_EQ(capture.log, (Lines{"open " + recordPath, "set 2 16 44100 176400 4", "record " + id}));
    EXPECT_EQ(recorder.RecordDeviceId, capture.openId);
    EXPECT_EQ(recorder.active, 1);
    EXPECT_EQ(recorder.clockState, 1);
    EXPECT_EQ(recorder.pauseState, 0);
    EXPECT_EQ(recorder.autoStopFired, 0);
    EXPECT_EQ(recorder.startHour, 14);
    // Seconds since midnight: 14 × 3600 + 25 × 60 + 30 = 51930.
    EXPECT_EQ(recorder.startSecond, 30 + 60 * 25 + 3600 * 14);
    EXPECT_EQ(controls.calls, ControlCalls(false));
    EXPECT_EQ(EncodePercent.load(), 0.0f);
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(RecorderTest, IgnoresARefusedFormat)
{
    // A refused format is not fatal: the recording goes on in whatever format the device has, with
    // no message.
    capture.setFormatResult = CaptureError::BadFormat;
    recorder.StartRecording();
    EXPECT_EQ(recorder.active, 1);
    EXPECT_EQ(recorder.clockState, 1);
    EXPECT_TRUE(prompt.Messages().empty());
}

struct FormatRow {
    const char* name;
    RecordFormatValues values;
    const char* setLine;
};

class RecorderFormatTest : public RecorderTest, public ::testing::WithParamInterface<FormatRow> {};

TEST_P(RecorderFormatTest, SendsTheFormatRecord)
{
    format = GetParam().values;
    recorder.StartRecording();
    // Open comes first, so the set line is the second entry.
    ASSERT_GE(capture.log.size(), 2u);
    EXPECT_EQ(capture.log[1], GetParam().setLine);
}

// avgBytesPerSec is rate × blockAlign and blockAlign is channels × bits / 8; for mono 8-bit at
// 11025 both are 1 and 11025.
INSTANTIATE_TEST_SUITE_P(
    Table, RecorderFormatTest,
    ::testing::Values(FormatRow{"Stereo16At44100", {2, 16, 44100}, "set 2 16 44100 176400 4"},
                      FormatRow{"Stereo16At22050", {2, 16, 22050}, "set 2 16 22050 88200 4"},
                      FormatRow{"Stereo16At11025", {2, 16, 11025}, "set 2 16 11025 44100 4"},
                      FormatRow{"Stereo8At44100", {2, 8, 44100}, "set 2 8 44100 88200 2"},
                      FormatRow{"Mono16At44100", {1, 16, 44100}, "set 1 16 44100 88200 2"},
                      FormatRow{"Mono8At11025", {1, 8, 11025}, "set 1 8 11025 11025 1"}),
    [](const ::testing::TestParamInfo<FormatRow>& row) { return std::string(row.param.name); });

struct RefusedStartRow {
    const char* name;
    bool fileExists;
    bool folderExists;
    int openResult;
    const char* message;
    bool opens;
    // Defaults to success, so only a row that sets it reaches the record step and then fails.
    int recordResult = CaptureError::None;
};

class RecorderRefusedStartTest : public RecorderTest,
                                 public ::testing::WithParamInterface<RefusedStartRow> {};

TEST_P(RecorderRefusedStartTest, ShowsTheMessageAndChangesNothing)
{
    const RefusedStartRow& row = GetParam();
    // Anything already at the record path, file or folder, refuses the start before the device is
    // opened, so those rows expect an empty log.
    if (row.fileExists)
        std::ofstream(recordPath) << "x";
    if (row.folderExists)
        std::filesystem::create_directory(recordPath);
    capture.openResult = row.openResult;
    capture.recordResult = row.recordResult;
    // Values a start would overwrite, preset to prove a refused start leaves them.
    recorder.clockState = 2;
    recorder.startSecond = 77;

    recorder.StartRecording();

    EXPECT_EQ(prompt.Messages(), Lines{row.message});
    if (row.recordResult != CaptureError::None) {
        // Opened, then refused to record: thrown away, not kept or saved.
        const std::string id = std::to_string(capture.lastId);
        EXPECT_EQ(capture.log, (Lines{"open " + recordPath, "set 2 16 44100 176400 4", "record " + id,
                                      "discard " + id}));
        EXPECT_EQ(capture.openId, 0);
    } else {
        EXPECT_EQ(capture.log, row.opens ? Lines{"open " + recordPath} : Lines{});
    }
    EXPECT_EQ(recorder.active, 0);
    EXPECT_EQ(recorder.clockState, 2);
    EXPECT_EQ(recorder.startSecond, 77);
    EXPECT_EQ(recorder.RecordDeviceId, 0);
    EXPECT_TRUE(controls.calls.empty());
    // A refused start leaves the encode value untouched; only a start that records sets it to 0.
    EXPECT_EQ(EncodePercent.load(), 55.0f);
}

const char* const ExistsText = "이미 파일이 존재합니다. 다른 응용 프로그램이 사용하고 있을 수도 있습니다. \n"
                               "다른 이름으로 설정하시거나 파일을 지워주시기 바랍니다.";

// NoDevice and FileError from open share one message, DiskFull has its own; DoesNotRecord opens
// fine but fails at record and shows the same message as NoDevice.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderRefusedStartTest,
    ::testing::Values(
        RefusedStartRow{"FileExists", true, false, CaptureError::None, ExistsText, false},
        RefusedStartRow{"FolderOfThatName", false, true, CaptureError::None, ExistsText, false},
        RefusedStartRow{"NoDevice", false, false, CaptureError::NoDevice, "녹음 시작이 되지 않습니다.", true},
        RefusedStartRow{"NoTemporaryFile", false, false, CaptureError::FileError, "녹음 시작이 되지 않습니다.", true},
        RefusedStartRow{"DiskFull", false, false, CaptureError::DiskFull,
                        "디스크 공간이 부족하여 녹음 시작이 되지 않습니다.", true},
        RefusedStartRow{"DoesNotRecord", false, false, CaptureError::None, "녹음 시작이 되지 않습니다.", true,
                        CaptureError::NoDevice}),
    [](const ::testing::TestParamInfo<RefusedStartRow>& row) { return std::string(row.param.name); });

// Traced: start at 36000 s, pause at 36020, thirty paused seconds, resume at 36050 with
// pausedSeconds 30, so elapsed is 36050 − 36000 − 30 = 20, then 30 after ten more seconds.
TEST_F(RecorderTest, PauseThirtySecondsThenResumeContinuesTheTime)
{
    StartAt(10, 0, 0);
    const std::string id = std::to_string(recorder.RecordDeviceId);
    clock.Advance(20);
    recorder.PauseResume();
    EXPECT_EQ(capture.log, Lines{"pause " + id});
    // pauseState 1 means paused and 2 resumed; clockState 1 runs the clock and 2 stops it.
    EXPECT_EQ(recorder.pauseState, 1);
    EXPECT_EQ(recorder.clockState, 2);
    EXPECT_EQ(recorder.pauseSecond, 36020);

    clock.Advance(30);
    // The value keeps growing while paused (the automatic stop may fire then).
    EXPECT_EQ(recorder.ElapsedSeconds(), 50);
    recorder.PauseResume();
    EXPECT_EQ(capture.log, (Lines{"pause " + id, "record " + id}));
    EXPECT_EQ(recorder.pausedSeconds, 30);
    EXPECT_EQ(recorder.pauseState, 2);
    EXPECT_EQ(recorder.clockState, 1);
    EXPECT_EQ(recorder.ElapsedSeconds(), 20);

    clock.Advance(10);
    EXPECT_EQ(recorder.ElapsedSeconds(), 30);
    // Pausing and resuming leave the controls as they are.
    EXPECT_TRUE(controls.calls.empty());
}

TEST_F(RecorderTest, CountsAcrossMidnight)
{
    // The start hour 23 is kept; 00:00:10 comes before it, so it counts as the next day: 86400 +
    // 10 = 86410, and 86410 − 86370 = 40.
    StartAt(23, 59, 30);
    clock.Set(0, 0, 10);
    EXPECT_EQ(recorder.CurrentSecond(), 86410);
    EXPECT_EQ(recorder.ElapsedSeconds(), 40);

    // A pause that spans midnight is counted whole too.
    recorder.StopAndSave();
    // Start at 86340, pause at 86390, resume at 00:00:20 counted as 86420, so 30 paused seconds
    // and 86420 − 86340 − 30 = 50 elapsed.
    StartAt(23, 59, 0);
    clock.Set(23, 59, 50);
    recorder.PauseResume();
    clock.Set(0, 0, 20);
    recorder.PauseResume();
    EXPECT_EQ(recorder.pausedSeconds, 30);
    EXPECT_EQ(recorder.ElapsedSeconds(), 50);
}

TEST(DayChangeRule, CountsHoursBeforeTheStartHourAsTheNextDay)
{
    // An hour below the start hour adds a day; an hour equal to it does not (23:00:00 stays
    // 82800), and with start hour 0 nothing ever does.
    EXPECT_EQ(DayChangeSecond(LocalTime{0, 0, 10}, 23), 86410);
    EXPECT_EQ(DayChangeSecond(LocalTime{23, 0, 0}, 23), 82800);
    EXPECT_EQ(DayChangeSecond(LocalTime{5, 1, 2}, 0), 18062);
}

TEST_F(RecorderTest, StopSavesAtRecordPathClosesAndUnlocks)
{
    StartAt(9, 0, 0);
    const std::string id = std::to_string(recorder.RecordDeviceId);
    clock.Advance(65);
    recorder.StopAndSave();

    // Saving goes to the record path and comes before close; the recorder then holds no device (id
    // 0).
    EXPECT_EQ(capture.log, (Lines{"save " + id + " " + recordPath, "close " + id}));
    EXPECT_EQ(recorder.RecordDeviceId, 0);
    EXPECT_EQ(recorder.active, 0);
    EXPECT_EQ(recorder.clockState, 2);
    EXPECT_EQ(recorder.pausedSeconds, 0);
    EXPECT_EQ(controls.calls, ControlCalls(true));
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(RecorderTest, StopWhilePausedSavesAndResetsThePauses)
{
    // Three presses: pause, resume, pause, so the stop happens while paused.
    StartAt(9, 0, 0);
    clock.Advance(5);
    recorder.PauseResume();
    clock.Advance(5);
    recorder.PauseResume();
    clock.Advance(5);
    recorder.PauseResume();
    clock.Advance(5);
    const std::string id = std::to_string(recorder.RecordDeviceId);
    recorder.StopAndSave();

    EXPECT_EQ(capture.log.back(), "close " + id);
    EXPECT_EQ(capture.log[capture.log.size() - 2], "save " + id + " " + recordPath);
    EXPECT_EQ(recorder.pausedSeconds, 0);
    // Stop resets the paused seconds but not pauseState; the next test shows that a new start
    // does.
    EXPECT_EQ(recorder.pauseState, 1);
    EXPECT_EQ(recorder.clockState, 2);
    EXPECT_EQ(recorder.active, 0);
}

TEST_F(RecorderTest, NewRecordingAfterPauseAndStopPausesOnTheFirstPress)
{
    // The recording is stopped while paused, leaving pauseState at 1; StartRecording sets it back
    // to 0, so the first press pauses instead of resuming.
    StartAt(9, 0, 0);
    recorder.PauseResume();
    recorder.StopAndSave();
    StartAt(9, 1, 0);
    const std::string id = std::to_string(recorder.RecordDeviceId);
    recorder.PauseResume();
    EXPECT_EQ(capture.log, Lines{"pause " + id});
    EXPECT_EQ(recorder.pauseState, 1);
    EXPECT_EQ(recorder.clockState, 2);
}

TEST_F(RecorderTest, StopWhenIdleSendsNothingButResetsStateAndControls)
{
    // Stopping with nothing recording still clears the paused seconds, the clock state and the
    // controls, but sends nothing to the device.
    recorder.pausedSeconds = 12;
    recorder.StopAndSave();
    EXPECT_TRUE(capture.log.empty());
    EXPECT_EQ(recorder.clockState, 2);
    EXPECT_EQ(recorder.pausedSeconds, 0);
    EXPECT_EQ(controls.calls, ControlCalls(true));
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(RecorderTest, FailedSaveSaysWhereTheRecordingIsOnceStopped)
{
    StartAt(9, 0, 0);
    capture.saveResult = CaptureError::FileError;
    const std::string id = std::to_string(recorder.RecordDeviceId);
    int activeWhenShown = -1;
    bool unlockedWhenShown = false;
    // Records the recorder's state at the moment the message is shown, to prove the message comes
    // after the recorder is idle and the controls are enabled.
    prompt.onShow = [&](const std::string&) {
        activeWhenShown = recorder.active;
        unlockedWhenShown = controls.enabled[1000];
    };
    recorder.StopAndSave();

    EXPECT_EQ(prompt.Messages(), Lines{SaveFailedPrefix + capture.temporaryPath});
    // The device is still closed after a failed save; the recording stays in the temporary file.
    EXPECT_EQ(capture.log, (Lines{"save " + id + " " + recordPath, "close " + id}));
    EXPECT_EQ(activeWhenShown, 0);
    EXPECT_TRUE(unlockedWhenShown);
}

// A path in a message is in the code page of file names; the message shows
// it as text. Here "/녹음/강의.녹음중-….wav" in CP949.
TEST(RecorderMessages, KeptPathIsShownFromTheCodePageOfFileNames)
{
    FakeCapturePort capture;
    FakeLocalClock clock;
    FakeControlEnabler controls;
    FakePrompt prompt;
    const std::string path = "rec.wav";
    RecordFormatValues format;
    // The last argument names the code page the recorder converts file-name bytes from before
    // putting them in a message.
    Recorder recorder(capture, clock, controls, prompt, path, format, "CP949");
    capture.temporaryPath = "/\xB3\xEC\xC0\xBD/\xB0\xAD\xC0\xC7.\xB3\xEC\xC0\xBD\xC1\xDF-20240501-120000.wav";
    recorder.StartRecording();
    capture.saveResult = CaptureError::FileError;
    recorder.StopAndSave();
    EXPECT_EQ(prompt.Messages(), Lines{SaveFailedPrefix + std::string("/녹음/강의.녹음중-20240501-120000.wav")});
}

struct StopRow {
    const char* name;
    CaptureStopReason reason;
    const char* message;
};

class RecorderStopByItselfTest : public RecorderTest, public ::testing::WithParamInterface<StopRow> {};

TEST_P(RecorderStopByItselfTest, SavesThenSaysWhy)
{
    StartAt(9, 0, 0);
    const std::string id = std::to_string(recorder.RecordDeviceId);
    int activeWhenShown = -1;
    prompt.onShow = [&](const std::string&) { activeWhenShown = recorder.active; };

    // The device stops on its own; the recorder saves and closes as a user stop would, then shows
    // the reason.
    capture.StopByItself(GetParam().reason);

    EXPECT_EQ(capture.log, (Lines{"save " + id + " " + recordPath, "close " + id}));
    EXPECT_EQ(prompt.Messages(), Lines{GetParam().message});
    EXPECT_EQ(activeWhenShown, 0);
    EXPECT_EQ(recorder.clockState, 2);
    EXPECT_EQ(controls.calls, ControlCalls(true));
}

TEST_P(RecorderStopByItselfTest, FailedSaveShowsOnlyWhereTheRecordingIs)
{
    StartAt(9, 0, 0);
    capture.saveResult = CaptureError::FileError;
    // When that save fails, the save-failed message replaces the reason; only one message is
    // shown.
    capture.StopByItself(GetParam().reason);
    EXPECT_EQ(prompt.Messages(), Lines{SaveFailedPrefix + capture.temporaryPath});
    EXPECT_EQ(recorder.active, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, RecorderStopByItselfTest,
    ::testing::Values(
        StopRow{"SizeLimit", CaptureStopReason::SizeLimit,
                "WAV 파일의 최대 크기(4GB)에 이르러 녹음을 멈추고 저장했습니다."},
        StopRow{"DiskFull", CaptureStopReason::DiskFull, "디스크 공간이 부족하여 녹음을 멈추고 저장했습니다."},
        StopRow{"WriteError", CaptureStopReason::WriteError,
                "녹음 파일에 쓰지 못하여 녹음을 멈추고 저장했습니다."},
        StopRow{"DeviceLost", CaptureStopReason::DeviceLost,
                "녹음 장치를 사용할 수 없게 되어 녹음을 멈추고 저장했습니다."}),
    [](const ::testing::TestParamInfo<StopRow>& row) { return std::string(row.param.name); });

// The device reports the failure of a start that it also answered: the
// recorder, idle again, takes no notice (no save, no second message).
TEST_F(RecorderTest, StopReportOfAFailedStartIsIgnored)
{
    capture.recordResult = CaptureError::NoDevice;
    recorder.StartRecording();
    // lastId still holds the device whose record step failed, though the recorder kept none.
    const CaptureDeviceId failed = capture.lastId;
    capture.log.clear();
    // The report names a device the recorder does not hold, so nothing is saved and no second
    // message appears.
    capture.StopByItself(failed, CaptureStopReason::DeviceLost);
    EXPECT_TRUE(capture.log.empty());
    EXPECT_EQ(prompt.Messages(), Lines{"녹음 시작이 되지 않습니다."});
    EXPECT_TRUE(controls.calls.empty());
}

// An input that has gone quiet is told while the recording goes on; a word
// about a recording already stopped is not.
TEST_F(RecorderTest, SilentInputIsToldAndTheRecordingGoesOn)
{
    StartAt(9, 0, 0);
    const CaptureDeviceId id = recorder.RecordDeviceId;
    capture.log.clear();
    capture.SilentByItself(id);
    EXPECT_EQ(prompt.Messages(), Lines{"녹음 장치에서 2초 넘게 소리가 들어오지 않습니다. 녹음은 계속됩니다."});
    EXPECT_TRUE(capture.log.empty());
    EXPECT_EQ(recorder.active, 1);
    EXPECT_EQ(recorder.clockState, 1);

    recorder.StopAndSave();
    // The same report for a device already stopped and closed adds no message.
    capture.SilentByItself(id);
    EXPECT_EQ(prompt.Messages().size(), 1u);
}

TEST_F(RecorderTest, LateStopOfAnEarlierRecordingIsIgnored)
{
    StartAt(9, 0, 0);
    const CaptureDeviceId first = recorder.RecordDeviceId;
    recorder.StopAndSave();
    // Reports are matched by device id: the first one comes after the stop, the second while
    // another device records; neither saves, stops or shows anything.
    capture.StopByItself(first, CaptureStopReason::DiskFull); // after its own stop
    StartAt(9, 1, 0);
    // With equal ids the test could not tell an old report from one for the current recording.
    ASSERT_NE(recorder.RecordDeviceId, first);
    capture.StopByItself(first, CaptureStopReason::DiskFull); // while the next one records

    EXPECT_EQ(recorder.active, 1);
    EXPECT_TRUE(capture.log.empty());
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(RecorderTest, SaveBeforeCloseSavesAnActiveRecordingOnly)
{
    // With no recording there is nothing to save and the controls are left as they are.
    recorder.SaveBeforeClose();
    EXPECT_TRUE(capture.log.empty());
    EXPECT_TRUE(controls.calls.empty());

    StartAt(9, 0, 0);
    recorder.PauseResume();
    const std::string id = std::to_string(recorder.RecordDeviceId);
    recorder.SaveBeforeClose();
    // The pause entry comes from PauseResume above; SaveBeforeClose saves a paused recording as
    // well, then closes it.
    EXPECT_EQ(capture.log, (Lines{"pause " + id, "save " + id + " " + recordPath, "close " + id}));
    EXPECT_EQ(recorder.active, 0);
}

TEST(RecorderLifetime, ListensWhileItLives)
{
    FakeCapturePort capture;
    FakeLocalClock clock;
    FakeControlEnabler controls;
    FakePrompt prompt;
    std::string path = "unused.wav";
    RecordFormatValues format;
    {
        Recorder recorder(capture, clock, controls, prompt, path, format);
        // The recorder registers itself as the capture listener when built and unregisters when
        // destroyed, so no report reaches a recorder that is gone.
        EXPECT_EQ(capture.listener, &recorder);
    }
    EXPECT_EQ(capture.listener, nullptr);
}

} // namespace
