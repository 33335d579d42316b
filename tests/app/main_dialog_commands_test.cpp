// The window's commands: format choices, quality text and slider, recording
// file, deleting it, web links, player half, automatic stop.
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <array>
#include <vector>

#include "common/build_settings.h"
#include "dialog_fixture.h"
#include "widgets/bitmap_button.h"
#include "widgets/wheel_lock_slider.h"

namespace {

// ---- format choices ----

struct FormatCase {
    // Box ids clicked, in order.
    const char* name;
    std::vector<int> clicks;
    // Expected values of the seven m_ fields, in the order given by the comment.
    std::array<int, 7> members;  // mono, stereo, 8, 16, 44k, 22k, 11k
    RecordFormatValues format;
};

class FormatChoices : public DialogTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatChoices, ClickSetsItsGroupAndTheRecordFormat)
{
    const FormatCase& c = GetParam();
    for (int id : c.clicks)
        dialog->Item<QCheckBox>(id)->click();
    // Gathered in the same order as FormatCase::members, so the two arrays compare element by
    // element.
    const std::array<int, 7> members{dialog->m_Mono,    dialog->m_Stereo,  dialog->m_Bits8,  dialog->m_Bits16,
                                     dialog->m_Rate44k, dialog->m_Rate22k, dialog->m_Rate11k};
    EXPECT_EQ(members, c.members);
    // Box ids in members' order. This is not numeric order: the 44k box, 1004, follows the 16-bit
    // box, 1006.
    const int boxes[] = {1002, 1003, 1005, 1006, 1004, 1007, 1008};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(dialog->Item<QCheckBox>(boxes[i])->isChecked(), c.members[i] == 1) << boxes[i];
    EXPECT_EQ(RecordFormat.channels, c.format.channels);
    EXPECT_EQ(RecordFormat.bitsPerSample, c.format.bitsPerSample);
    EXPECT_EQ(RecordFormat.samplesPerSec, c.format.samplesPerSec);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, FormatChoices,
    ::testing::Values(FormatCase{"MonoTwiceStaysMono", {1002, 1002}, {1, 0, 0, 1, 1, 0, 0}, {1, 16, 44100}},
                      FormatCase{"SelectedStereoStaysSelected", {1003}, {0, 1, 0, 1, 1, 0, 0}, {2, 16, 44100}},
                      FormatCase{"MonoThenStereo", {1002, 1003}, {0, 1, 0, 1, 1, 0, 0}, {2, 16, 44100}},
                      FormatCase{"EightBits", {1005}, {0, 1, 1, 0, 1, 0, 0}, {2, 8, 44100}},
                      FormatCase{"EightThenSixteen", {1005, 1006}, {0, 1, 0, 1, 1, 0, 0}, {2, 16, 44100}},
                      FormatCase{"Rate22k", {1007}, {0, 1, 0, 1, 0, 1, 0}, {2, 16, 22050}},
                      FormatCase{"Rate22kThen11k", {1007, 1008}, {0, 1, 0, 1, 0, 0, 1}, {2, 16, 11025}},
                      FormatCase{"Rate11kThen44k", {1008, 1004}, {0, 1, 0, 1, 1, 0, 0}, {2, 16, 44100}},
                      FormatCase{"MonoEight11k", {1002, 1005, 1008}, {1, 0, 1, 0, 0, 0, 1}, {1, 8, 11025}}),
    [](const ::testing::TestParamInfo<FormatCase>& row) { return std::string(row.param.name); });

TEST_F(DialogTest, FormatClickResetsTheRepeatOneBoxToItsFlag)
{
    auto* repeat = dialog->Item<QCheckBox>(1044);
    // setChecked changes only the box, not the flag behind it. After a format click the box shows
    // the flag again, and the flag is off here.
    repeat->setChecked(true);
    dialog->Item<QCheckBox>(1005)->click();
    EXPECT_FALSE(repeat->isChecked());
}

// ---- quality text ----

struct QualityCase {
    // The text typed, the EncodeQuality it must produce, and the slider position it must produce.
    const char* name;
    const char* typed;
    float quality;
    int slider;
};

class QualityText : public DialogTest, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(QualityText, TypedTextSetsQualityAndSlider)
{
    const QualityCase& c = GetParam();
    Show();
    auto* edit = dialog->Item<QLineEdit>(1022);
    edit->setFocus();
    // Clearing with a key and typing with key events makes the dialog see the change as typing,
    // not as a programmatic setText.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromUtf8(c.typed));
    // The dialog leaves the text exactly as typed and only reads it.
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
    EXPECT_FLOAT_EQ(EncodeQuality, c.quality);
    EXPECT_EQ(dialog->m_QualitySlider->value(), c.slider);
}

