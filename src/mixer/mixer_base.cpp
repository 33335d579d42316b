/*
 * Binds one mixer control. Init checks that a device exists and opens device 0, with notices going
 * to the given window. It then walks the destination lines, and when asked that destination's
 * sources, for the wanted component type, and asks the port for the control by type. InitMXDetails
 * then allocates the value buffer that m_Details points at. Every failure after the open goes
 * through Fail, so the object ends closed. ReadValues and WriteValues pass m_Details to the port
 * and need a completed Init.
 */
#include "mixer/mixer_base.h"

#include <limits>
#include <new>

#include "mixer/mixer_names.h"
#include "mixer/mixer_trace.h"

namespace {

constexpr char kInit[] = "CMixerBase::Init";
constexpr char kInitDetails[] = "CMixerBase::InitMXDetails";

// Only these five unit kinds are accepted for the 32-bit buffer entries; any other makes
// InitMXDetails fail.
bool KnownUnits(std::uint32_t controlType)
{
    switch (controlType & MIXERCONTROL_CT_UNITS_MASK) {
    case MIXERCONTROL_CT_UNITS_BOOLEAN:
    case MIXERCONTROL_CT_UNITS_SIGNED:
    case MIXERCONTROL_CT_UNITS_UNSIGNED:
    case MIXERCONTROL_CT_UNITS_DECIBELS:
    case MIXERCONTROL_CT_UNITS_PERCENT:
        return true;
    default:
        return false;
    }
}

}  // namespace

CMixerBase::CMixerBase(MixerPort* port) : m_Port(port) {}

CMixerBase::~CMixerBase()
{
    CloseMixer();
}

void CMixerBase::CloseMixer()
{
    if (m_Mixer != 0 && m_Port != nullptr)
        m_Port->Close(m_Mixer);
    m_Mixer = 0;
    FreeBuffer();
}

void CMixerBase::FreeBuffer()
{
    delete[] m_Buffer;
    m_Buffer = nullptr;
    m_BufferEntries = 0;
    // m_Details must not keep pointing at freed memory.
    m_Details.paDetails = nullptr;
}

int CMixerBase::Fail()
{
    CloseMixer();
    return 0;
}

int CMixerBase::Init(std::uint32_t destinationType, std::uint32_t sourceType, std::uint32_t controlType,
                     QObject* callbackWindow)
{
    // Returns before touching m_Mixer, so an existing binding is left as it was.
    if (m_Port == nullptr || m_Port->GetNumDevs() == 0) {
        MixerTrace(kInit, "No mixer device present");
        return 0;
    }
    // A rebind drops the old handle first; the old buffer stays until InitMXDetails or Fail frees
    // it.
    if (m_Mixer != 0) {
        m_Port->Close(m_Mixer);
        m_Mixer = 0;
    }
    MixerHandle mixer = 0;
    if (m_Port->Open(&mixer, 0, callbackWindow) != MMSYSERR_NOERROR || mixer == 0) {
        MixerTrace(kInit, "Could not open mixer device");
        return 0;
    }
    m_Mixer = mixer;

    MixerLine line;
    if (FindDestinationLine(line, destinationType) == -1) {
        MixerTrace(kInit, "Warning: the destination line \n%s\nwas not found.", LineTypeName(destinationType));
        return Fail();
    }
    m_DestLineName = line.szName;
    // `line` still describes the destination here, whose connection count and index FindSourceLine
    // reads before overwriting it with the source.
    if (sourceType != NO_SOURCE_LINE && FindSourceLine(line, sourceType) == -1) {
        MixerTrace(kInit, "Warning: the source line \n%s\n not found.\n\n(Associated to Destination line \n%s)",
                   LineTypeName(sourceType), m_DestLineName.c_str());
        return Fail();
    }
    m_Channels = static_cast<std::int32_t>(line.cChannels);
    m_LineName = line.szName;
    m_ShortName = line.szShortName;
    if (line.cControls == 0) {
        MixerTrace(kInit, "No controls available for this audio line: %s", line.szName.c_str());
        return Fail();
    }
    if (m_Port->GetLineControlByType(m_Mixer, line.dwLineID, controlType, &m_Control) != MMSYSERR_NOERROR) {
        MixerTrace(kInit,
                   "Could not find specified mixer control. Associated Windows control will be disabled.\n"
                   "Control type: %s,\n\nDest line type: %s,\nSrc  line type: %s\n",
                   ControlTypeName(controlType), LineTypeName(destinationType), LineTypeName(sourceType));
        return Fail();
    }
    return InitMXDetails();
}

