/*
 * Implements a scripted audio mixer as destinations, each with its own line and source lines. Each
 * control stores one value per channel and item. Open hands out handles and records each handle's
 * callback window. Change, SetControlDetails and Disappear post a control-change event to every
 * recorded window through Qt's event queue. Every query first checks that the handle is open and
 * the mixer not gone, then applies its knob, then answers from the script.
 */
#include "fakes/scripted_mixer.h"

#include <QCoreApplication>

#include <algorithm>

#include "mixer/mixer_event.h"

namespace {

// A uniform control stores one channel's values, whatever the line's channel count.
std::uint32_t StoredChannels(const ScriptedMixer::Line& line, const MixerControl& control)
{
    return (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) != 0 ? 1u : line.info.cChannels;
}

// A stereo line with a non-uniform control of 3 items stores 2 × 3 = 6 values.
std::uint32_t StoredItems(const MixerControl& control)
{
    return (control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) != 0 ? control.cMultipleItems : 1u;
}

}  // namespace

ScriptedMixer::Line& ScriptedMixer::AddDestination(std::uint32_t componentType, const std::string& name,
                                                   std::uint32_t channels)
{
    const auto d = static_cast<std::uint32_t>(m_Destinations.size());
    Destination& destination = m_Destinations.emplace_back();
    MixerLine& info = destination.line.info;
    info.dwDestination = d;
    // Destination 1 gets 0xFFFF0001. Sources take (destination << 16) | index, so source 2 of
    // destination 1 is 0x00010002.
    info.dwLineID = 0xFFFF0000u | d;
    info.dwComponentType = componentType;
    info.cChannels = channels;
    info.szName = name;
    info.szShortName = name.substr(0, 15);
    return destination.line;
}

ScriptedMixer::Line& ScriptedMixer::AddSource(std::size_t destination, std::uint32_t componentType,
                                              const std::string& name, std::uint32_t channels)
{
    Destination& owner = m_Destinations.at(destination);
    const auto s = static_cast<std::uint32_t>(owner.sources.size());
    Line& line = owner.sources.emplace_back();
    line.info.dwDestination = static_cast<std::uint32_t>(destination);
    line.info.dwSource = s;
    line.info.dwLineID = (static_cast<std::uint32_t>(destination) << 16) | s;
    line.info.dwComponentType = componentType;
    line.info.cChannels = channels;
    line.info.szName = name;
    line.info.szShortName = name.substr(0, 15);
    // The destination's connection count follows each added source.
    owner.line.info.cConnections = static_cast<std::uint32_t>(owner.sources.size());
    return line;
}

ScriptedMixer::Control& ScriptedMixer::AddControl(Line& line, std::uint32_t controlType, std::uint32_t minimum,
                                                  std::uint32_t maximum, std::uint32_t steps, std::uint32_t flags,
                                                  std::uint32_t items, std::uint32_t initial)
{
    Control& control = line.controls.emplace_back();
    // Control IDs come from one counter for the whole mixer, so each control's ID is unique across
    // all lines.
    control.info.dwControlID = m_NextControlId++;
    control.info.dwControlType = controlType;
    control.info.fdwControl = flags;
    control.info.cMultipleItems = items;
    control.info.szName = line.info.szName + " control " + std::to_string(control.info.dwControlID);
    control.info.szShortName = "control";
    control.info.Bounds.dwMinimum = minimum;
    control.info.Bounds.dwMaximum = maximum;
    control.info.Metrics.cSteps = steps;
    // Storage is sized from the line's channel count at the time the control is added.
    control.values.assign(static_cast<std::size_t>(StoredChannels(line, control.info)) * StoredItems(control.info),
                          initial);
    line.info.cControls = static_cast<std::uint32_t>(line.controls.size());
    return control;
}

ScriptedMixer::Found ScriptedMixer::Find(std::uint32_t controlId)
{
    // The search looks at a destination's own line before its sources, in insertion order, and the
    // first match wins. It returns an empty Found when no control matches.
    auto search = [controlId](Line& line) -> Found {
        for (Control& control : line.controls)
            if (control.info.dwControlID == controlId)
                return {&line, &control};
        return {};
    };
    for (Destination& destination : m_Destinations) {
        if (Found found = search(destination.line); found.control != nullptr)
            return found;
        for (Line& source : destination.sources)
            if (Found found = search(source); found.control != nullptr)
                return found;
    }
    return {};
}

