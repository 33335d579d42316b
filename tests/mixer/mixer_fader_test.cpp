// A slider bound to a scripted volume: the arithmetic of each sub-type, the
// scroll codes it acts on, change notices, failures and unbinding.
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/scripted_mixer.h"
#include "mixer/mixer_fader.h"
#include "trace_capture.h"
#include "widgets/trackbar_notifier.h"

namespace {

using Values = std::vector<std::uint32_t>;

// Sends posted Qt events now, so notices the scripted mixer posts reach the fader before the next
// check rather than waiting for an event loop.
void DeliverNotices()
{
    QCoreApplication::sendPostedEvents();
}

// What a user's drag does: the thumb moves, then is let go.
void Drag(QAbstractSlider& slider, int position)
{
    // Moving the position while the slider is held and then releasing it gives the fader both the
    // tracking move and the release.
    slider.setSliderDown(true);
    slider.setSliderPosition(position);
    slider.setSliderDown(false);
}

// A speakers line of `channels` with one volume control.
std::uint32_t AddVolume(ScriptedMixer& mixer, std::uint32_t channels, std::uint32_t maximum, std::uint32_t steps,
                        std::uint32_t flags = 0)
{
    ScriptedMixer::Line& line = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master", channels);
    // The minimum is always 0; the returned ID is what tests seed values under and match writes
    // against.
    return mixer.AddControl(line, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, maximum, steps, flags).info.dwControlID;
}

// One slider case: the control's shape and sub-type, the values before Init, the thumb and balance
// Init should show, a position to drag to and the values that drag must write.
struct FaderMove {
    const char* name;
    std::uint32_t channels;
    std::uint32_t flags;
    std::uint32_t maximum;
    std::uint32_t steps;
    int subType;
    Values before;
    int thumb;      // where the thumb shows `before`
    float balance;  // measured from `before`
    int moveTo;
    Values written;
};

class FaderMoves : public ::testing::TestWithParam<FaderMove> {};

TEST_P(FaderMoves, ShowTheValuesAndWriteTheMove)
{
    const FaderMove& row = GetParam();
    ScriptedMixer mixer;
    const std::uint32_t id = AddVolume(mixer, row.channels, row.maximum, row.steps, row.flags);
    // Values are seeded before Init so that its first read shows them.
    mixer.FindControl(id)->values = row.before;
    // No parent widget; the fader reads and writes through the scripted mixer it is given.
    CMixerFader fader(nullptr, &mixer);

    ASSERT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         row.subType),
              1);
    EXPECT_TRUE(fader.isEnabled());
    EXPECT_EQ(fader.value(), row.thumb);
    EXPECT_FLOAT_EQ(fader.m_Balance, row.balance);

    Drag(fader, row.moveTo);
    ASSERT_FALSE(mixer.writes.empty());
    EXPECT_EQ(mixer.writes.back().controlId, id);
    // Only the last write is checked, because ThumbTrack and EndTrack both write, so a drag can
    // write more than once.
    EXPECT_EQ(mixer.writes.back().values, row.written);
}

