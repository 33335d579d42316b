// Enter and Esc, and moving the window by a free spot.
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include "dialog_fixture.h"

namespace {

struct KeyCase {
    const char* name;
    // focusId is the id passed to Control(), used as the key's target.
    int focusId;  // 0: the window itself
    Qt::Key key;
};

class EnterAndEsc : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EnterAndEsc, NeitherClosesTheWindowNorPressesAButton)
{
    const KeyCase& c = GetParam();
    RecordPath = TempPath("take.wav");
    // A file at RecordPath shows whether delete button 1027 was triggered, because the press would
    // remove it.
    WriteFile(RecordPath);
    Show();
    // finished is emitted on accept, reject or close, so a count of 0 means the run did not end.
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QWidget* target = c.focusId == 0 ? dialog.get() : dialog->Control(c.focusId);
    target->setFocus();
    QTest::keyClick(target, c.key);
    // Runs pending events, so any close or click queued by the key has already happened before the
    // checks.
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(Exists(RecordPath)) << "button 1027 was pressed";
    // Quality is still the default 3, so no key changed it.
    EXPECT_EQ(EncodeQuality, 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Keys, EnterAndEsc,
                         ::testing::Values(KeyCase{"EnterOnDeleteButton", 1027, Qt::Key_Return},
                                           KeyCase{"KeypadEnterOnDeleteButton", 1027, Qt::Key_Enter},
                                           KeyCase{"EscOnDeleteButton", 1027, Qt::Key_Escape},
                                           KeyCase{"EnterInQualityEdit", 1022, Qt::Key_Return},
                                           KeyCase{"EscInQualityEdit", 1022, Qt::Key_Escape},
                                           KeyCase{"EnterInPlaylist", 1040, Qt::Key_Return},
                                           KeyCase{"EscOnSlider", 1026, Qt::Key_Escape},
                                           KeyCase{"EnterOnWindow", 0, Qt::Key_Return},
                                           KeyCase{"EscOnWindow", 0, Qt::Key_Escape}),
                         [](const ::testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

TEST_F(DialogTest, SpaceStillPressesTheFocusedButton)
{
    RecordPath = TempPath("take.wav");
    WriteFile(RecordPath);
    Show();
    QWidget* button = dialog->Control(1027);
    button->setFocus();
    // Space still activates a focused button, unlike Enter and Esc above.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_FALSE(Exists(RecordPath));
}

TEST_F(DialogTest, ClosingTheWindowEndsItsRun)
{
    Show();
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    dialog->close();
    // Closing emits finished exactly once.
    EXPECT_EQ(finished.count(), 1);
}

// Presses the left button at `at` (window coordinates), moves by `by`, releases.
void DragWindow(QWidget* window, QPoint at, QPoint by)
{
    const QPoint local = at;
    const QPointF global = window->mapToGlobal(QPointF(at));
    // Raw events are sent straight to the window, so no child control receives them. The move
    // carries LeftButton as held, and both move and release are offset by the same amount.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(local + by), global + QPointF(by), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local + by), global + QPointF(by), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
}

TEST_F(DialogTest, DraggingAFreeSpotMovesTheWindow)
{
    Show();
    DragWindow(dialog.get(), QPoint(5, 5), QPoint(30, 20));
    // The window starts at (120, 100), the position the last test keeps; dragging by (30, 20)
    // gives (150, 120).
    EXPECT_EQ(dialog->pos(), QPoint(150, 120));
}

TEST_F(DialogTest, LabelsAndFramesLeaveThePressToTheWindowControlsTakeIt)
{
    Show();
    // Presses go to the widget that childAt() finds, the window where there is none.
    EXPECT_EQ(dialog->childAt(QPoint(123, 219)), nullptr);  // the label "분"
    EXPECT_EQ(dialog->childAt(QPoint(9, 300)), nullptr);    // the frame "채널", beside its boxes
    QWidget* button = dialog->Control(1000);
    // The button itself is found at its centre, so presses there go to the control.
    EXPECT_EQ(dialog->childAt(button->geometry().center()), button);
    EXPECT_EQ(dialog->childAt(dialog->Control(1003)->geometry().center()), dialog->Control(1003))
        << "a check box inside a frame is not covered by it";

    // A press that a control takes leaves the window in place.
    QTest::mousePress(button, Qt::LeftButton);
    // Sent to the button, not the window: the drag belongs to the control.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), button->mapToGlobal(QPointF(20, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    QTest::mouseRelease(button, Qt::LeftButton);
    // The window has not moved from its starting position (120, 100).
    EXPECT_EQ(dialog->pos(), QPoint(120, 100));
}

}  // namespace
