// The status timer's tick: the window's read-only displays, the automatic
// stop of a recording, the listing of a finished conversion's Ogg file, and
// the playback position.
#include <QLineEdit>

#include <climits>
#include <string>

#include "app/app_values.h"
#include "app/c_number.h"
#include "app/main_dialog.h"
#include "widgets/wheel_lock_slider.h"
#include "encode/encode_job.h"
#include "common/encode_percent.h"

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
    // A message box opened by the automatic stop runs an event loop of its
    // own, where the timer keeps firing; a tick inside this one would find
    // the conversion's percentage unchanged and take it as finished.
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
    // The encode job does not say when it ends: a percentage that stays the
    // same for a whole tick is its end.
    const float percent = EncodePercent.load(std::memory_order_relaxed);
    const std::string text = CFormat(" %5.1f", static_cast<double>(percent));
    if (percent > 0.0f) {
        if (percent < 100.0f)
            OggListed = 0;
        if (PercentSeen == percent) {
            EncodePercent.store(100.0f, std::memory_order_relaxed);
            PercentSeen = 100.0f;
            if (OggListed == 0) {
                OggListed = 1;
                // A full playlist takes no more: the file is left unlisted
                // and is not tried again until the next conversion.
                m_PlaylistTable.Add(OggPathFor(RecordPath));
            }
        }
    }
    SetText(this, 1031, text);
    PercentSeen = EncodePercent.load(std::memory_order_relaxed);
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