ScriptedMixer::Line* ScriptedMixer::FindLine(std::uint32_t lineId)
{
    for (Destination& destination : m_Destinations) {
        if (destination.line.info.dwLineID == lineId)
            return &destination.line;
        for (Line& source : destination.sources)
            if (source.info.dwLineID == lineId)
                return &source;
    }
    return nullptr;
}

ScriptedMixer::Control* ScriptedMixer::FindControl(std::uint32_t controlId)
{
    return Find(controlId).control;
}

void ScriptedMixer::Change(std::uint32_t controlId, std::vector<std::uint32_t> values)
{
    Control* control = FindControl(controlId);
    // An unknown ID is ignored, and no notification is sent for it.
    if (control == nullptr)
        return;
    // The values are replaced as given, without checking their count against the control's
    // storage.
    control->values = std::move(values);
    NotifyAll(controlId);
}

void ScriptedMixer::Notify(QObject* window, MixerHandle mixer, std::uint32_t controlId)
{
    // The event is queued, not sent, so windows see it only once the event loop runs. Qt takes
    // ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(window, new MixerControlChangeEvent(mixer, controlId));
}

void ScriptedMixer::NotifyAll(std::uint32_t controlId) const
{
    // Every open handle's window is told, so one change reaches each handle that has the mixer
    // open.
    for (const auto& [handle, window] : m_Windows)
        if (window != nullptr)
            Notify(window, handle, controlId);
}

void ScriptedMixer::Disappear()
{
    // gone is set before any notification, so a window that queries while handling one gets
    // MMSYSERR_NODRIVER.
    gone = true;
    for (const Destination& destination : m_Destinations) {
        for (const Control& control : destination.line.controls)
            NotifyAll(control.info.dwControlID);
        for (const Line& source : destination.sources)
            for (const Control& control : source.controls)
                NotifyAll(control.info.dwControlID);
    }
}

