// A check box bound to a scripted mute or list item: what it shows, what a
// click writes, change notices, failures and unbinding.
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/scripted_mixer.h"
#include "mixer/mixer_switch.h"
#include "fakes/standard_card.h"
#include "trace_capture.h"

namespace {

using Values = std::vector<std::uint32_t>;

// The box is declared after the mixer and the trace capture, so it is built after them and
// destroyed before them, while both still exist.
class SwitchTest : public ::testing::Test {
protected:
    int BindMasterMute()
    {
        // Binds the speakers destination's own mute, with no source line, at entry 0; the tests
        // expect 1 on success and 0 on failure.
        return box.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_MUTE, 0);
    }

    ScriptedMixer mixer;
    TraceCapture trace;
    CMixerSwitch box{QStringLiteral("소리 음소거"), nullptr, &mixer};
};

TEST_F(SwitchTest, ShowsTheMuteAndAClickTogglesIt)
{
    const StandardCard card = BuildStandardCard(mixer);
    // The scripted value is set before binding so that the first read shows the box checked.
    mixer.FindControl(card.masterMute)->values = {1};
    ASSERT_EQ(BindMasterMute(), 1);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_TRUE(box.isChecked());

    // The box needs its real size first, so that the point 5 pixels in at half height falls on the
    // indicator rather than outside the widget.
    box.resize(box.sizeHint());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, box.height() / 2));  // on the indicator
    EXPECT_FALSE(box.isChecked());
    ASSERT_EQ(mixer.writes.size(), 1u);
    EXPECT_EQ(mixer.writes[0].controlId, card.masterMute);
    EXPECT_EQ(mixer.writes[0].values, Values{0});
    // The space key takes the same path as the mouse, and the written 1 ends up in the scripted
    // control.
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(mixer.FindControl(card.masterMute)->values, Values{1});
}

// The new state comes from the buffer, whatever the box shows.
TEST_F(SwitchTest, AClickTogglesTheEntryEvenWhenTheBoxDisagrees)
{
    const StandardCard card = BuildStandardCard(mixer);
    ASSERT_EQ(BindMasterMute(), 1);
    ASSERT_FALSE(box.isChecked());
    // The scripted mute starts at 0, and checking the box by hand makes it disagree; the click
    // still writes 1 from the buffer and leaves the box showing that value, not the state Qt's
    // toggle gave it.
    box.setChecked(true);
    box.click();
    EXPECT_EQ(mixer.writes.back().values, Values{1});
    EXPECT_TRUE(box.isChecked());
    box.setChecked(false);
    box.click();
    EXPECT_EQ(mixer.writes.back().values, Values{0});
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(mixer.FindControl(card.masterMute)->values, Values{0});
}

TEST_F(SwitchTest, FollowsNoticesForItsControlFromAnyHandle)
{
    const StandardCard card = BuildStandardCard(mixer);
    ASSERT_EQ(BindMasterMute(), 1);
    mixer.Change(card.masterMute, {1});
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(box.isChecked());

    mixer.FindControl(card.masterMute)->values = {0};
    // A notice on the box's own handle but for the volume control is ignored, so the silently
    // changed 0 is not read.
    ScriptedMixer::Notify(&box, box.m_Mixer, card.masterVolume);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(box.isChecked()) << "another control's notice is not read";
    // A handle 100 past the box's own, carrying its control, is read, so only the control id
    // decides.
    ScriptedMixer::Notify(&box, box.m_Mixer + 100, card.masterMute);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(box.isChecked());
}

TEST_F(SwitchTest, AListItemShowsAndWritesItsOwnEntry)
{
    ScriptedMixer::Line& capture = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Capture", 1);
    const std::uint32_t mux =
        mixer.AddControl(capture, MIXERCONTROL_CONTROLTYPE_MUX, 0, 1, 0, MIXERCONTROL_CONTROLF_MULTIPLE, 3)
            .info.dwControlID;
    // There are three entries with only the last set, and the box bound to index 2 shows that
    // entry.
    mixer.FindControl(mux)->values = {0, 0, 1};
    ASSERT_EQ(box.Init(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_MUX, 2), 1);
    EXPECT_EQ(box.m_Index, 2);
    EXPECT_TRUE(box.isChecked());
    box.click();
    // Only entry 2 flips; the others are written back as they were.
    EXPECT_EQ(mixer.writes.back().values, (Values{0, 0, 0}));
    EXPECT_FALSE(box.isChecked());
}