// Balance is (right - left) divided by the louder channel, positive toward the right, and MAIN
// shows the louder one: {30000, 60000} shows 60000 with balance 0.5, so moving to 40000 writes
// 40000 right and 40000 × (1 - 0.5) = 20000 left, and {1000, 750} gives -0.25, so 800 writes 800
// and 600. On a 0..100 BALANCE thumb the middle 50 is even, {1000, 500} shows at 25, and a 31-step
// thumb on 65535 writes 30 × 2114 = 63420 just below the top.
INSTANTIATE_TEST_SUITE_P(
    Fader, FaderMoves,
    ::testing::Values(
        // One mixer unit per step: thumb positions are mixer values.
        FaderMove{"MainShowsTheLouderAndKeepsTheBalance", 2, 0, 65535, 65535, CMixerFader::MAIN, {30000, 60000},
                  60000, 0.5f, 40000, {20000, 40000}},
        FaderMove{"MainKeepsALeftBalance", 2, 0, 65535, 65535, CMixerFader::MAIN, {1000, 750}, 1000, -0.25f, 800,
                  {800, 600}},
        FaderMove{"MainOnAMonoLine", 1, 0, 65535, 65535, CMixerFader::MAIN, {500}, 500, 0.0f, 300, {300}},
        FaderMove{"UniformOnStereoIsMono", 2, MIXERCONTROL_CONTROLF_UNIFORM, 65535, 65535, CMixerFader::MAIN, {700},
                  700, 0.0f, 200, {200}},
        FaderMove{"LeftAlone", 2, 0, 65535, 65535, CMixerFader::LEFT, {100, 200}, 100, 0.5f, 50, {50, 200}},
        FaderMove{"RightAlone", 2, 0, 65535, 65535, CMixerFader::RIGHT, {100, 200}, 200, 0.5f, 150, {100, 150}},
        // Range 100, step 1, louder level 1000: the louder side stays, the other scales to 0.
        FaderMove{"BalanceFullRight", 2, 0, 100, 100, CMixerFader::BALANCE, {1000, 1000}, 50, 0.0f, 100, {0, 1000}},
        FaderMove{"BalanceThreeQuarters", 2, 0, 100, 100, CMixerFader::BALANCE, {1000, 1000}, 50, 0.0f, 75,
                  {500, 1000}},
        FaderMove{"BalanceMiddle", 2, 0, 100, 100, CMixerFader::BALANCE, {1000, 500}, 25, -0.5f, 50, {1000, 1000}},
        FaderMove{"BalanceQuarter", 2, 0, 100, 100, CMixerFader::BALANCE, {1000, 1000}, 50, 0.0f, 25, {1000, 500}},
        FaderMove{"BalanceFullLeft", 2, 0, 100, 100, CMixerFader::BALANCE, {1000, 1000}, 50, 0.0f, 0, {1000, 0}},
        // 65535 / 31 = 2114 a step: the last step still reaches the maximum.
        FaderMove{"UnevenRangeTopReachesTheMaximum", 2, 0, 65535, 31, CMixerFader::MAIN, {0, 0}, 0, 0.0f, 31,
                  {65535, 65535}},
        FaderMove{"UnevenRangeStepBelowTheTop", 2, 0, 65535, 31, CMixerFader::MAIN, {0, 0}, 0, 0.0f, 30,
                  {63420, 63420}},
        // The sound server's 0..65536 in 100 steps of 655: the top is 65536, not 65500.
        FaderMove{"ServerRangeTopIsFullVolume", 2, 0, 65536, 100, CMixerFader::MAIN, {0, 0}, 0, 0.0f, 100,
                  {65536, 65536}},
        FaderMove{"MoreStepsThanUnitsStepsByOne", 2, 0, 10, 100, CMixerFader::MAIN, {5, 5}, 5, 0.0f, 8, {8, 8}},
        FaderMove{"NoStepsStepsByOne", 1, 0, 100, 0, CMixerFader::MAIN, {0}, 0, 0.0f, 0, {0}},
        // Without a range the balance still has a thumb, counted as one unit.
        FaderMove{"BalanceWithoutARange", 2, 0, 0, 32, CMixerFader::BALANCE, {1000, 1000}, 16, 0.0f, 20, {0, 1000}}),
    [](const auto& row) { return std::string(row.param.name); });

// The mixer is declared first, so the fader is destroyed, and closes its handle, while the
// scripted mixer still exists.
class FaderTest : public ::testing::Test {
protected:
    ScriptedMixer mixer;
    TraceCapture trace;
    CMixerFader fader{nullptr, &mixer};
};

TEST_F(FaderTest, UnevenRangeStepsAndPageSize)
{
    AddVolume(mixer, 2, 65535, 31);
    ASSERT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::MAIN),
              1);
    // 31 steps over 65535 units give a truncated step of 2114, and the slider runs 0..31, one
    // position per step, with a page of 6 positions.
    EXPECT_EQ(fader.m_Range, 65535u);
    EXPECT_EQ(fader.m_Steps, 31u);
    EXPECT_EQ(fader.m_Step, 2114u);
    EXPECT_EQ(fader.minimum(), 0);
    EXPECT_EQ(fader.maximum(), 31);
    EXPECT_EQ(fader.pageStep(), 6);
}

struct CodeCase {
    const char* name;
    int code;
    bool writes;
};

