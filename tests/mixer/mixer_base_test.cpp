// Finding a line and a control on a scripted mixer, the value buffer, and
// every way the lookup fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/scripted_mixer.h"
#include "mixer/mixer_base.h"
#include "fakes/standard_card.h"
#include "trace_capture.h"

namespace {

// Origin expected in every lookup-failure trace except CustomUnits, whose rejection comes from
// CMixerBase::InitMXDetails instead.
constexpr char kInit[] = "CMixerBase::Init";

// One failing lookup: how to script the mixer, what Init is asked to bind, the one trace it must
// leave and how many opens the scripted mixer should have counted.
struct LookupFailure {
    const char* name;
    std::function<void(ScriptedMixer&)> build;
    std::uint32_t destination;
    std::uint32_t source;
    std::uint32_t control;
    Trace trace;
    int opens;  // 0: the device was never opened
};

class LookupFailures : public ::testing::TestWithParam<LookupFailure> {};

// Whatever the cause, Init returns 0, traces exactly once and ends with no handle open, m_Mixer
// zeroed and no buffer, so a failure found after the open still closes what it opened.
TEST_P(LookupFailures, TraceOnceAndLeaveEverythingClosed)
{
    const LookupFailure& row = GetParam();
    ScriptedMixer mixer;
    row.build(mixer);
    TraceCapture trace;
    CMixerBase base(&mixer);

    EXPECT_EQ(base.Init(row.destination, row.source, row.control, nullptr), 0);
    EXPECT_EQ(trace.traces, std::vector<Trace>{row.trace});
    // Both NoDevice and OpenRefused expect 0 here, so a refused open is not counted; every other
    // row expects 1, and the next check shows that handle was closed again.
    EXPECT_EQ(mixer.opens, row.opens);
    EXPECT_TRUE(mixer.open.empty());
    EXPECT_EQ(base.m_Mixer, 0u);
    EXPECT_EQ(base.m_Buffer, nullptr);
}

// Wraps BuildStandardCard and drops the StandardCard it returns, so the card can be named directly
// as a row's build step.
void Standard(ScriptedMixer& m)
{
    BuildStandardCard(m);
}

const LookupFailure kLookupFailures[] = {
    {"NoDevice",
     [](ScriptedMixer& m) {
         Standard(m);
         // The card's lines stay scripted, but with a device count of zero Init stops before any
         // open.
         m.deviceCount = 0;
     },
     MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
     {kInit, "No mixer device present"}, 0},
    {"OpenRefused",
     [](ScriptedMixer& m) {
         Standard(m);
         m.openResult = MMSYSERR_ALLOCATED;
     },
     MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
     {kInit, "Could not open mixer device"}, 0},
    {"NoSuchDestination",
     [](ScriptedMixer& m) { m.AddDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Capture", 2); },
     MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
     {kInit, "Warning: the destination line \nMIXERLINE_COMPONENTTYPE_DST_SPEAKERS\nwas not found."}, 1},
    {"CapabilitiesRefused",
     [](ScriptedMixer& m) {
         Standard(m);
         // A failing capabilities query yields the same not-found warning as a card without a
         // speakers line.
         m.capsResult = MMSYSERR_ERROR;
     },
     MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
     {kInit, "Warning: the destination line \nMIXERLINE_COMPONENTTYPE_DST_SPEAKERS\nwas not found."}, 1},
    {"RefusedDestinationEndsTheSearch",
     [](ScriptedMixer& m) {
         // The first destination refuses its query, and although Master after it has the wanted
         // volume the expected trace is still not-found: a refused line ends the search instead of
         // being skipped.
         m.AddDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Capture", 2).refuseQuery = true;
         ScriptedMixer::Line& master = m.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master", 2);
         m.AddControl(master, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65535, 100);
     },
     MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
     {kInit, "Warning: the destination line \nMIXERLINE_COMPONENTTYPE_DST_SPEAKERS\nwas not found."}, 1},
    {"NoSuchSource", Standard, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER,
     MIXERCONTROL_CONTROLTYPE_VOLUME,
     {kInit, "Warning: the source line \nMIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER\n not found.\n\n"
             "(Associated to Destination line \nMaster)"},
     1},
    {"RefusedSourceEndsTheSearch",
     [](ScriptedMixer& m) {
         m.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master", 2);
         // As with destinations, the refused Line source stops the search before Mic, though Mic
         // carries the requested mute.
         m.AddSource(0, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line", 2).refuseQuery = true;
         ScriptedMixer::Line& mic = m.AddSource(0, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Mic", 2);
         m.AddControl(mic, MIXERCONTROL_CONTROLTYPE_MUTE, 0, 1, 0);
     },
     MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERCONTROL_CONTROLTYPE_MUTE,
     {kInit, "Warning: the source line \nMIXERLINE_COMPONENTTYPE_SRC_MICROPHONE\n not found.\n\n"
             "(Associated to Destination line \nMaster)"},
     1},
    {"LineWithoutControls",
     [](ScriptedMixer& m) {
         m.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master", 2);
         // Mic exists but has no control at all, which gives its own trace naming the line rather
         // than the no-such-control one.
         m.AddSource(0, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Mic", 2);
     },
     MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERCONTROL_CONTROLTYPE_MUTE,
     {kInit, "No controls available for this audio line: Mic"}, 1},
    {"NoSuchControl", Standard, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE,
     MIXERCONTROL_CONTROLTYPE_ONOFF,
     {kInit, "Could not find specified mixer control. Associated Windows control will be disabled.\n"
             "Control type: MIXERCONTROL_CONTROLTYPE_ONOFF,\n\n"
             "Dest line type: MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,\nSrc  line type: No source line\n"},
     1},
    {"CustomUnits",
     [](ScriptedMixer& m) {
         ScriptedMixer::Line& master = m.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master", 2);
         // Init locates this control, then the details step rejects its units; opens is 1, so the
         // handle opened for it is closed again.
         m.AddControl(master, 0x50000001, 0, 100, 100);  // a fader in units of its own
     },
     MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, 0x50000001,
     {"CMixerBase::InitMXDetails", "Control uses unknown units."}, 1},
};

// Each row's name becomes the suffix of its test name, so a failure points straight at its row.
INSTANTIATE_TEST_SUITE_P(Lookup, LookupFailures, ::testing::ValuesIn(kLookupFailures),
                         [](const auto& row) { return std::string(row.param.name); });

// Members are built in declaration order, so mixer and trace exist before base takes the mixer's
// address, and both outlive base on teardown.
class Lookup : public ::testing::Test {
protected:
    ScriptedMixer mixer;
    TraceCapture trace;
    CMixerBase base{&mixer};
};

TEST_F(Lookup, NoSourceLineBindsTheDestinationItself)
{
    const StandardCard card = BuildStandardCard(mixer);
    ASSERT_EQ(base.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME, nullptr),
              1);
    EXPECT_TRUE(trace.traces.empty());
    // With NO_SOURCE_LINE the destination is the bound line, so its name fills the destination,
    // line and short names alike.
    EXPECT_EQ(base.m_DestLineName, "Master");
    EXPECT_EQ(base.m_LineName, "Master");
    EXPECT_EQ(base.m_ShortName, "Master");
    EXPECT_EQ(base.m_Channels, 2);
    EXPECT_EQ(base.m_Control.dwControlID, card.masterVolume);
    EXPECT_EQ(base.m_Details.dwControlID, card.masterVolume);
    EXPECT_EQ(base.m_Details.cChannels, 2u);
    // Four bytes per value, one value per channel: the two-channel Master gives a two-entry buffer
    // that m_Details points at.
    EXPECT_EQ(base.m_Details.cbDetails, 4u);
    EXPECT_EQ(base.m_Details.paDetails, base.m_Buffer);
    EXPECT_EQ(base.BufferEntries(), 2u);
    EXPECT_EQ(mixer.open.size(), 1u);
}

TEST_F(Lookup, TheLowestIndexWinsAmongLinesOfOneType)
{
    ScriptedMixer::Line& first = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Speakers A", 2);
    ScriptedMixer::Line& second = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Speakers B", 2);
    mixer.AddControl(first, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 100, 100);
    mixer.AddControl(second, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 100, 100);
    std::vector<std::uint32_t> mutes;  // of destination 0's sources
    // Destination 1 gets its microphones first, so mutes[0] and mutes[1] are its controls and
    // destination 0's Front Mic lands at mutes[2]; the later checks show the lowest line index
    // wins regardless of the order controls were added.
    for (std::size_t destination : {1, 0})
        for (const char* name : {"Front Mic", "Rear Mic"})
            mutes.push_back(mixer
                                .AddControl(mixer.AddSource(destination, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                                                            name, 1),
                                            MIXERCONTROL_CONTROLTYPE_MUTE, 0, 1, 0)
                                .info.dwControlID);

    ASSERT_EQ(base.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME, nullptr),
              1);
    EXPECT_EQ(base.m_DestLineName, "Speakers A");
    // Rebinding the same object, now to a source line of the first speakers destination.
    ASSERT_EQ(base.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                        MIXERCONTROL_CONTROLTYPE_MUTE, nullptr),
              1);
    EXPECT_EQ(base.m_DestLineName, "Speakers A");
    EXPECT_EQ(base.m_LineName, "Front Mic");
    EXPECT_EQ(base.m_Control.dwControlID, mutes[2]);
    // The channel count comes from the one-channel Front Mic, not from its two-channel
    // destination.
    EXPECT_EQ(base.m_Channels, 1);
}

// One buffer case: the line's channel count and the MUX control's flags and item count go in; the
// expected cChannels and buffer entry count come out.
struct BufferShape {
    const char* name;
    std::uint32_t channels;
    std::uint32_t flags;
    std::uint32_t items;
    std::uint32_t detailChannels;
    std::size_t entries;
};

class BufferShapes : public ::testing::TestWithParam<BufferShape> {};

// One entry per channel (one for all when uniform) for each item of a MULTIPLE control.
TEST_P(BufferShapes, HoldItemsTimesChannels)
{
    const BufferShape& row = GetParam();
    ScriptedMixer mixer;
    ScriptedMixer::Line& line = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Capture", row.channels);
    // A MUX on the destination itself, range 0 to 1, with the row's flags and item count.
    mixer.AddControl(line, MIXERCONTROL_CONTROLTYPE_MUX, 0, 1, 0, row.flags, row.items);
    CMixerBase base(&mixer);
    ASSERT_EQ(base.Init(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_MUX, nullptr), 1);
    EXPECT_EQ(base.m_Details.cChannels, row.detailChannels);
    EXPECT_EQ(base.m_Details.cMultipleItems, row.items);
    EXPECT_EQ(base.BufferEntries(), row.entries);
    // Reading the scripted values into the sized buffer must also succeed for every shape.
    EXPECT_TRUE(base.ReadValues());
}

// ThreeItemsStereo holds 3 items times 2 channels = 6 entries and ThreeItemsUniform 3 times 1 = 3;
// without the MULTIPLE flag the 3 items still show in cMultipleItems, but the buffer stays at 2,
// one per channel.
INSTANTIATE_TEST_SUITE_P(
    Lookup, BufferShapes,
    ::testing::Values(BufferShape{"Stereo", 2, 0, 0, 2, 2},
                      BufferShape{"UniformOnStereo", 2, MIXERCONTROL_CONTROLF_UNIFORM, 0, 1, 1},
                      BufferShape{"ThreeItemsStereo", 2, MIXERCONTROL_CONTROLF_MULTIPLE, 3, 2, 6},
                      BufferShape{"ThreeItemsUniform", 2,
                                  MIXERCONTROL_CONTROLF_MULTIPLE | MIXERCONTROL_CONTROLF_UNIFORM, 3, 1, 3},
                      BufferShape{"ItemsWithoutMultipleFlag", 2, 0, 3, 2, 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Lookup, RebindingClosesTheOldHandleAndAFailedOneClosesAll)
{
    BuildStandardCard(mixer);
    ASSERT_EQ(base.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME, nullptr),
              1);
    const MixerHandle first = base.m_Mixer;
    ASSERT_EQ(base.Init(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERLINE_COMPONENTTYPE_SRC_ANALOG,
                        MIXERCONTROL_CONTROLTYPE_VOLUME, nullptr),
              1);
    EXPECT_NE(base.m_Mixer, first);
    // Two opens, one close and one handle left: the rebinding closed the first handle rather than
    // leaking it.
    EXPECT_EQ(mixer.opens, 2);
    EXPECT_EQ(mixer.closes, 1);
    EXPECT_EQ(mixer.open.size(), 1u);
    EXPECT_EQ(base.m_LineName, "Capture");

    // That line has no ONOFF control, so this lookup fails; the handle from the previous success
    // is closed too and the buffer freed.
    EXPECT_EQ(base.Init(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERLINE_COMPONENTTYPE_SRC_ANALOG,
                        MIXERCONTROL_CONTROLTYPE_ONOFF, nullptr),
              0);
    EXPECT_TRUE(mixer.open.empty());
    EXPECT_EQ(base.m_Buffer, nullptr);
    EXPECT_EQ(base.BufferEntries(), 0u);
}

TEST_F(Lookup, ValuesGoBothWaysThroughTheBuffer)
{
    const StandardCard card = BuildStandardCard(mixer);
    ASSERT_EQ(base.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME, nullptr),
              1);
    // Seeds the scripted control directly; ReadValues must copy both channels into m_Buffer.
    mixer.FindControl(card.masterVolume)->values = {1000, 2000};
    ASSERT_TRUE(base.ReadValues());
    EXPECT_EQ(base.m_Buffer[0], 1000u);
    EXPECT_EQ(base.m_Buffer[1], 2000u);
    // Only the left entry changes; WriteValues sends the whole buffer, so the right keeps 2000.
    base.m_Buffer[0] = 3000;
    ASSERT_TRUE(base.WriteValues());
    EXPECT_EQ(mixer.FindControl(card.masterVolume)->values, (std::vector<std::uint32_t>{3000, 2000}));

    // Once the device is gone, both directions report failure instead of using the stale handle.
    mixer.Disappear();
    EXPECT_FALSE(base.ReadValues());
    EXPECT_FALSE(base.WriteValues());
}

}  // namespace
