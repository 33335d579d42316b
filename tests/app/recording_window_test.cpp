// The recorder's buttons in the window, over the scripted capture device:
// the state table and the controls it locks, the format chosen by the check
// boxes, a refused start, and the recording saved whichever way the window
// closes.
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <set>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "widgets/control_id.h"

namespace {

using Lines = std::vector<std::string>;

// Controls a recording locks, in the order the recorder switches them.
const std::set<int> kLocked = {1000, 1011, 1010, 1015, 1002, 1003, 1004, 1005,
                               1006, 1007, 1008, 1027, 1026, 1022, 1031};

class RecordingWindow : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        RecordPath = TempPath("kestrune_record.wav");
    }

    void Press(int id) { dialog->Item<QPushButton>(id)->click(); }

    // Every control of the window as the recorder's table has it: the locked
    // ones and 1055 by the state, everything else (1001 too) enabled.
    void ExpectControls(bool recording)
    {
        for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const int id = ControlId(w);
            if (id == -1)
                continue;
            bool enabled = true;
            if (kLocked.count(id) != 0)
                enabled = !recording;
            else if (id == 1055)
                enabled = recording;
            EXPECT_EQ(w->isEnabled(), enabled) << id;
        }
    }

    std::string Id() const { return std::to_string(capture.lastId); }
};

struct StateRow {
    const char* name;
    std::vector<int> presses;
    int active;
    int pauseState;
    int clockState;
    const char* lastCommand;  // the device's last command, or null for none
};

class RecorderStates : public RecordingWindow, public ::testing::WithParamInterface<StateRow> {};

TEST_P(RecorderStates, FollowTheTableWithTheirControls)
{
    const StateRow& row = GetParam();
    for (int id : row.presses)
        Press(id);
    EXPECT_EQ(dialog->m_Recorder.active, row.active);
    EXPECT_EQ(dialog->m_Recorder.pauseState, row.pauseState);
    EXPECT_EQ(dialog->m_Recorder.clockState, row.clockState);
    ExpectControls(row.active == 1);
    if (row.lastCommand == nullptr) {
        EXPECT_TRUE(capture.log.empty());
    } else {
        ASSERT_FALSE(capture.log.empty());
        EXPECT_EQ(capture.log.back(), std::string(row.lastCommand) + " " + Id());
    }
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Presses, RecorderStates,
    ::testing::Values(StateRow{"Start", {1000}, 1, 0, 1, "record"},
                      StateRow{"Pause", {1000, 1055}, 1, 1, 2, "pause"},
                      StateRow{"Resume", {1000, 1055, 1055}, 1, 2, 1, "record"},
                      StateRow{"Stop", {1000, 1001}, 0, 0, 2, "close"},
                      StateRow{"StopWhilePaused", {1000, 1055, 1001}, 0, 1, 2, "close"},
                      StateRow{"PauseIsOffWhenIdle", {1055}, 0, 0, 0, nullptr},
                      StateRow{"StopWhenIdleSendsNothing", {1001}, 0, 0, 2, nullptr},
                      StateRow{"SecondRecording", {1000, 1055, 1001, 1000, 1055}, 1, 1, 2, "pause"}),
    [](const ::testing::TestParamInfo<StateRow>& row) { return std::string(row.param.name); });

TEST_F(RecordingWindow, StartOpensRecordPathInTheFormatOfTheCheckBoxes)
{
    for (int id : {1002, 1005, 1008})
        dialog->Item<QCheckBox>(id)->click();
    Press(1000);
    EXPECT_EQ(capture.log, (Lines{"open " + RecordPath, "set 1 8 11025 11025 1", "record " + Id()}));
    Press(1001);
    EXPECT_EQ(capture.log.at(3), "save " + Id() + " " + RecordPath);
}

TEST_F(RecordingWindow, ExistingFileIsRefusedWithTheMessageAndNothingOpened)
{
    WriteFile(RecordPath);
    Press(1000);
    EXPECT_EQ(prompt.Messages(), Lines{"이미 파일이 존재합니다. 다른 응용 프로그램이 사용하고 있을 수도 있습니다. \n"
                                       "다른 이름으로 설정하시거나 파일을 지워주시기 바랍니다."});
    EXPECT_TRUE(capture.log.empty());
    EXPECT_EQ(dialog->m_Recorder.clockState, 0);
    ExpectControls(false);
}

// While recording, the locked quality edit looks like the read-only ones: on
// the dialog's background, not white.
TEST_F(RecordingWindow, LockedEditTakesTheDialogBackground)
{
    Show();
    Press(1000);
    auto* quality = dialog->Item<QLineEdit>(1022);
    ASSERT_FALSE(quality->isEnabled());
    const QColor brush(169, 171, 248);
    const QImage shot = dialog->grab().toImage();
    const QPoint inside = quality->geometry().topLeft() + QPoint(quality->width() - 4, quality->height() / 2);
    EXPECT_EQ(shot.pixelColor(inside), brush);

    Press(1001);
    EXPECT_EQ(dialog->grab().toImage().pixelColor(inside), QColor(255, 255, 255));
}

// ---- closing the window during a recording ----

enum class CloseWay {
    CloseBox,          // the close box or the system menu's Close: a close event from the window system
    CloseCall,         // QWidget::close
    ApplicationQuits,  // the application is asked to quit while the window runs
    WindowDestroyed,   // the event loop ends under the window, which goes away unclosed
};

class ClosingWindow : public RecordingWindow, public ::testing::WithParamInterface<CloseWay> {
protected:
    void CloseTheWindow()
    {
        switch (GetParam()) {
        case CloseWay::CloseBox: {
            QCloseEvent event;
            QApplication::sendEvent(dialog->windowHandle(), &event);
            EXPECT_FALSE(dialog->isVisible());
            break;
        }
        case CloseWay::CloseCall:
            EXPECT_TRUE(dialog->close());
            break;
        case CloseWay::ApplicationQuits:
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
            QApplication::exec();
            EXPECT_FALSE(dialog->isVisible());
            break;
        case CloseWay::WindowDestroyed:
            dialog.reset();
            break;
        }
    }
};

TEST_P(ClosingWindow, SavesTheRecordingFirst)
{
    Show();
    Press(1000);
    Press(1055);  // paused or not, the recording so far is saved
    const std::string id = Id();
    CloseTheWindow();
    EXPECT_EQ(capture.log, (Lines{"open " + RecordPath, "set 2 16 44100 176400 4", "record " + id, "pause " + id,
                                  "save " + id + " " + RecordPath, "close " + id}));
    EXPECT_EQ(capture.openId, 0);
}

TEST_P(ClosingWindow, WithoutARecordingSendsNothing)
{
    Show();
    CloseTheWindow();
    EXPECT_TRUE(capture.log.empty());
}

std::string WayName(const ::testing::TestParamInfo<CloseWay>& row)
{
    switch (row.param) {
    case CloseWay::CloseBox:
        return "CloseBox";
    case CloseWay::CloseCall:
        return "CloseCall";
    case CloseWay::ApplicationQuits:
        return "ApplicationQuits";
    case CloseWay::WindowDestroyed:
        return "WindowDestroyed";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingWindow,
                         ::testing::Values(CloseWay::CloseBox, CloseWay::CloseCall, CloseWay::ApplicationQuits,
                                           CloseWay::WindowDestroyed),
                         WayName);

}  // namespace
