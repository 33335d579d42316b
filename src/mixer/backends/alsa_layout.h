#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the ALSA simple mixer's elements become the lines of the mixer port
// (no ALSA here, so that the rules are tested on their own):
// - destination "speakers": the playback side of "Master"; its sources are
//   the other elements with a playback side;
// - destination "wave-in": the capture side of "Capture"; its sources are
//   "Capture" itself as the analog source, then the other elements with a
//   capture side.
// A destination whose element is missing is left out.

enum class MixerSide { Playback, Capture };

// What the adapter needs to know of one element, in the mixer's order.
struct ElementSides {
    std::string name;
    bool playback = false;  // has a playback volume or switch
    bool capture = false;   // has a capture volume or switch
};

struct LayoutLine {
    std::size_t element = 0;  // index into the element list
    MixerSide side = MixerSide::Playback;
    std::uint32_t componentType = 0;
};

struct LayoutDestination {
    LayoutLine line;
    std::vector<LayoutLine> sources;
};

std::vector<LayoutDestination> BuildMixerLayout(const std::vector<ElementSides>& elements);

// The source component type an element's name suggests, by its last word:
// "Mic" microphone, "Line", "CD", "PCM" wave-out, "Beep" PC speaker, "Synth",
// "Aux", "Phone", "IEC958"/"Digital"; "Front Mic" is a microphone, "Mic Boost"
// is not. Anything else is SRC_UNDEFINED.
std::uint32_t SourceTypeOfElement(const std::string& name);

// Slider steps for a volume of `range` units: one per unit up to 100 units,
// else 100, a percent each (finer steps are not heard apart, coarser ones
// jump audibly).
std::uint32_t StepsForRange(std::uint32_t range);