INSTANTIATE_TEST_SUITE_P(Texts, QualityText,
                         ::testing::Values(QualityCase{"SevenAndAHalf", "7.5", 7.5f, 7},
                                           QualityCase{"TwelvePassesUnchecked", "12", 12.0f, 10},
                                           QualityCase{"NotANumberIsZero", "abc", 0.0f, 0},
                                           QualityCase{"NegativeGoesToTheLowEnd", "-2.5", -2.5f, 0},
                                           QualityCase{"LeadingBlanksAndTrailingJunk", "  4.25kb", 4.25f, 4}),
                         [](const ::testing::TestParamInfo<QualityCase>& row) { return std::string(row.param.name); });

// ---- quality and position sliders ----

TEST_F(DialogTest, DraggingTheQualitySliderToSixWritesTheText)
{
    Show();
    DragSliderTo(dialog->m_QualitySlider, 6);
    EXPECT_EQ(dialog->m_QualitySlider->value(), 6);
    // A drag from 3 to 6 writes the text in the same format as a key step: a leading blank and two
    // decimals.
    EXPECT_EQ(dialog->Item<QLineEdit>(1022)->text(), QStringLiteral(" 6.00"));
    EXPECT_EQ(EncodeQuality, 6.0f);
}

TEST_F(DialogTest, PageClickOnTheQualitySliderActs)
{
    Show();
    auto* slider = dialog->m_QualitySlider;
    // The point for 9 lies on the groove to the right of the handle, which stands at 3. The click
    // therefore pages by 2 toward it rather than jumping there.
    QTest::mouseClick(slider, Qt::LeftButton, {}, HandlePointFor(slider, 9));
    EXPECT_EQ(slider->value(), 5);  // one page of two
    EXPECT_EQ(dialog->Item<QLineEdit>(1022)->text(), QStringLiteral(" 5.00"));
    EXPECT_EQ(EncodeQuality, 5.0f);
}

TEST_F(DialogTest, ArrowKeysOnTheQualitySliderSetTheQuality)
{
    Show();
    auto* slider = dialog->m_QualitySlider;
    slider->setFocus();
    // Two single steps of 1 take the default 3 to 5.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 5);
    EXPECT_EQ(EncodeQuality, 5.0f);
    EXPECT_EQ(dialog->Item<QLineEdit>(1022)->text(), QStringLiteral(" 5.00"));
}

TEST_F(DialogTest, PositionSliderSeeksByKeyAndByDrag)
{
    // The seek slider sits in the player half, which must be shown before the window is.
    dialog->Item<QPushButton>(1051)->click();  // show the player half
    Show();
    QSignalSpy seeks(dialog.get(), &MainDialog::seekRequested);
    auto* slider = dialog->m_SeekSlider;
    slider->setFocus();
    // The seek slider starts at 0; one step gives 1 and exactly one seekRequested.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 1);
    ASSERT_EQ(seeks.count(), 1);
    EXPECT_EQ(seeks.last().at(0).toInt(), 1);
    DragSliderTo(slider, 40);
    // A drag may emit intermediate positions along the way, so only the last one is checked.
    ASSERT_GE(seeks.count(), 2);
    EXPECT_EQ(seeks.last().at(0).toInt(), 40);
    EXPECT_EQ(slider->value(), 40);
}

TEST_F(DialogTest, WheelMovesNeitherQualityNorPosition)
{
    Show();
    auto turn = [](QWidget* w) {
        // 240 vertical angle units is two ordinary wheel notches. The event is sent straight to
        // the widget, bypassing focus.
        QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
    };
    turn(dialog->m_QualitySlider);
    turn(dialog->m_SeekSlider);
    // The values are still their defaults: quality 3 and position 0.
    EXPECT_EQ(dialog->m_QualitySlider->value(), 3);
    EXPECT_EQ(dialog->m_SeekSlider->value(), 0);
    EXPECT_EQ(EncodeQuality, 3.0f);
    EXPECT_EQ(dialog->Item<QLineEdit>(1022)->text(), QStringLiteral(" 3.00"));
    // The same turn does move a volume slider.
    auto* volume = dialog->Item<QSlider>(1032);
    const int before = volume->value();
    turn(volume);
    // The same event moves a plain slider, so the sliders above ignore the wheel rather than the
    // event being ineffective.
    EXPECT_NE(volume->value(), before);
}

