#include "record/recorder.h"

#include <filesystem>
#include <system_error>

#include "common/encode_percent.h"
#include "common/text_convert.h"
#include "record/wave_format.h"

namespace {

constexpr const char* FileExistsText =
    "이미 파일이 존재합니다. 다른 응용 프로그램이 사용하고 있을 수도 있습니다. \n"
    "다른 이름으로 설정하시거나 파일을 지워주시기 바랍니다.";
constexpr const char* OpenFailedText = "녹음 시작이 되지 않습니다.";
// The words of the disk-full stop, for a start that found no room.
constexpr const char* DiskFullAtStartText = "디스크 공간이 부족하여 녹음 시작이 되지 않습니다.";
constexpr const char* SaveFailedText =
    "녹음 파일을 저장하지 못했습니다. 녹음은 다음 파일에 남아 있습니다: ";
constexpr const char* SizeLimitText =
    "WAV 파일의 최대 크기(4GB)에 이르러 녹음을 멈추고 저장했습니다.";
constexpr const char* DiskFullText = "디스크 공간이 부족하여 녹음을 멈추고 저장했습니다.";
constexpr const char* WriteErrorText = "녹음 파일에 쓰지 못하여 녹음을 멈추고 저장했습니다.";
constexpr const char* DeviceLostText =
    "녹음 장치를 사용할 수 없게 되어 녹음을 멈추고 저장했습니다.";
constexpr const char* SilentInputText =
    "녹음 장치에서 2초 넘게 소리가 들어오지 않습니다. 녹음은 계속됩니다.";

// Controls locked while a recording is active, in the order they change.
constexpr int LockedWhileRecording[] = {1000, 1011, 1010, 1015, 1002, 1003, 1004, 1005,
                                        1006, 1007, 1008, 1027, 1026, 1022, 1031};
constexpr int PauseResumeButton = 1055;

bool NameExists(const std::string& path)
{
    std::error_code error;
    // A dangling link or a folder of that name counts: the name is taken.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

const char* StopText(CaptureStopReason reason)
{
    switch (reason) {
    case CaptureStopReason::SizeLimit:
        return SizeLimitText;
    case CaptureStopReason::DiskFull:
        return DiskFullText;
    case CaptureStopReason::WriteError:
        return WriteErrorText;
    case CaptureStopReason::DeviceLost:
        return DeviceLostText;
    }
    return WriteErrorText;
}

} // namespace

Recorder::Recorder(CapturePort& capture, LocalClock& clock, ControlEnabler& controls,
                   Prompt& prompt, const std::string& recordPath,
                   const RecordFormatValues& recordFormat, std::string fileNameCodeset)
    : m_Capture(capture), m_Clock(clock), m_Controls(controls), m_Prompt(prompt),
      m_RecordPath(recordPath), m_RecordFormat(recordFormat),
      m_FileNameCodeset(fileNameCodeset.empty() ? LocalCodeset() : std::move(fileNameCodeset))
{
    m_Capture.SetListener(this);
}

Recorder::~Recorder()
{
    m_Capture.SetListener(nullptr);
}

void Recorder::StartRecording()
{
    if (NameExists(m_RecordPath)) {
        m_Prompt.ShowMessage(FileExistsText);
        return;
    }
    const WaveFormat format = MakeWaveFormat(m_RecordFormat);
    autoStopFired = 0;
    pauseState = 0;

    CaptureDeviceId id = 0;
    if (const int error = m_Capture.Open(m_RecordPath, id); error != CaptureError::None) {
        m_Prompt.ShowMessage(error == CaptureError::DiskFull ? DiskFullAtStartText : OpenFailedText);
        return;
    }
    RecordDeviceId = id;
    // A refused format changes nothing: the recording takes the device's
    // own, and the file's header says which.
    m_Capture.SetFormat(RecordDeviceId, format);
    if (m_Capture.Record(RecordDeviceId) != CaptureError::None) {
        // Nothing records: leave no file and no recording behind, or the
        // next start would meet a file of that name.
        m_Capture.Discard(RecordDeviceId);
        RecordDeviceId = 0;
        m_Prompt.ShowMessage(OpenFailedText);
        return;
    }

    const LocalTime now = m_Clock.Now();
    startHour = now.hour;
    startSecond = now.second + 60 * now.minute + 3600 * now.hour;
    m_StartMs = m_Clock.SteadyMilliseconds();
    m_PausedMs = 0;
    clockState = 1;
    active = 1;
    EnableIdleControls(false);
    EncodePercent.store(0.0f, std::memory_order_relaxed);
}

void Recorder::PauseResume()
{
    if (pauseState == 1) {
        m_Capture.Record(RecordDeviceId);
        m_PausedMs += m_Clock.SteadyMilliseconds() - m_PauseMs;
        pausedSeconds = static_cast<int>(m_PausedMs / 1000);
        pauseState = 2;
        clockState = 1;
    } else {
        m_Capture.Pause(RecordDeviceId);
        m_PauseMs = m_Clock.SteadyMilliseconds();
        pauseSecond = CurrentSecond();
        pauseState = 1;
        clockState = 2;
    }
}

void Recorder::StopAndSave()
{
    Stop(nullptr);
}

void Recorder::SaveBeforeClose()
{
    if (active == 1)
        Stop(nullptr);
}

void Recorder::OnCaptureStopped(CaptureDeviceId id, CaptureStopReason reason)
{
    // A late report for a recording that has been stopped already.
    if (active == 0 || id != RecordDeviceId)
        return;
    Stop(StopText(reason));
}

void Recorder::OnCaptureSilent(CaptureDeviceId id)
{
    if (active == 0 || id != RecordDeviceId)
        return;
    m_Prompt.ShowMessage(SilentInputText);
}

void Recorder::Stop(const char* doneMessage)
{
    const bool wasActive = active == 1;
    std::string keptPath;
    bool saveFailed = false;
    if (wasActive) {
        if (m_Capture.Save(RecordDeviceId, m_RecordPath) != CaptureError::None) {
            saveFailed = true;
            keptPath = m_Capture.TemporaryPath(RecordDeviceId);
        }
        m_Capture.Close(RecordDeviceId);
        RecordDeviceId = 0;
    }
    pausedSeconds = 0;
    m_PausedMs = 0;
    clockState = 2;
    active = 0;
    EnableIdleControls(true);

    // Messages come last: their modal loop lets the status timer tick, and
    // it must then see the recording already stopped.
    if (saveFailed)
        m_Prompt.ShowMessage(SaveFailedText + ToDisplayText(keptPath, m_FileNameCodeset));
    else if (wasActive && doneMessage != nullptr)
        m_Prompt.ShowMessage(doneMessage);
}

void Recorder::EnableIdleControls(bool idle)
{
    for (int id : LockedWhileRecording)
        m_Controls.EnableControl(id, idle);
    m_Controls.EnableControl(PauseResumeButton, !idle);
}

int Recorder::CurrentSecond() const
{
    return DayChangeSecond(m_Clock.Now(), startHour);
}

int Recorder::ElapsedSeconds() const
{
    return static_cast<int>((m_Clock.SteadyMilliseconds() - m_StartMs - m_PausedMs) / 1000);
}