class FaderCodes : public FaderTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(FaderCodes, OnlyPageStepsDragsAndTheEndOfAMoveWrite)
{
    AddVolume(mixer, 2, 100, 100);
    ASSERT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::MAIN),
              1);
    // Setting 40 directly writes nothing; HScroll is then passed 0 as its position.
    fader.setValue(40);
    fader.HScroll(GetParam().code, 0);
    // Of the nine codes, only PageUp, PageDown, ThumbTrack and EndTrack write; line steps,
    // ThumbPosition, Top and Bottom leave the mixer untouched.
    ASSERT_EQ(mixer.writes.size(), GetParam().writes ? 1u : 0u);
    if (GetParam().writes) {
        EXPECT_EQ(mixer.writes[0].values, (Values{40, 40})) << "the value comes from the slider, not the argument";
    }
}

INSTANTIATE_TEST_SUITE_P(Fader, FaderCodes,
                         ::testing::Values(CodeCase{"LineUp", TB_LINEUP, false},
                                           CodeCase{"LineDown", TB_LINEDOWN, false},
                                           CodeCase{"PageUp", TB_PAGEUP, true},
                                           CodeCase{"PageDown", TB_PAGEDOWN, true},
                                           CodeCase{"ThumbPosition", TB_THUMBPOSITION, false},
                                           CodeCase{"ThumbTrack", TB_THUMBTRACK, true},
                                           CodeCase{"Top", TB_TOP, false}, CodeCase{"Bottom", TB_BOTTOM, false},
                                           CodeCase{"EndTrack", TB_ENDTRACK, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(FaderTest, AnArrowKeyWritesOnlyWhenReleased)
{
    AddVolume(mixer, 2, 100, 100);
    ASSERT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::MAIN),
              1);
    // A key press moves by one position, which with step 1 here is one mixer unit; the release
    // then writes both channels.
    QTest::keyPress(&fader, Qt::Key_Right);
    EXPECT_EQ(fader.value(), 1);
    EXPECT_TRUE(mixer.writes.empty());
    QTest::keyRelease(&fader, Qt::Key_Right);
    ASSERT_EQ(mixer.writes.size(), 1u);
    EXPECT_EQ(mixer.writes[0].values, (Values{1, 1}));
}

TEST_F(FaderTest, ScrollingAnUnboundFaderOnlyTraces)
{
    // Without a bound control, each scroll entry point traces once under its own name and writes
    // nothing.
    fader.HScroll(TB_THUMBTRACK, 0);
    fader.VScroll(TB_ENDTRACK, 0);
    EXPECT_EQ(trace.traces, (std::vector<Trace>{{"CMixerFader::HScroll", "Error: Did you call Init() first?"},
                                                {"CMixerFader::VScroll", "Error: Did you call Init() first?"}}));
    EXPECT_TRUE(mixer.writes.empty());
}

TEST_F(FaderTest, ThumbFollowsNoticesOfItsOwnControlAndHandle)
{
    const std::uint32_t id = AddVolume(mixer, 2, 100, 100);
    ASSERT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::MAIN),
              1);
    // Change posts a notice; once it is delivered, the thumb shows the louder 60 and the balance
    // becomes (60 - 20) / 60 = 2/3.
    mixer.Change(id, {20, 60});
    DeliverNotices();
    EXPECT_EQ(fader.value(), 60);
    EXPECT_FLOAT_EQ(fader.m_Balance, 2.0f / 3.0f);

    // Changed behind its back: only a notice for its control on its handle is read.
    mixer.FindControl(id)->values = {10, 10};
    // A notice for the right control on another handle, and one for another control on its own
    // handle, are both ignored, so the seeded {10, 10} is not read yet.
    ScriptedMixer::Notify(&fader, fader.m_Mixer + 100, id);
    ScriptedMixer::Notify(&fader, fader.m_Mixer, id + 1);
    DeliverNotices();
    EXPECT_EQ(fader.value(), 60);
    ScriptedMixer::Notify(&fader, fader.m_Mixer, id);
    DeliverNotices();
    EXPECT_EQ(fader.value(), 10);
}

TEST_F(FaderTest, SilentChannelsKeepTheBalanceAndTheBalanceThumb)
{
    const std::uint32_t id = AddVolume(mixer, 2, 100, 100);
    mixer.FindControl(id)->values = {1000, 500};
    ASSERT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::BALANCE),
              1);
    // {1000, 500} gives balance -0.5, so the 0..100 balance thumb sits at 50 + 50 × -0.5 = 25.
    EXPECT_EQ(fader.value(), 25);
    // With both channels at 0 there is no louder side to divide by, so the previous balance and
    // thumb are kept.
    mixer.Change(id, {0, 0});
    DeliverNotices();
    EXPECT_FLOAT_EQ(fader.m_Balance, -0.5f);
    EXPECT_EQ(fader.value(), 25);
}

