// The window's additions to the recorder: the input level meter in the free
// strip under the recording time, the time left in the recording time's
// tooltip, and the offer of recordings left behind at start-up.
#include <QLineEdit>
#include <QPushButton>

#include "app/app_values.h"
#include "app/dialog_template.h"
#include "app/free_space.h"
#include "app/kept_recordings_offer.h"
#include "app/level_meter.h"
#include "app/main_dialog.h"
#include "common/text_convert.h"
#include "record/time_left.h"

namespace {

QRect LevelMeterRect()
{
    // Between the recording time (edit 1030, down to 109) and the frame of the
    // Ogg maker (from 114), across the right column: one pixel clear of each.
    const int top = DialogUnitsToPixelsY(109) + 1;
    const int bottom = DialogUnitsToPixelsY(114) - 1;
    const int left = DialogUnitsToPixelsX(114);
    const int right = DialogUnitsToPixelsX(215);
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

void MainDialog::CreateLevelMeter()
{
    m_LevelMeter = new LevelMeter(this);
    m_LevelMeter->setGeometry(LevelMeterRect());
}

void MainDialog::OnStartRecording()
{
    m_Recorder.StartRecording();
    if (m_Recorder.active != 1)
        return;
    m_LevelMeter->Start([this](InputLevelReading& levels) {
        return m_Recorder.active == 1 && m_Ports.capture->TakeLevels(m_Recorder.RecordDeviceId, levels);
    });
}

void MainDialog::OnStopRecording()
{
    m_Recorder.StopAndSave();
    m_LevelMeter->Stop();
}

void MainDialog::ShowTimeLeft()
{
    auto* edit = Item<QLineEdit>(1030);
    CaptureProgress progress;
    if (m_Recorder.active != 1 || !m_Ports.capture->Progress(m_Recorder.RecordDeviceId, progress)) {
        if (!edit->toolTip().isEmpty())
            edit->setToolTip(QString());
        return;
    }
    std::uint64_t freeBytes = 0;
    const bool known = m_Ports.freeSpace != nullptr && m_Ports.freeSpace->FreeBytes(RecordPath, freeBytes);
    edit->setToolTip(QString::fromStdString(TimeLeftText(RecordingTimeLeft(progress, known, freeBytes))));
}

void MainDialog::OfferKeptRecordings()
{
    if (m_Ports.question != nullptr)
        ::OfferKeptRecordings(RecordPath, LocalCodeset(), *m_Ports.question, *m_Ports.prompt, m_PlaylistTable);
}
