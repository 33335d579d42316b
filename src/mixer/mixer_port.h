#pragma once

#include <cstdint>
#include <string>

class QObject;

// The audio mixer as the bindings see it: devices, destination lines with
// the source lines that feed them, and typed controls with one 32-bit value
// per channel (and per item of a list control). Types, flags and result codes
// keep the values of the platform's mixer interface, so that the trace
// messages name them as its documentation does.

using MMRESULT = std::uint32_t;
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;  // no device, or it went away
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

// Identifies an open mixer device; 0 is none. Never reused within a process.
using MixerHandle = std::uint32_t;

// Line component types.
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_UNDEFINED = 0;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_DIGITAL = 1;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_LINE = 2;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_MONITOR = 3;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_HEADPHONES = 5;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_TELEPHONE = 6;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_VOICEIN = 8;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_DIGITAL = 0x1001;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE = 0x1006;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER = 0x1007;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;
// As a source type: bind the destination line itself.
inline constexpr std::uint32_t NO_SOURCE_LINE = 0x100B;

// Control types: class, units and a number within them.
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_MASK = 0xF0000000;
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_SWITCH = 0x20000000;
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_FADER = 0x50000000;
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_LIST = 0x70000000;
inline constexpr std::uint32_t MIXERCONTROL_CT_UNITS_MASK = 0x00FF0000;
inline constexpr std::uint32_t MIXERCONTROL_CT_UNITS_CUSTOM = 0x00000000;
inline constexpr std::uint32_t MIXERCONTROL_CT_UNITS_BOOLEAN = 0x00010000;
inline constexpr std::uint32_t MIXERCONTROL_CT_UNITS_SIGNED = 0x00020000;
inline constexpr std::uint32_t MIXERCONTROL_CT_UNITS_UNSIGNED = 0x00030000;
inline constexpr std::uint32_t MIXERCONTROL_CT_UNITS_DECIBELS = 0x00040000;
inline constexpr std::uint32_t MIXERCONTROL_CT_UNITS_PERCENT = 0x00050000;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_CUSTOM = 0x00000000;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_ONOFF = 0x20010001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_FADER = 0x50030000;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;

// Control flags.
inline constexpr std::uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x00000001;  // one value for all channels
inline constexpr std::uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 0x00000002; // cMultipleItems items

// Line queries.
inline constexpr unsigned MIXER_GETLINEINFOF_DESTINATION = 0;
inline constexpr unsigned MIXER_GETLINEINFOF_SOURCE = 1;

struct MixerCaps {
    std::string szPname;  // the device's name
    std::uint32_t cDestinations = 0;
};

struct MixerLine {
    std::uint32_t dwDestination = 0;  // in: which destination
    std::uint32_t dwSource = 0;       // in (source queries): which source of it
    std::uint32_t dwLineID = 0;
    std::uint32_t dwComponentType = 0;
    std::uint32_t cChannels = 0;
    std::uint32_t cConnections = 0;  // destinations: how many sources feed it
    std::uint32_t cControls = 0;
    std::string szShortName;
    std::string szName;
};

struct MixerControl {
    std::uint32_t dwControlID = 0;
    std::uint32_t dwControlType = 0;
    std::uint32_t fdwControl = 0;
    std::uint32_t cMultipleItems = 0;
    std::string szShortName;
    std::string szName;
    struct {
        std::uint32_t dwMinimum = 0;
        std::uint32_t dwMaximum = 0;
    } Bounds;
    struct {
        std::uint32_t cSteps = 0;
    } Metrics;
};

// The values of one control: cChannels (1, or the line's channels) times the
// items of a MULTIPLE control, cbDetails bytes each, at paDetails.
struct MixerControlDetails {
    std::uint32_t dwControlID = 0;
    std::uint32_t cChannels = 0;
    std::uint32_t cMultipleItems = 0;
    std::uint32_t cbDetails = 0;
    std::uint32_t* paDetails = nullptr;
};

// The sound card's mixer. Every call is made on the thread of the bound
// windows and returns at once; results are MMSYSERR_NOERROR or an error code.
// Once a device has gone away, every call on its handles but Close fails
// with MMSYSERR_NODRIVER.
class MixerPort {
public:
    virtual ~MixerPort() = default;

    // How many mixer devices there are; 0 when none is reachable.
    virtual unsigned GetNumDevs() = 0;

    // Opens device `deviceId`. From then until Close, every change of one of
    // its controls (whoever made it, this process included) posts a
    // MixerControlChangeEvent with the handle and the control's ID to
    // `callbackWindow` (null: to nobody); so does the device going away,
    // once for each control.
    virtual MMRESULT Open(MixerHandle* mixer, unsigned deviceId, QObject* callbackWindow) = 0;

    virtual MMRESULT Close(MixerHandle mixer) = 0;

    virtual MMRESULT GetDevCaps(MixerHandle mixer, MixerCaps* caps) = 0;

    // MIXER_GETLINEINFOF_DESTINATION: the line `dwDestination`;
    // MIXER_GETLINEINFOF_SOURCE: source `dwSource` of destination
    // `dwDestination`. Fills in the rest; MIXERR_INVALLINE for no such line.
    virtual MMRESULT GetLineInfo(MixerHandle mixer, MixerLine* line, unsigned flags) = 0;

    // The first control of line `lineId` of type `controlType`;
    // MIXERR_INVALCONTROL when it has none.
    virtual MMRESULT GetLineControlByType(MixerHandle mixer, std::uint32_t lineId, std::uint32_t controlType,
                                          MixerControl* control) = 0;

    // Reads the control's current values into the details' buffer, or makes
    // the buffer's values the control's. A value outside the control's
    // bounds is taken as the nearest bound.
    virtual MMRESULT GetControlDetails(MixerHandle mixer, MixerControlDetails* details) = 0;
    virtual MMRESULT SetControlDetails(MixerHandle mixer, const MixerControlDetails* details) = 0;
};
