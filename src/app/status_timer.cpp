// The status timer's tick: the window's read-only displays, the automatic
// stop of a recording, the listing of a finished conversion's Ogg file, and
// the playback position.
#include <QLineEdit>

#include <climits>
#include <optional>
#include <string>

#include "app/app_values.h"
#include "app/c_number.h"
#include "app/main_dialog.h"
#include "widgets/wheel_lock_slider.h"
#include "encode/encode_job.h"
#include "common/encode_percent.h"
#include "common/file_fault.h"
#include "common/text_convert.h"

namespace {

void SetText(MainDialog* dialog, int id, const std::string& text)
{
    if (auto* edit = dialog->Item<QLineEdit>(id))
        edit->setText(QString::fromStdString(text));
}

int ReadNumber(const MainDialog* dialog, int id)
{
    const auto* edit = dialog->Item<QLineEdit>(id);
    return edit != nullptr ? AtoI(edit->text().toStdString()) : 0;
}

// Names the Ogg file that was not made and why; the recording is untouched.
std::string ConversionFailedText(const ConversionLog::End& end)
{
    const std::string reason = end.error != 0 ? FileFaultText(end.error) : "변환 중에 오류가 났습니다.";
    std::string text = "Ogg 파일을 만들지 못했습니다: " + ToDisplayText(OggPathFor(end.wavPath), LocalCodeset()) + "\n" +
                       reason + "\n녹음된 파일은 그대로 남아 있습니다.";
    // The folder no longer lets the unfinished file go; the next conversion removes it.
    if (!end.leftFile.empty())
        text += "\n지우지 못한 임시 파일: " + ToDisplayText(end.leftFile, LocalCodeset());
    return text;
}

int Saturated(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

void MainDialog::OnTimer()
{
    // A message box opened by a tick (the automatic stop, a failed
    // conversion) runs an event loop of its own, where the timer keeps
    // firing; a tick inside this one would show and stop things twice.
    if (m_InTick)
        return;
    m_InTick = true;
    ShowCpuUsage();
    const int elapsed = ShowRecordingTime();
    ShowTimeLeft();
    AutoStop(elapsed);
    ShowConversion();
    ShowPlaybackPosition();
    m_InTick = false;
    emit statusTicked();
}

void MainDialog::ShowCpuUsage()
{
    SetText(this, 1025, CFormat(" %d", m_CpuMeter.GetCpuUsage()));
}

int MainDialog::ShowRecordingTime()
{
    // Computed on every tick; shown only while the clock runs, so the
    // display stands still during a pause and after the stop.
    const int elapsed = m_Recorder.ElapsedSeconds();
    if (m_Recorder.clockState == 1)
        SetText(this, 1030, CFormat(" %02d분%02d초 ", elapsed / 60, elapsed % 60));
    return elapsed;
}

void MainDialog::AutoStop(int elapsedSeconds)
{
    // Read every tick: the user may change the limit during a recording.
    AutoStopLimit = Saturated(static_cast<long long>(ReadNumber(this, 1063)) + 60LL * ReadNumber(this, 1062));
    if (elapsedSeconds >= AutoStopLimit && AutoStopEnabled == 1 && m_Recorder.autoStopFired == 0 &&
        m_Recorder.active == 1) {
        m_Recorder.autoStopFired = 1;
        m_Recorder.StopAndSave();
    }
}

void MainDialog::ShowConversion()
{
    // The job says how it ended; a percentage that stands still for a tick
    // may be a slow disk as well as the end.
    const std::optional<ConversionLog::End> end = m_Conversions.TakeEnd();
    if (end && end->outcome == EncodeJobStatus::Outcome::Finished) {
        EncodePercent.store(100.0f, std::memory_order_relaxed);
        OggListed = 1;
        // A full playlist takes no more: the file is left unlisted.
        m_PlaylistTable.Add(OggPathFor(end->wavPath));
    }
    const float percent = EncodePercent.load(std::memory_order_relaxed);
    if (percent > 0.0f && percent < 100.0f)
        OggListed = 0;
    SetText(this, 1031, CFormat(" %5.1f", static_cast<double>(percent)));
    PercentSeen = percent;
    // Last: the message's own event loop lets the timer tick again.
    if (end && end->outcome == EncodeJobStatus::Outcome::Failed && !end->reported)
        m_Ports.prompt->ShowMessage(ConversionFailedText(*end));
}

void MainDialog::ShowPlaybackPosition()
{
    const PlaybackPosition shown = m_Transport->StatusPosition();
    if (!shown.show)
        return;
    SetText(this, 1047,
            CFormat(" %02d:%02d/%02d:%02d ", shown.positionMinutes, shown.positionSeconds, shown.lengthMinutes,
                    shown.lengthSeconds));
    // Not while the user drags the thumb: it would jump back under the
    // mouse. Moving it from here raises no scroll code, so it never seeks.
    if (!m_SeekSlider->isSliderDown())
        m_SeekSlider->setValue(shown.percent);
}