TEST_F(FaderTest, AVerticalSliderHasItsMaximumAtTheTop)
{
    const std::uint32_t id = AddVolume(mixer, 2, 100, 100);
    mixer.FindControl(id)->values = {30, 30};
    fader.setOrientation(Qt::Vertical);
    ASSERT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::MAIN),
              1);
    // The slider value counts from the top, so a mixer value of 30 on 0..100 shows as 100 - 30 =
    // 70, and a drag to 20 writes 80.
    EXPECT_EQ(fader.value(), 70) << "position 0 is the top";
    EXPECT_TRUE(fader.invertedAppearance());
    Drag(fader, 20);
    ASSERT_FALSE(mixer.writes.empty());
    EXPECT_EQ(mixer.writes.back().values, (Values{80, 80}));
}

// Unlike the horizontal NoDeviceBalance row, where a failed Init still moves the balance thumb to
// the middle 49, a vertical slider keeps its value.
TEST_F(FaderTest, AVerticalBalanceThumbStaysPutBeforeTheFirstLookup)
{
    fader.setOrientation(Qt::Vertical);
    fader.setValue(10);
    mixer.deviceCount = 0;
    EXPECT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::BALANCE),
              0);
    EXPECT_EQ(fader.value(), 10);
}

// One Init that must fail: line channels, reported device count, requested control type and
// sub-type, the traces expected, where the thumb must end from 7 and how many opens.
struct FaderFailure {
    const char* name;
    std::uint32_t channels;
    unsigned devices;
    std::uint32_t controlType;
    int subType;
    std::vector<Trace> traces;
    int thumb;  // from 7 in 0..99 before Init
    int opens;
};

class FaderFailures : public FaderTest, public ::testing::WithParamInterface<FaderFailure> {};

TEST_P(FaderFailures, LeaveTheSliderDisabledAndTheMixerClosed)
{
    const FaderFailure& row = GetParam();
    ScriptedMixer::Line& line = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master", row.channels);
    // The line carries both a 40-step volume and a mute, so the wrong-type and mono rows each find
    // the control they ask for.
    mixer.AddControl(line, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 100, 40);
    mixer.AddControl(line, MIXERCONTROL_CONTROLTYPE_MUTE, 0, 1, 0);
    // Set after scripting, so the NoDevice rows still have lines but report no device.
    mixer.deviceCount = row.devices;
    fader.setValue(7);
    EXPECT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, row.controlType, row.subType), 0);
    EXPECT_FALSE(fader.isEnabled());
    EXPECT_EQ(trace.traces, row.traces);
    EXPECT_EQ(fader.value(), row.thumb);
    EXPECT_EQ(mixer.opens, row.opens);
    EXPECT_TRUE(mixer.open.empty());
    // A failed Init leaves no value buffer for a later scroll to write through.
    EXPECT_EQ(fader.m_Value, nullptr);
}

// Trace shared by LEFT, RIGHT and BALANCE on a one-channel line, where MAIN is the only sub-type
// allowed.
const std::string kOneChannel =
    "Only one channel available on this line. Use Fader type MAIN only.\nWindows control will be disabled.\n\n"
    "Item: Master control 1.\n\n( Line: Master )";

