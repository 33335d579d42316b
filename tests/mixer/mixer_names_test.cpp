// Type codes to the platform's constant names, matched on the whole value.
#include <gtest/gtest.h>

#include <string>

#include "mixer/mixer_names.h"

namespace {

// Each expected name belongs to one exact code, so a code that shares bits with a named one but
// differs anywhere gets the unknown text.
TEST(MixerTypeNames, ControlTypesMatchTheWholeValue)
{
    EXPECT_STREQ(ControlTypeName(0x50030001), "MIXERCONTROL_CONTROLTYPE_VOLUME");
    EXPECT_STREQ(ControlTypeName(0x20010002), "MIXERCONTROL_CONTROLTYPE_MUTE");
    EXPECT_STREQ(ControlTypeName(0x00000000), "MIXERCONTROL_CONTROLTYPE_CUSTOM");
    EXPECT_STREQ(ControlTypeName(0x71010001), "MIXERCONTROL_CONTROLTYPE_MIXER");
    // The class bits of a fader alone, and a fader number nobody defined.
    EXPECT_STREQ(ControlTypeName(0x50000000), "---- UNKNOWN CONTROL TYPE ----");
    // This has the same upper bits as the volume code above and differs only in the low bits, yet
    // it is still unknown.
    EXPECT_STREQ(ControlTypeName(0x50030005), "---- UNKNOWN CONTROL TYPE ----");
}

TEST(MixerTypeNames, LineTypesCoverBothRangesAndNoSourceLine)
{
    // 0x100B sits just past the last source code and names the absence of a source line rather
    // than a component.
    EXPECT_STREQ(LineTypeName(0x100B), "No source line");
    // Destination codes end at 8 with VOICEIN, so 9 is already unknown.
    EXPECT_STREQ(LineTypeName(9), "---- UNKNOWN LINE TYPE ----");
    EXPECT_STREQ(LineTypeName(0), "MIXERLINE_COMPONENTTYPE_DST_UNDEFINED");
    EXPECT_STREQ(LineTypeName(4), "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS");
    EXPECT_STREQ(LineTypeName(8), "MIXERLINE_COMPONENTTYPE_DST_VOICEIN");
    EXPECT_STREQ(LineTypeName(0x1000), "MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED");
    EXPECT_STREQ(LineTypeName(0x1003), "MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE");
    EXPECT_STREQ(LineTypeName(0x100A), "MIXERLINE_COMPONENTTYPE_SRC_ANALOG");
    // 0x0FFF lies just below the first source code and 0x100C just past the no-source code.
    EXPECT_STREQ(LineTypeName(0x0FFF), "---- UNKNOWN LINE TYPE ----");
    EXPECT_STREQ(LineTypeName(0x100C), "---- UNKNOWN LINE TYPE ----");
}

}  // namespace