TEST_F(SwitchTest, AClickOnAnUnboundBoxOnlyTraces)
{
    // The box was never bound, and enabling it by hand lets the click through; it ends unchecked
    // although a click on a check box toggles it.
    box.setEnabled(true);
    box.click();
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(trace.traces, (std::vector<Trace>{{"CMixerSwitch::OnClicked", "Error: Did you call Init() first?"}}));
}

TEST_F(SwitchTest, ADisappearingDeviceDisablesAndUnbindsIt)
{
    BuildStandardCard(mixer);
    ASSERT_EQ(BindMasterMute(), 1);
    // Disappear removes the device; once the notice is delivered, the box is disabled, its handle
    // closed and its value buffer dropped.
    mixer.Disappear();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(box.isEnabled());
    EXPECT_TRUE(mixer.open.empty());
    EXPECT_EQ(box.m_Value, nullptr);
}

TEST_F(SwitchTest, AFailedFirstReadLeavesItBoundButDisabled)
{
    BuildStandardCard(mixer);
    // Init still returns 1 and keeps its one handle open, only disabling the box.
    mixer.readResult = MMSYSERR_ERROR;
    EXPECT_EQ(BindMasterMute(), 1);
    EXPECT_FALSE(box.isEnabled());
    EXPECT_EQ(mixer.open.size(), 1u);
}

// One Init failure: devices sets the scripted device count, trace is the single expected trace,
// and opens is how many handles Init opened.
struct SwitchFailure {
    const char* name;
    std::uint32_t controlType;
    std::uint32_t flags;
    int index;
    unsigned devices;
    Trace trace;
    int opens;
};

class SwitchFailures : public SwitchTest, public ::testing::WithParamInterface<SwitchFailure> {};

TEST_P(SwitchFailures, LeaveTheBoxDisabledClearAndTheMixerClosed)
{
    const SwitchFailure& row = GetParam();
    ScriptedMixer::Line& line = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Capture", 1);
    mixer.AddControl(line, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 100, 100, 0, 0, 100);
    // The volume control is added first, and the list gets the row's flags and 3 items.
    mixer.AddControl(line, MIXERCONTROL_CONTROLTYPE_MUX, 0, 1, 0, row.flags, 3, 1);
    mixer.deviceCount = row.devices;
    EXPECT_EQ(box.Init(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, NO_SOURCE_LINE, row.controlType, row.index), 0);
    EXPECT_FALSE(box.isEnabled());
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(trace.traces, std::vector<Trace>{row.trace});
    // Type and device failures open nothing, while index failures open one handle and close it
    // again.
    EXPECT_EQ(mixer.opens, row.opens);
    EXPECT_TRUE(mixer.open.empty());
}

// Each row's name becomes the test's name suffix; valid indexes of the 3-item list are 0 to 2, so
// 3 and -1 are rejected only after the mixer was opened.
INSTANTIATE_TEST_SUITE_P(
    Switch, SwitchFailures,
    ::testing::Values(
        SwitchFailure{"NoDevice", MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_MULTIPLE, 0, 0,
                      {"CMixerBase::Init", "No mixer device present"}, 0},
        SwitchFailure{"NotASwitchOrList", MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 1,
                      {"CMixerSwitch::Init", "Wrong control type: MIXERCONTROL_CONTROLTYPE_VOLUME"}, 0},
        SwitchFailure{"IndexAtTheItemCount", MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_MULTIPLE, 3, 1,
                      {"CMixerSwitch::Init", "Invalid control index passed: 3"}, 1},
        SwitchFailure{"NegativeIndex", MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_MULTIPLE, -1, 1,
                      {"CMixerSwitch::Init", "Invalid control index passed: -1"}, 1},
        // Without MULTIPLE the buffer holds one entry: item 2 would lie beyond it.
        SwitchFailure{"IndexBeyondTheBuffer", MIXERCONTROL_CONTROLTYPE_MUX, 0, 2, 1,
                      {"CMixerSwitch::Init", "Invalid control index passed: 2"}, 1}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