// ---- recording file ----

TEST_F(DialogTest, CancelledFileChoiceKeepsRecordPath)
{
    chooser.confirm = false;
    dialog->Item<QPushButton>(1011)->click();
    ASSERT_EQ(chooser.requests.size(), 1u);
    // Each press of 1011 sends one request to the chooser. Its extension, filter text and
    // overwrite prompt are checked as given.
    EXPECT_EQ(chooser.requests[0].defaultExtension, QStringLiteral("wav"));
    EXPECT_EQ(chooser.requests[0].filter,
              QStringLiteral("파일 이름을 적어주세요.(*.wav)|*.wav|All Files(*.*)|*.*||"));
    EXPECT_TRUE(chooser.requests[0].overwritePrompt);
    // Cancelling leaves RecordPath at its default value.
    EXPECT_EQ(RecordPath, "kestrune_record.wav");
}

TEST_F(DialogTest, ConfirmedFileChoiceReplacesRecordPath)
{
    chooser.confirm = true;
    chooser.answerPath = dir.filePath(QStringLiteral("녹음/take1.wav"));
    dialog->Item<QPushButton>(1011)->click();
    // RecordPath takes exactly the path the chooser returned, subfolder included.
    EXPECT_EQ(RecordPath, chooser.answerPath.toStdString());
}

// ---- delete the recording ----

class DeleteRecording : public DialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(DeleteRecording, DeletesRecordPathSilently)
{
    RecordPath = TempPath("take.wav");
    WriteFile(RecordPath);
    // Same stem with a different extension: only the exact RecordPath may be removed.
    const std::string other = TempPath("take.ogg");
    WriteFile(other);
    dialog->Item<QPushButton>(GetParam())->click();
    EXPECT_FALSE(Exists(RecordPath));
    EXPECT_TRUE(Exists(other));
    // With nothing at RecordPath, the press shows no message and leaves the window enabled.
    dialog->Item<QPushButton>(GetParam())->click();  // nothing left to delete
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_TRUE(dialog->isEnabled());
}

TEST_P(DeleteRecording, NeverDeletesAFolder)
{
    // RecordPath names the temporary folder itself, which the button must leave in place.
    RecordPath = dir.path().toStdString();
    dialog->Item<QPushButton>(GetParam())->click();
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
    EXPECT_TRUE(prompt.Messages().empty());
}

// Button 1015 deletes only a converted recording (conversion_test.cpp).
INSTANTIATE_TEST_SUITE_P(Buttons, DeleteRecording, ::testing::Values(1027),
                         [](const ::testing::TestParamInfo<int>& row) { return "Button" + std::to_string(row.param); });

// ---- web links ----

TEST_F(DialogTest, WebLinksOpenTheBuildsAddresses)
{
    dialog->Item<QPushButton>(1012)->click();
    dialog->Item<BitmapButton>(1016)->click();
    // opener.opened keeps the links in the order they were opened: the guide from 1012, then the
    // home page from 1016.
    EXPECT_EQ(opener.opened,
              QStringList({QString::fromUtf8(GuidePageAddress), QString::fromUtf8(HomePageAddress)}));
}

// ---- player half ----

TEST_F(DialogTest, PlayerHalfWidensThenNarrowsInPlace)
{
    Show();
    auto* button = dialog->Item<QPushButton>(1051);
    const QPoint place = dialog->pos();
    button->click();
    // Lets the resize take effect before size and position are read.
    QApplication::processEvents();
    EXPECT_EQ(PlayerPanelShown, 1);
    EXPECT_TRUE(button->isChecked());
    // Only the width changes, from 382 to 844 and back, and the window's position stays where it
    // was.
    EXPECT_EQ(dialog->size(), QSize(844, 503));
    EXPECT_EQ(dialog->pos(), place);
    button->click();
    QApplication::processEvents();
    EXPECT_EQ(PlayerPanelShown, 0);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(dialog->size(), QSize(382, 503));
    EXPECT_EQ(dialog->pos(), place);
}

// ---- automatic stop ----

TEST_F(DialogTest, AutoStopBoxAndValueChangeTogether)
{
    auto* box = dialog->Item<QCheckBox>(1061);
    // Each click flips both the box and AutoStopEnabled; the value starts at 0.
    box->click();
    EXPECT_EQ(AutoStopEnabled, 1);
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_EQ(AutoStopEnabled, 0);
    EXPECT_FALSE(box->isChecked());
}

}  // namespace
