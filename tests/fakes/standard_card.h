#pragma once

#include <cstdint>

#include "fakes/scripted_mixer.h"

// A card laid out as the ALSA adapter shows a hardware mixer: speakers
// ("Master", with "Mic" and "PCM" feeding it) and wave-in ("Capture", whose
// analog source is itself). Stereo volumes 0..65535 in 100 steps; uniform
// mutes, none muted.
struct StandardCard {
    std::uint32_t masterVolume = 0;
    std::uint32_t masterMute = 0;
    std::uint32_t micVolume = 0;
    std::uint32_t micMute = 0;
    std::uint32_t pcmVolume = 0;
    std::uint32_t captureVolume = 0;  // of the analog source, which 1032 binds
};

inline StandardCard BuildStandardCard(ScriptedMixer& mixer)
{
    StandardCard card;
    ScriptedMixer::Line& master = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master", 2);
    card.masterVolume = mixer.AddControl(master, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65535, 100, 0, 0, 40000)
                            .info.dwControlID;
    card.masterMute =
        mixer.AddControl(master, MIXERCONTROL_CONTROLTYPE_MUTE, 0, 1, 0, MIXERCONTROL_CONTROLF_UNIFORM).info.dwControlID;
    ScriptedMixer::Line& mic = mixer.AddSource(0, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Mic", 2);
    card.micVolume = mixer.AddControl(mic, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65535, 100).info.dwControlID;
    card.micMute =
        mixer.AddControl(mic, MIXERCONTROL_CONTROLTYPE_MUTE, 0, 1, 0, MIXERCONTROL_CONTROLF_UNIFORM).info.dwControlID;
    ScriptedMixer::Line& pcm = mixer.AddSource(0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "PCM", 2);
    card.pcmVolume = mixer.AddControl(pcm, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65535, 100).info.dwControlID;
    ScriptedMixer::Line& capture = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Capture", 2);
    mixer.AddControl(capture, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65535, 100);
    ScriptedMixer::Line& analog = mixer.AddSource(1, MIXERLINE_COMPONENTTYPE_SRC_ANALOG, "Capture", 2);
    card.captureVolume =
        mixer.AddControl(analog, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65535, 100, 0, 0, 30000).info.dwControlID;
    mixer.AddControl(analog, MIXERCONTROL_CONTROLTYPE_MUTE, 0, 1, 0, MIXERCONTROL_CONTROLF_UNIFORM);
    return card;
}
