/*
 * Turns a flat list of ALSA simple-mixer elements into at most two destinations, each with its
 * sources, given as element indexes, sides and component types, without calling ALSA.
 * BuildMixerLayout finds each destination's element by exact name and side. Destination then
 * gathers every other element that has the same side, in list order, as that destination's
 * sources.
 */
#include "mixer/backends/alsa_layout.h"

#include "mixer/mixer_port.h"

namespace {

// Element names are compared exactly, case included.
constexpr char kSpeakersElement[] = "Master";
constexpr char kWaveInElement[] = "Capture";
constexpr std::uint32_t kMostSteps = 100;

struct NamedType {
    const char* word;
    std::uint32_t type;
};

// Each entry is matched against the last word of an element's name. Two of the words map to the
// digital type.
constexpr NamedType kSourceWords[] = {
    {"Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
    {"Line", MIXERLINE_COMPONENTTYPE_SRC_LINE},
    {"CD", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC},
    {"PCM", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
    {"Beep", MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER},
    {"Synth", MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER},
    {"Aux", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY},
    {"Phone", MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE},
    {"IEC958", MIXERLINE_COMPONENTTYPE_SRC_DIGITAL},
    {"Digital", MIXERLINE_COMPONENTTYPE_SRC_DIGITAL},
};

// The first element called `name` with a side of `side`, or -1.
long FindElement(const std::vector<ElementSides>& elements, const char* name, MixerSide side)
{
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // An element counts only if it has the side asked for. A capture-only "Master" does not
        // become the speakers destination.
        const bool hasSide = side == MixerSide::Playback ? elements[i].playback : elements[i].capture;
        if (hasSide && elements[i].name == name)
            return static_cast<long>(i);
    }
    return -1;
}

LayoutDestination Destination(const std::vector<ElementSides>& elements, std::size_t element, MixerSide side,
                              std::uint32_t componentType)
{
    LayoutDestination destination;
    destination.line = {element, side, componentType};
    // On the capture side, the destination's own element is also its first source, typed analog.
    if (side == MixerSide::Capture)
        destination.sources.push_back({element, side, MIXERLINE_COMPONENTTYPE_SRC_ANALOG});
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const bool hasSide = side == MixerSide::Playback ? elements[i].playback : elements[i].capture;
        // An element with both sides is listed under both destinations.
        if (i != element && hasSide)
            destination.sources.push_back({i, side, SourceTypeOfElement(elements[i].name)});
    }
    return destination;
}

}  // namespace

std::vector<LayoutDestination> BuildMixerLayout(const std::vector<ElementSides>& elements)
{
    std::vector<LayoutDestination> layout;
    const long speakers = FindElement(elements, kSpeakersElement, MixerSide::Playback);
    // Speakers are pushed first, so they are destination 0 when present. Without Master, wave-in
    // becomes destination 0.
    if (speakers >= 0)
        layout.push_back(Destination(elements, static_cast<std::size_t>(speakers), MixerSide::Playback,
                                     MIXERLINE_COMPONENTTYPE_DST_SPEAKERS));
    const long waveIn = FindElement(elements, kWaveInElement, MixerSide::Capture);
    if (waveIn >= 0)
        layout.push_back(Destination(elements, static_cast<std::size_t>(waveIn), MixerSide::Capture,
                                     MIXERLINE_COMPONENTTYPE_DST_WAVEIN));
    return layout;
}

std::uint32_t SourceTypeOfElement(const std::string& name)
{
    // Checked as a whole name because its last word, Speaker, is not in the table.
    if (name == "PC Speaker")
        return MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER;
    // Example: "Front Mic" yields "Mic", and "Mic Boost" yields "Boost", which is undefined.
    const std::size_t space = name.find_last_of(' ');
    const std::string last = space == std::string::npos ? name : name.substr(space + 1);
    for (const NamedType& entry : kSourceWords)
        if (last == entry.word)
            return entry.type;
    return MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;
}

std::uint32_t StepsForRange(std::uint32_t range)
{
    // Example: a range of 31 gives 31 steps, and a range of 65536 gives 100.
    return range <= kMostSteps ? range : kMostSteps;
}
