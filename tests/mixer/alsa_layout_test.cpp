// ALSA simple-mixer elements to destination and source lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/backends/alsa_layout.h"
#include "mixer/mixer_port.h"

namespace {

// name labels the test instance, element is the ALSA element name, and type is the source type
// expected for it.
struct NameType {
    const char* name;
    const char* element;
    std::uint32_t type;
};

class ElementNames : public ::testing::TestWithParam<NameType> {};

TEST_P(ElementNames, TypeTheSourceByTheLastWord)
{
    // The cases show that only the last word decides: "Front Mic" is a microphone, "Mic Boost" is
    // not, and an empty name is undefined.
    EXPECT_EQ(SourceTypeOfElement(GetParam().element), GetParam().type);
}

// The lambda names each instance after its row, for example
// Layout/ElementNames.TypeTheSourceByTheLastWord/FrontMic.
INSTANTIATE_TEST_SUITE_P(
    Layout, ElementNames,
    ::testing::Values(NameType{"Mic", "Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
                      NameType{"FrontMic", "Front Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
                      NameType{"MicBoostIsNoMicrophone", "Mic Boost", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
                      NameType{"Line", "Line", MIXERLINE_COMPONENTTYPE_SRC_LINE},
                      NameType{"CD", "CD", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC},
                      NameType{"PCM", "PCM", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
                      NameType{"Beep", "Beep", MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER},
                      NameType{"PCSpeaker", "PC Speaker", MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER},
                      NameType{"Digital", "IEC958", MIXERLINE_COMPONENTTYPE_SRC_DIGITAL},
                      NameType{"Headphone", "Headphone", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
                      NameType{"Empty", "", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED}),
    [](const auto& row) { return std::string(row.param.name); });

// The sound server's two elements: speakers without sources, wave-in with itself as the analog source.
TEST(Layout, SoundServerHasMasterAndCapture)
{
    const auto layout = BuildMixerLayout({{"Master", true, false}, {"Capture", false, true}});
    ASSERT_EQ(layout.size(), 2u);
    EXPECT_EQ(layout[0].line.componentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    // element is the index of the entry in the input list: Master is 0 and Capture 1.
    EXPECT_EQ(layout[0].line.element, 0u);
    EXPECT_EQ(layout[0].line.side, MixerSide::Playback);
    EXPECT_TRUE(layout[0].sources.empty());
    EXPECT_EQ(layout[1].line.componentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    EXPECT_EQ(layout[1].line.side, MixerSide::Capture);
    ASSERT_EQ(layout[1].sources.size(), 1u);
    // Wave-in's analog source is the Capture element itself, at index 1.
    EXPECT_EQ(layout[1].sources[0].element, 1u);
    EXPECT_EQ(layout[1].sources[0].componentType, MIXERLINE_COMPONENTTYPE_SRC_ANALOG);
}

TEST(Layout, ACardFeedsEachSideFromItsOtherElements)
{
    // Mic has both sides, so it feeds both destinations. Master and Capture are the destinations
    // and never appear as sources.
    const std::vector<ElementSides> elements = {
        {"Master", true, false}, {"PCM", true, false},    {"Mic", true, true},
        {"Capture", false, true}, {"Mic Boost", false, true}};
    const auto layout = BuildMixerLayout(elements);
    ASSERT_EQ(layout.size(), 2u);
    ASSERT_EQ(layout[0].sources.size(), 2u);
    EXPECT_EQ(layout[0].sources[0].componentType, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    EXPECT_EQ(layout[0].sources[1].componentType, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    EXPECT_EQ(layout[0].sources[1].side, MixerSide::Playback);
    // The capture side lists the analog source first, then the others in input order: Mic at index
    // 2, then Mic Boost, which is untyped.
    ASSERT_EQ(layout[1].sources.size(), 3u);
    EXPECT_EQ(layout[1].sources[0].componentType, MIXERLINE_COMPONENTTYPE_SRC_ANALOG);
    EXPECT_EQ(layout[1].sources[1].element, 2u);
    EXPECT_EQ(layout[1].sources[1].side, MixerSide::Capture);
    EXPECT_EQ(layout[1].sources[2].componentType, MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED);
}

TEST(Layout, AMissingElementLeavesItsDestinationOut)
{
    // Without Master only wave-in is left, and it becomes destination 0.
    const auto captureOnly = BuildMixerLayout({{"PCM", true, false}, {"Capture", false, true}});
    ASSERT_EQ(captureOnly.size(), 1u);
    EXPECT_EQ(captureOnly[0].line.componentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    // "Master" with only a capture side is no speakers line.
    EXPECT_TRUE(BuildMixerLayout({{"Master", false, true}}).empty());
}

TEST(Layout, StepsAreUnitsUpToAHundredThenPercent)
{
    // Ranges of up to 100 give one step per unit; larger ranges are capped at 100, so 65536 gives
    // 100.
    EXPECT_EQ(StepsForRange(0), 0u);
    EXPECT_EQ(StepsForRange(31), 31u);
    EXPECT_EQ(StepsForRange(100), 100u);
    EXPECT_EQ(StepsForRange(65536), 100u);
}

}  // namespace