int CMixerBase::InitMXDetails()
{
    m_Details.dwControlID = m_Control.dwControlID;
    m_Details.cMultipleItems = m_Control.cMultipleItems;
    // A uniform control carries one value for all channels; otherwise there is one entry per
    // channel of the line.
    m_Details.cChannels = (m_Control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) != 0
                              ? 1u
                              : static_cast<std::uint32_t>(m_Channels);
    if (!KnownUnits(m_Control.dwControlType)) {
        MixerTrace(kInitDetails, "Control uses unknown units.");
        return Fail();
    }
    m_Details.cbDetails = sizeof(std::uint32_t);

    FreeBuffer();
    // A multiple-item control needs items × channels entries, e.g. 4 items on a non-uniform stereo
    // line give 8.
    const std::uint64_t items =
        (m_Control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) != 0 ? m_Control.cMultipleItems : 1u;
    const std::uint64_t entries = items * m_Details.cChannels;  // both below 2^32: no overflow
    std::uint32_t* buffer = nullptr;
    // Zero entries, or a byte size beyond size_t, leave buffer null and fail as an allocation
    // error; the () zero-fills the entries.
    if (entries != 0 && entries <= std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t))
        buffer = new (std::nothrow) std::uint32_t[static_cast<std::size_t>(entries)]();
    if (buffer == nullptr) {
        MixerTrace(kInitDetails, "Memory allocation error.");
        return Fail();
    }
    m_Buffer = buffer;
    m_BufferEntries = static_cast<std::size_t>(entries);
    m_Details.paDetails = m_Buffer;
    return 1;
}

bool CMixerBase::ReadValues()
{
    return m_Port != nullptr && m_Port->GetControlDetails(m_Mixer, &m_Details) == MMSYSERR_NOERROR;
}

bool CMixerBase::WriteValues()
{
    return m_Port != nullptr && m_Port->SetControlDetails(m_Mixer, &m_Details) == MMSYSERR_NOERROR;
}

int CMixerBase::FindDestinationLine(MixerLine& line, std::uint32_t componentType)
{
    MixerCaps caps;
    if (m_Port->GetDevCaps(m_Mixer, &caps) != MMSYSERR_NOERROR)
        return -1;
    // Destinations are tried in index order and the first match wins.
    for (std::uint32_t i = 0; i < caps.cDestinations; ++i) {
        line = MixerLine{};
        line.dwDestination = i;
        line.dwSource = 0;
        // A refused description ends the search, even if a later line would match.
        if (m_Port->GetLineInfo(m_Mixer, &line, MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR)
            return -1;
        if (line.dwComponentType == componentType)
            return static_cast<int>(i);
    }
    // No match: `line` then describes the last line queried, not a match.
    return -1;
}

int CMixerBase::FindSourceLine(MixerLine& line, std::uint32_t componentType)
{
    // Copied because the loop overwrites `line`, which on entry describes the destination.
    const std::uint32_t connections = line.cConnections;
    const std::uint32_t destination = line.dwDestination;
    for (std::uint32_t j = 0; j < connections; ++j) {
        line = MixerLine{};
        line.dwDestination = destination;
        line.dwSource = j;
        if (m_Port->GetLineInfo(m_Mixer, &line, MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR)
            return -1;
        if (line.dwComponentType == componentType)
            return static_cast<int>(j);
    }
    return -1;
}