MMRESULT ScriptedMixer::Check(MixerHandle mixer) const
{
    // An unknown handle is reported before the mixer's absence is.
    if (open.count(mixer) == 0)
        return MMSYSERR_INVALHANDLE;
    return gone ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::Open(MixerHandle* mixer, unsigned deviceId, QObject* callbackWindow)
{
    // Checks run in order: device ID, then absence, then the knob. opens counts only successful
    // opens.
    if (deviceId >= deviceCount)
        return MMSYSERR_BADDEVICEID;
    if (gone)
        return MMSYSERR_NODRIVER;
    if (openResult != MMSYSERR_NOERROR)
        return openResult;
    ++opens;
    *mixer = m_NextHandle++;
    open.insert(*mixer);
    m_Windows.emplace_back(*mixer, callbackWindow);
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::Close(MixerHandle mixer)
{
    // Closing still works after Disappear; only handles that were never opened, or are already
    // closed, are refused.
    if (open.erase(mixer) == 0)
        return MMSYSERR_INVALHANDLE;
    ++closes;
    std::erase_if(m_Windows, [mixer](const auto& entry) { return entry.first == mixer; });
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::GetDevCaps(MixerHandle mixer, MixerCaps* caps)
{
    if (const MMRESULT result = Check(mixer); result != MMSYSERR_NOERROR)
        return result;
    if (capsResult != MMSYSERR_NOERROR)
        return capsResult;
    caps->szPname = "Scripted mixer";
    caps->cDestinations = static_cast<std::uint32_t>(m_Destinations.size());
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::GetLineInfo(MixerHandle mixer, MixerLine* line, unsigned flags)
{
    if (const MMRESULT result = Check(mixer); result != MMSYSERR_NOERROR)
        return result;
    // Queries are counted once the handle passes, including the ones that fail below.
    ++lineQueries;
    if (line->dwDestination >= m_Destinations.size())
        return MIXERR_INVALLINE;
    Destination& destination = m_Destinations[line->dwDestination];
    const Line* found = nullptr;
    // The flags must equal one of the two query kinds exactly. Unknown flags above the source kind
    // give MMSYSERR_INVALFLAG, and a source index past the end gives MIXERR_INVALLINE.
    if (flags == MIXER_GETLINEINFOF_DESTINATION)
        found = &destination.line;
    else if (flags == MIXER_GETLINEINFOF_SOURCE && line->dwSource < destination.sources.size())
        found = &destination.sources[line->dwSource];
    if (found == nullptr)
        return flags > MIXER_GETLINEINFOF_SOURCE ? MMSYSERR_INVALFLAG : MIXERR_INVALLINE;
    // A line marked refuseQuery fails with MMSYSERR_ERROR even though it exists.
    if (found->refuseQuery)
        return MMSYSERR_ERROR;
    *line = found->info;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::GetLineControlByType(MixerHandle mixer, std::uint32_t lineId, std::uint32_t controlType,
                                             MixerControl* control)
{
    if (const MMRESULT result = Check(mixer); result != MMSYSERR_NOERROR)
        return result;
    const Line* line = FindLine(lineId);
    if (line == nullptr)
        return MIXERR_INVALLINE;
    // If a line has several controls of the type, the first one added is returned.
    for (const Control& candidate : line->controls) {
        if (candidate.info.dwControlType == controlType) {
            *control = candidate.info;
            return MMSYSERR_NOERROR;
        }
    }
    return MIXERR_INVALCONTROL;
}

MMRESULT ScriptedMixer::GetControlDetails(MixerHandle mixer, MixerControlDetails* details)
{
    if (const MMRESULT result = Check(mixer); result != MMSYSERR_NOERROR)
        return result;
    if (readResult != MMSYSERR_NOERROR)
        return readResult;
    const Found found = Find(details->dwControlID);
    if (found.control == nullptr)
        return MIXERR_INVALCONTROL;
    const std::uint32_t stored = StoredChannels(*found.line, found.control->info);
    const std::uint32_t items = StoredItems(found.control->info);
    // Values must be 32-bit, and the channel count must be 1 or the stored count. A uniform
    // control therefore accepts only 1.
    if (details->cbDetails != sizeof(std::uint32_t) || details->paDetails == nullptr ||
        (details->cChannels != 1 && details->cChannels != stored))
        return MMSYSERR_INVALPARAM;
    // One channel asked of several: the first channel's items.
    const std::size_t count = static_cast<std::size_t>(details->cChannels) * items;
    // For a stereo control with 1 item read as one channel, count is 1 and the left channel's
    // value is returned.
    std::copy_n(found.control->values.begin(), count, details->paDetails);
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedMixer::SetControlDetails(MixerHandle mixer, const MixerControlDetails* details)
{
    if (const MMRESULT result = Check(mixer); result != MMSYSERR_NOERROR)
        return result;
    if (writeResult != MMSYSERR_NOERROR)
        return writeResult;
    const Found found = Find(details->dwControlID);
    if (found.control == nullptr)
        return MIXERR_INVALCONTROL;
    const std::uint32_t stored = StoredChannels(*found.line, found.control->info);
    const std::uint32_t items = StoredItems(found.control->info);
    if (details->cbDetails != sizeof(std::uint32_t) || details->paDetails == nullptr ||
        (details->cChannels != 1 && details->cChannels != stored))
        return MMSYSERR_INVALPARAM;
    const std::size_t count = static_cast<std::size_t>(details->cChannels) * items;
    // Only the channels given are read, so count values come from the caller.
    std::vector<std::uint32_t> values(details->paDetails, details->paDetails + count);
    // One channel written to several: every channel takes it.
    std::vector<std::uint32_t>& target = found.control->values;
    // Written as one channel to a stereo control with 3 items, count is 3 over 6 stored values,
    // and both channels take the same three items.
    for (std::size_t i = 0; i < target.size(); ++i)
        target[i] = values[i % count];
    // The log keeps the values as the caller gave them, not as they were spread over the channels.
    writes.push_back({details->dwControlID, values});
    NotifyAll(details->dwControlID);
    return MMSYSERR_NOERROR;
}
