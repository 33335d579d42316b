// The window's additions to the recorder: the input level meter in the free
// strip under the recording time, the time left in the recording time's
// tooltip, and the offer of recordings left behind at start-up.
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_values.h"
#include "app/dialog_template.h"
#include "app/free_space.h"
#include "app/kept_recordings_offer.h"
#include "app/level_meter.h"
#include "app/main_dialog.h"
#include "common/text_convert.h"
#include "record/recording_folders.h"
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
    // Remembered so that a crash in a chosen folder is offered back later,
    // whatever folder that start is in. Only a help: a list that cannot be
    // written leaves the recording as it is.
    if (!m_Ports.recordingFoldersFile.empty())
        static_cast<void>(RememberRecordingFolder(m_Ports.recordingFoldersFile, RecordPath));
    m_LevelMeter->Start(*m_Ports.capture, m_Recorder.RecordDeviceId, [this] { return m_Recorder.active == 1; });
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
    if (m_Ports.question == nullptr)
        return;
    std::vector<std::string> folders{RecordingFolderOf(RecordPath)};
    if (!m_Ports.recordingFoldersFile.empty()) {
        for (std::string& folder : LoadRecordingFolders(m_Ports.recordingFoldersFile))
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(std::move(folder));
    }
    // One question per folder that holds any ("<folder>/" names a file in it).
    for (const std::string& folder : folders)
        ::OfferKeptRecordings(folder + "/", LocalCodeset(), *m_Ports.question, *m_Ports.prompt, m_PlaylistTable);
}