// The wrong control type and the out-of-range sub-types expect 0 opens, so they are rejected
// before the device is opened; the mono rows expect 1 open, closed again after the channel count
// is seen.
INSTANTIATE_TEST_SUITE_P(
    Fader, FaderFailures,
    ::testing::Values(
        FaderFailure{"NoDeviceMain", 2, 0, MIXERCONTROL_CONTROLTYPE_VOLUME, CMixerFader::MAIN,
                     {{"CMixerBase::Init", "No mixer device present"}}, 7, 0},
        FaderFailure{"NoDeviceBalanceMovesToTheMiddle", 2, 0, MIXERCONTROL_CONTROLTYPE_VOLUME, CMixerFader::BALANCE,
                     {{"CMixerBase::Init", "No mixer device present"}}, 49, 0},
        FaderFailure{"NotAFader", 2, 1, MIXERCONTROL_CONTROLTYPE_MUTE, CMixerFader::MAIN,
                     {{"CMixerFader::Init", "Wrong control type for a fader control: MIXERCONTROL_CONTROLTYPE_MUTE"}},
                     7, 0},
        FaderFailure{"SubTypeAbove", 2, 1, MIXERCONTROL_CONTROLTYPE_VOLUME, 4,
                     {{"CMixerFader::Init", "Wrong sub-type for a fader control: 4"}}, 7, 0},
        FaderFailure{"SubTypeBelow", 2, 1, MIXERCONTROL_CONTROLTYPE_VOLUME, -1,
                     {{"CMixerFader::Init", "Wrong sub-type for a fader control: -1"}}, 7, 0},
        FaderFailure{"MonoLeft", 1, 1, MIXERCONTROL_CONTROLTYPE_VOLUME, CMixerFader::LEFT,
                     {{"CMixerFader::Init", kOneChannel}}, 7, 1},
        FaderFailure{"MonoRight", 1, 1, MIXERCONTROL_CONTROLTYPE_VOLUME, CMixerFader::RIGHT,
                     {{"CMixerFader::Init", kOneChannel}}, 7, 1},
        // Moved to the middle of 0..99, then to the middle of its new range 0..40.
        FaderFailure{"MonoBalanceSitsInTheMiddle", 1, 1, MIXERCONTROL_CONTROLTYPE_VOLUME, CMixerFader::BALANCE,
                     {{"CMixerFader::Init", kOneChannel}}, 20, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FaderTest, AFailedFirstReadLeavesItBoundButDisabled)
{
    AddVolume(mixer, 2, 100, 100);
    // Every read fails from the start; Init still returns 1 and keeps its handle, so a bound fader
    // can be disabled while holding an open mixer.
    mixer.readResult = MMSYSERR_ERROR;
    EXPECT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::MAIN),
              1);
    EXPECT_FALSE(fader.isEnabled());
    EXPECT_EQ(mixer.open.size(), 1u);
}

TEST_F(FaderTest, ADisappearingDeviceDisablesAndUnbindsIt)
{
    AddVolume(mixer, 2, 100, 100);
    ASSERT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::MAIN),
              1);
    // The disappearance arrives as a posted notice; after delivery the fader has closed its handle
    // and dropped its buffer, so the ThumbTrack below has nothing to write through.
    mixer.Disappear();
    DeliverNotices();
    EXPECT_FALSE(fader.isEnabled());
    EXPECT_TRUE(mixer.open.empty());
    EXPECT_EQ(fader.m_Value, nullptr);
    fader.HScroll(TB_THUMBTRACK, 0);  // nothing left to write to
    EXPECT_TRUE(mixer.writes.empty());
}

TEST_F(FaderTest, DestroyingTheSliderClosesItsMixer)
{
    AddVolume(mixer, 2, 100, 100);
    auto owned = std::make_unique<CMixerFader>(nullptr, &mixer);
    ASSERT_EQ(owned->Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                          CMixerFader::MAIN),
              1);
    ASSERT_EQ(mixer.open.size(), 1u);
    // Queued for the fader before it is destroyed and delivered after the reset; the test expects
    // the destructor to have closed the handle.
    ScriptedMixer::Notify(owned.get(), owned->m_Mixer, 1);  // pending when it goes
    owned.reset();
    DeliverNotices();
    EXPECT_TRUE(mixer.open.empty());
}

TEST_F(FaderTest, ASubTypeChangedBehindItsBackOnlyTraces)
{
    AddVolume(mixer, 2, 100, 100);
    ASSERT_EQ(fader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::MAIN),
              1);
    // 7 lies outside the sub-types Init accepts (SubTypeAbove rejects 4); both the thumb update
    // and the write trace once and do nothing.
    fader.m_SubType = 7;
    fader.setValue(5);
    fader.SetHVSliderPos();
    fader.SetFaderValue();
    EXPECT_EQ(fader.value(), 5);
    EXPECT_TRUE(mixer.writes.empty());
    EXPECT_EQ(trace.traces, (std::vector<Trace>{{"CMixerFader::SetHVSliderPos", "Wrong sub-type for a fader control."},
                                                {"CMixerFader::SetFaderValue", "Wrong sub-type for a fader control."}}));
}

}  // namespace
