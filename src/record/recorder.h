#pragma once

#include <cstdint>
#include <string>

#include "common/prompt.h"
#include "record/capture_port.h"
#include "record/control_enabler.h"
#include "record/local_clock.h"
#include "record/record_format.h"

// The recorder behind buttons 1000 (start), 1055 (pause/resume) and 1001
// (stop and save), and the clock values the status timer reads. Runs on the
// window's thread only.
//
// States (active, pauseState, clockState):
//   idle, never recorded   0, 0,      0
//   recording              1, 0 or 2, 1
//   paused                 1, 1,      2
//   idle, after recording  0, any,    2
class Recorder final : public CaptureListener {
public:
    // `recordPath` and `recordFormat` are the window's process-wide values,
    // read at each command; all references must outlive the recorder.
    // `fileNameCodeset` is the code page of file names, for showing a path
    // in a message (empty: the locale's).
    Recorder(CapturePort& capture, LocalClock& clock, ControlEnabler& controls, Prompt& prompt,
             const std::string& recordPath, const RecordFormatValues& recordFormat,
             std::string fileNameCodeset = {});
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Button 1000: a new recording into a temporary file, to be saved at
    // RecordPath. Refused with a message when that file exists, or the
    // device does not open or does not start recording; nothing changes
    // then, and no file is left.
    void StartRecording();

    // Button 1055 (enabled only while a recording is active).
    void PauseResume();

    // Button 1001 and the automatic stop: saves the recording at RecordPath
    // and closes the device; with no active recording only the state and
    // the controls are reset. A failed save keeps the recording in its
    // temporary file and says where.
    void StopAndSave();

    // For the window's close: an active recording is saved as StopAndSave
    // would; nothing happens otherwise.
    void SaveBeforeClose();

    // The current second of the day by the day-change rule (see
    // DayChangeSecond), from the recorder's clock and startHour.
    int CurrentSecond() const;

    // Recording time in whole seconds, on the clock's steady time (a change
    // of the wall clock changes nothing): the time since the start less the
    // completed pauses. Grows during a pause until the resume subtracts it.
    int ElapsedSeconds() const;

    // The capture stopped by itself (size limit, full disk...): the
    // recording is saved as StopAndSave would, then the reason is shown.
    void OnCaptureStopped(CaptureDeviceId id, CaptureStopReason reason) override;

    // The input has sent nothing for two seconds: the recording goes on,
    // and a message says so.
    void OnCaptureSilent(CaptureDeviceId id) override;

    int clockState = 0;    // 0 never started, 1 running, 2 frozen (paused or stopped)
    int pauseState = 0;    // 0 not paused since the start, 1 paused, 2 resumed
    int active = 0;        // 1 from a successful start until the stop
    int startHour = 0;     // local hour at the start
    int startSecond = 0;   // local second of the day at the start
    int pauseSecond = 0;   // second (day-change rule) of the last pause
    int pausedSeconds = 0; // total of the completed pauses of this recording
    int autoStopFired = 0; // the automatic stop has stopped this recording (set by the timer)
    CaptureDeviceId RecordDeviceId = 0;

private:
    void Stop(const char* doneMessage);
    void EnableIdleControls(bool idle);

    CapturePort& m_Capture;
    LocalClock& m_Clock;
    ControlEnabler& m_Controls;
    Prompt& m_Prompt;
    const std::string& m_RecordPath;
    const RecordFormatValues& m_RecordFormat;
    std::string m_FileNameCodeset;
    // Steady time (LocalClock::SteadyMilliseconds) of the start and of the
    // last pause, and the completed pauses' total.
    std::int64_t m_StartMs = 0;
    std::int64_t m_PauseMs = 0;
    std::int64_t m_PausedMs = 0;
};
