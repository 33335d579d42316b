/*
 * Presents the ALSA simple mixer of one control device through a handle-based mixer interface of
 * destinations, source lines and volume and mute controls. Open reads the elements, lays them out
 * with BuildMixerLayout and builds each line with MakeLine, numbering controls across the device.
 * It then registers OnElementEvent on every element and a QSocketNotifier on each readable poll
 * descriptor. A readable descriptor leads through OnReadable and snd_mixer_handle_events to
 * OnElementEvent, which posts a MixerControlChangeEvent for each control whose values changed.
 * Get/SetControlDetails find the control through Resolve. Once a device is lost, every call on it
 * answers MMSYSERR_NODRIVER.
 */
#include "mixer/backends/alsa_mixer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "mixer/backends/alsa_layout.h"
#include "mixer/mixer_event.h"
#include "mixer/mixer_trace.h"

namespace {

// A line has at most one control of each kind: a volume if the element has one, and a mute if it
// has a switch.
enum class ControlKind { Volume, Mute };

struct AlsaControl {
    MixerControl info;
    ControlKind kind = ControlKind::Volume;
    long rawMin = 0;
    long rawMax = 0;
    long offset = 0;                  // added to raw volumes so that the bounds start at 0 or above
    std::vector<std::uint32_t> last;  // the values at the last notice, one per channel
};

struct AlsaLine {
    MixerLine info;
    snd_mixer_elem_t* elem = nullptr;  // null once the element is gone
    MixerSide side = MixerSide::Playback;
    // Index i of a details record's channel array maps to channels[i].
    std::vector<snd_mixer_selem_channel_id_t> channels;
    std::vector<AlsaControl> controls;
};

constexpr std::uint32_t kLongName = 63;  // the platform's name fields hold 64 and 16 bytes
constexpr std::uint32_t kShortName = 15;

// Negative values become 0.
std::uint32_t ToPortValue(long value)
{
    return static_cast<std::uint32_t>(std::clamp<long>(value, 0, 0xFFFFFFFFL));
}

// ALSA writes its errors to standard error by default; here they are traces
// like the library's own.
void QuietAlsaError(const char* file, int line, const char* function, int err, const char* format, ...)
{
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // ": " and the error text are appended only when err is nonzero.
    MixerTrace("ALSA", "%s:%d (%s) %s%s%s", file, line, function, text, err != 0 ? ": " : "",
               err != 0 ? snd_strerror(err) : "");
}

bool HasPlaybackSide(snd_mixer_elem_t* elem)
{
    // Common volumes and switches count as playback only. An element with nothing but common
    // controls therefore appears under speakers and never under wave-in.
    return snd_mixer_selem_has_playback_volume(elem) || snd_mixer_selem_has_playback_switch(elem) ||
           snd_mixer_selem_has_common_volume(elem) || snd_mixer_selem_has_common_switch(elem);
}

bool HasCaptureSide(snd_mixer_elem_t* elem)
{
    return snd_mixer_selem_has_capture_volume(elem) || snd_mixer_selem_has_capture_switch(elem);
}

bool HasVolume(snd_mixer_elem_t* elem, MixerSide side)
{
    // The same common-control rule as HasPlaybackSide, applied per control kind.
    return side == MixerSide::Playback
               ? snd_mixer_selem_has_playback_volume(elem) || snd_mixer_selem_has_common_volume(elem)
               : snd_mixer_selem_has_capture_volume(elem) != 0;
}

bool HasSwitch(snd_mixer_elem_t* elem, MixerSide side)
{
    return side == MixerSide::Playback
               ? snd_mixer_selem_has_playback_switch(elem) || snd_mixer_selem_has_common_switch(elem)
               : snd_mixer_selem_has_capture_switch(elem) != 0;
}

std::vector<snd_mixer_selem_channel_id_t> Channels(snd_mixer_elem_t* elem, MixerSide side)
{
    const bool playback = side == MixerSide::Playback;
    // A mono element has just the MONO channel, whatever else it reports.
    if (playback ? snd_mixer_selem_is_playback_mono(elem) : snd_mixer_selem_is_capture_mono(elem))
        return {SND_MIXER_SCHN_MONO};
    std::vector<snd_mixer_selem_channel_id_t> channels;
    for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
        const auto channel = static_cast<snd_mixer_selem_channel_id_t>(c);
        if (playback ? snd_mixer_selem_has_playback_channel(elem, channel)
                     : snd_mixer_selem_has_capture_channel(elem, channel))
            channels.push_back(channel);
    }
    // The fallback gives every line at least one channel, so cChannels is at least 1 and index 0
    // is always valid.
    if (channels.empty())
        channels.push_back(SND_MIXER_SCHN_MONO);
    return channels;
}

bool ReadChannel(const AlsaLine& line, const AlsaControl& control, std::size_t index, std::uint32_t& value)
{
    const snd_mixer_selem_channel_id_t channel = line.channels[index];
    const bool playback = line.side == MixerSide::Playback;
    if (control.kind == ControlKind::Volume) {
        long raw = 0;
        const int err = playback ? snd_mixer_selem_get_playback_volume(line.elem, channel, &raw)
                                 : snd_mixer_selem_get_capture_volume(line.elem, channel, &raw);
        // Example: with a raw range of -6000..0, offset is 6000, so a raw -1500 reads as 4500. The
        // value is set even when the read failed.
        value = ToPortValue(raw + control.offset);
        return err >= 0;
    }
    int on = 0;
    const int err = playback ? snd_mixer_selem_get_playback_switch(line.elem, channel, &on)
                             : snd_mixer_selem_get_capture_switch(line.elem, channel, &on);
    value = on != 0 ? 0 : 1;  // muted = switched off
    return err >= 0;
}

// Stops at the first failed channel and returns false. The channels after it stay 0.
bool ReadAll(const AlsaLine& line, const AlsaControl& control, std::vector<std::uint32_t>& values)
{
    values.assign(line.channels.size(), 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!ReadChannel(line, control, i, values[i]))
            return false;
    return true;
}

// Writes `value` to channel `index`, or to every channel when `index` is -1.
bool WriteChannel(const AlsaLine& line, const AlsaControl& control, long index, std::uint32_t value)
{
    const bool playback = line.side == MixerSide::Playback;
    snd_mixer_elem_t* elem = line.elem;
    int err = 0;
    if (control.kind == ControlKind::Volume) {
        // The port value is shifted back by the offset and clamped to the raw range. Example: with
        // offset 6000 and range -6000..0, a value of 7000 becomes 1000, clamped to 0.
        const long raw = std::clamp(static_cast<long>(value) - control.offset, control.rawMin, control.rawMax);
        if (index < 0) {
            err = playback ? snd_mixer_selem_set_playback_volume_all(elem, raw)
                           : snd_mixer_selem_set_capture_volume_all(elem, raw);
        } else {
            const auto channel = line.channels[static_cast<std::size_t>(index)];
            err = playback ? snd_mixer_selem_set_playback_volume(elem, channel, raw)
                           : snd_mixer_selem_set_capture_volume(elem, channel, raw);
        }
    } else {
        // Any nonzero value mutes, by switching the element off.
        const int on = value == 0 ? 1 : 0;
        if (index < 0) {
            err = playback ? snd_mixer_selem_set_playback_switch_all(elem, on)
                           : snd_mixer_selem_set_capture_switch_all(elem, on);
        } else {
            const auto channel = line.channels[static_cast<std::size_t>(index)];
            err = playback ? snd_mixer_selem_set_playback_switch(elem, channel, on)
                           : snd_mixer_selem_set_capture_switch(elem, channel, on);
        }
    }
    return err >= 0;
}

// Cuts by bytes.
std::string Clip(const std::string& text, std::size_t length)
{
    return text.substr(0, length);
}

}  // namespace

// One open mixer handle. Its address is the ALSA callback data for every element and is captured
// by the notifier lambdas, so it lives behind a unique_ptr in m_Open and never moves.
struct AlsaMixer::Device {
    MixerHandle handle = 0;
    snd_mixer_t* mixer = nullptr;
    QPointer<QObject> target;
    std::vector<AlsaLine> lines;
    std::vector<std::size_t> destinations;          // line index of each destination
    std::vector<std::vector<std::size_t>> sources;  // line indexes of each destination's sources
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    // Set by OnElementEvent while snd_mixer_handle_events runs, and acted on by OnReadable once
    // that call returns.
    bool elementRemoved = false;
    bool lost = false;

    ~Device() { Release(); }

    void Release()
    {
        // Notifiers are destroyed before the mixer closes the descriptors they watch.
        notifiers.clear();
        if (mixer != nullptr)
            snd_mixer_close(mixer);
        mixer = nullptr;
        // Closing the mixer frees its elements, so no line may keep pointing at one.
        for (AlsaLine& line : lines)
            line.elem = nullptr;
    }

    void Post(std::uint32_t controlId) const
    {
        // The QPointer is null once the target object is destroyed, and then nothing is posted. Qt
        // takes ownership of a posted event.
        if (target != nullptr)
            QCoreApplication::postEvent(target, new MixerControlChangeEvent(handle, controlId));
    }

    // One notice for each control of `elem` whose values differ from the last seen.
    void NoticeChanges(const snd_mixer_elem_t* elem)
    {
        // One buffer is reused for every control. A failed read posts nothing and leaves last
        // unchanged.
        std::vector<std::uint32_t> values;
        for (AlsaLine& line : lines) {
            if (line.elem != elem)
                continue;
            for (AlsaControl& control : line.controls) {
                if (ReadAll(line, control, values) && values != control.last) {
                    control.last = values;
                    Post(control.info.dwControlID);
                }
            }
        }
    }

    void OnReadable()
    {
        // After Lose the mixer pointer is null. This guard keeps handle_events from being called
        // on it.
        if (lost)
            return;
        // handle_events runs OnElementEvent for each pending element event. A removal is only
        // flagged there, and the device is closed here after the handling returns.
        if (snd_mixer_handle_events(mixer) < 0 || elementRemoved)
            Lose();
    }

    // The device failed (its server stopped, an element vanished): closed
    // now, so that a dead descriptor cannot keep waking the thread; the
    // bindings learn of it by the failed read after their notices.
    void Lose()
    {
        // Disabled rather than destroyed, because Lose runs inside a notifier's own activated
        // slot.
        for (auto& notifier : notifiers)
            notifier->setEnabled(false);
        lost = true;
        if (mixer != nullptr)
            snd_mixer_close(mixer);
        mixer = nullptr;
        // Each control gets a notice. A binding that reads after its notice gets MMSYSERR_NODRIVER
        // from Resolve, since lost is set.
        for (AlsaLine& line : lines) {
            line.elem = nullptr;
            for (const AlsaControl& control : line.controls)
                Post(control.info.dwControlID);
        }
    }
};

namespace {

int OnElementEvent(snd_mixer_elem_t* elem, unsigned int mask)
{
    // The private pointer is the Device set in Open. It is null for an element not set up there.
    auto* device = static_cast<AlsaMixer::Device*>(snd_mixer_elem_get_callback_private(elem));
    if (device == nullptr)
        return 0;
    // The removal mask is compared whole: it has every bit set, so a bit test would match it on
    // any event.
    if (mask == SND_CTL_EVENT_MASK_REMOVE) {
        // Lines on the removed element drop it, so Resolve answers MMSYSERR_NODRIVER for their
        // controls.
        for (AlsaLine& line : device->lines)
            if (line.elem == elem)
                line.elem = nullptr;
        device->elementRemoved = true;
        return 0;
    }
    // Elements that are in no line match no line in NoticeChanges, so their value changes post
    // nothing.
    if ((mask & SND_CTL_EVENT_MASK_VALUE) != 0)
        device->NoticeChanges(elem);
    return 0;
}

AlsaLine MakeLine(snd_mixer_elem_t* elem, MixerSide side, std::uint32_t componentType, std::uint32_t& nextId)
{
    // nextId is shared by every line of a device, so control ids are unique per device. A volume
    // takes its id before the mute of the same line.
    AlsaLine line;
    line.elem = elem;
    line.side = side;
    line.channels = Channels(elem, side);
    const std::string name = snd_mixer_selem_get_name(elem);
    line.info.dwComponentType = componentType;
    line.info.cChannels = static_cast<std::uint32_t>(line.channels.size());
    line.info.szName = Clip(name, kLongName);
    line.info.szShortName = Clip(name, kShortName);
    const bool playback = side == MixerSide::Playback;

    if (HasVolume(elem, side)) {
        AlsaControl volume;
        volume.kind = ControlKind::Volume;
        if (playback)
            snd_mixer_selem_get_playback_volume_range(elem, &volume.rawMin, &volume.rawMax);
        else
            snd_mixer_selem_get_capture_volume_range(elem, &volume.rawMin, &volume.rawMax);
        // Example: a raw range of -6000..0 gets offset 6000, bounds 0..6000 and 100 steps. A range
        // of 0..31 keeps offset 0 and gets 31 steps.
        volume.offset = volume.rawMin < 0 ? -volume.rawMin : 0;
        volume.info.dwControlID = nextId++;
        volume.info.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        const bool joined = playback ? snd_mixer_selem_has_playback_volume_joined(elem)
                                     : snd_mixer_selem_has_capture_volume_joined(elem);
        // A joined element moves all channels together, reported as a uniform control.
        volume.info.fdwControl = joined ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
        volume.info.szName = Clip(name + " Volume", kLongName);
        volume.info.szShortName = "Volume";
        volume.info.Bounds.dwMinimum = ToPortValue(volume.rawMin + volume.offset);
        volume.info.Bounds.dwMaximum = ToPortValue(volume.rawMax + volume.offset);
        volume.info.Metrics.cSteps =
            StepsForRange(volume.info.Bounds.dwMaximum - volume.info.Bounds.dwMinimum);
        line.controls.push_back(std::move(volume));
    }
    if (HasSwitch(elem, side)) {
        AlsaControl mute;
        mute.kind = ControlKind::Mute;
        mute.info.dwControlID = nextId++;
        mute.info.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
        const bool joined = playback ? snd_mixer_selem_has_playback_switch_joined(elem)
                                     : snd_mixer_selem_has_capture_switch_joined(elem);
        mute.info.fdwControl = joined ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
        mute.info.szName = Clip(name + " Mute", kLongName);
        mute.info.szShortName = "Mute";
        mute.info.Bounds.dwMinimum = 0;
        mute.info.Bounds.dwMaximum = 1;
        line.controls.push_back(std::move(mute));
    }
    line.info.cControls = static_cast<std::uint32_t>(line.controls.size());
    // Seeds last with the current values, so the first notice comes only on a real change.
    for (AlsaControl& control : line.controls)
        ReadAll(line, control, control.last);
    return line;
}

}  // namespace

AlsaMixer::AlsaMixer(std::string controlDevice) : m_ControlDevice(std::move(controlDevice))
{
    // The handler is process-wide, for every ALSA call from this process.
    snd_lib_error_set_handler(&QuietAlsaError);
}

AlsaMixer::~AlsaMixer() = default;

AlsaMixer::Device* AlsaMixer::Find(MixerHandle mixer) const
{
    const auto it = m_Open.find(mixer);
    return it != m_Open.end() ? it->second.get() : nullptr;
}

// Opens the control device only to check that it exists. At most one device is reported.
unsigned AlsaMixer::GetNumDevs()
{
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, m_ControlDevice.c_str(), SND_CTL_NONBLOCK) < 0)
        return 0;
    snd_ctl_close(ctl);
    return 1;
}

MMRESULT AlsaMixer::Open(MixerHandle* handle, unsigned deviceId, QObject* callbackWindow)
{
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;
    // Only device 0 exists, matching GetNumDevs.
    if (deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return MMSYSERR_NODRIVER;
    auto device = std::make_unique<Device>();
    device->mixer = mixer;
    // snd_mixer_selem_register with null options exposes the elements as simple-mixer elements for
    // the calls below.
    if (snd_mixer_attach(mixer, m_ControlDevice.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer) < 0)
        return MMSYSERR_NODRIVER;  // `device` closes the mixer
    // A handle number is taken only after loading succeeded.
    device->handle = m_NextHandle++;
    device->target = callbackWindow;

    // elems and sides are parallel: a LayoutLine's element index points into both.
    std::vector<snd_mixer_elem_t*> elems;
    std::vector<ElementSides> sides;
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(mixer); elem != nullptr; elem = snd_mixer_elem_next(elem)) {
        elems.push_back(elem);
        sides.push_back({snd_mixer_selem_get_name(elem), HasPlaybackSide(elem), HasCaptureSide(elem)});
    }
    // Control ids start at 1 and run across all lines of this device.
    std::uint32_t nextId = 1;
    const std::vector<LayoutDestination> layout = BuildMixerLayout(sides);
    for (std::uint32_t d = 0; d < layout.size(); ++d) {
        const LayoutDestination& destination = layout[d];
        AlsaLine line = MakeLine(elems[destination.line.element], destination.line.side,
                                 destination.line.componentType, nextId);
        line.info.dwDestination = d;
        line.info.dwSource = 0;
        // Destination d gets the id 0xFFFF0000 | d, and its source s gets (d << 16) | s. Example:
        // source 2 of destination 1 is 0x00010002. GetLineControlByType looks lines up by these
        // ids.
        line.info.dwLineID = 0xFFFF0000u | d;
        line.info.cConnections = static_cast<std::uint32_t>(destination.sources.size());
        // lines holds destinations and sources in one flat list. destinations and sources keep
        // their indexes into it.
        device->destinations.push_back(device->lines.size());
        device->lines.push_back(std::move(line));
        device->sources.emplace_back();
        for (std::uint32_t s = 0; s < destination.sources.size(); ++s) {
            const LayoutLine& source = destination.sources[s];
            AlsaLine sourceLine = MakeLine(elems[source.element], source.side, source.componentType, nextId);
            sourceLine.info.dwDestination = d;
            sourceLine.info.dwSource = s;
            sourceLine.info.dwLineID = (d << 16) | s;
            device->sources.back().push_back(device->lines.size());
            device->lines.push_back(std::move(sourceLine));
        }
    }
    // Every element gets the callback, including those in no line. A removal of any of them marks
    // the device lost.
    for (snd_mixer_elem_t* elem : elems) {
        snd_mixer_elem_set_callback(elem, &OnElementEvent);
        snd_mixer_elem_set_callback_private(elem, device.get());
    }

    const int count = snd_mixer_poll_descriptors_count(mixer);
    std::vector<pollfd> fds(count > 0 ? static_cast<std::size_t>(count) : 0);
    // If the descriptors cannot be read, no notifiers are made and no change notices arrive,
    // though reads and writes still work.
    if (count > 0 && snd_mixer_poll_descriptors(mixer, fds.data(), static_cast<unsigned>(count)) < 0)
        fds.clear();
    Device* raw = device.get();
    for (const pollfd& fd : fds) {
        if ((fd.events & POLLIN) == 0)
            continue;  // a mixer's events only ever arrive to be read
        // The notifier is the connection's context object, so the lambda's captured pointer is not
        // used after the notifier and its Device are destroyed.
        auto notifier = std::make_unique<QSocketNotifier>(fd.fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [raw] { raw->OnReadable(); });
        device->notifiers.push_back(std::move(notifier));
    }

    *handle = device->handle;
    // m_Open takes ownership here. The handle was written out above, before the move.
    m_Open.emplace(device->handle, std::move(device));
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaMixer::Close(MixerHandle mixer)
{
    const auto it = m_Open.find(mixer);
    if (it == m_Open.end())
        return MMSYSERR_INVALHANDLE;
    // Erasing destroys the Device, whose Release closes the ALSA mixer.
    m_Open.erase(it);
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaMixer::GetDevCaps(MixerHandle mixer, MixerCaps* caps)
{
    const Device* device = Find(mixer);
    if (device == nullptr || caps == nullptr)
        return device == nullptr ? MMSYSERR_INVALHANDLE : MMSYSERR_INVALPARAM;
    // Each call that takes a handle checks lost after the handle and its arguments.
    if (device->lost)
        return MMSYSERR_NODRIVER;
    // The name is cut to 31 bytes.
    caps->szPname = Clip(m_ControlDevice, 31);
    caps->cDestinations = static_cast<std::uint32_t>(device->destinations.size());
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaMixer::GetLineInfo(MixerHandle mixer, MixerLine* line, unsigned flags)
{
    const Device* device = Find(mixer);
    if (device == nullptr || line == nullptr)
        return device == nullptr ? MMSYSERR_INVALHANDLE : MMSYSERR_INVALPARAM;
    if (device->lost)
        return MMSYSERR_NODRIVER;
    const std::uint32_t d = line->dwDestination;
    // dwDestination is checked before flags, for both kinds of query.
    if (d >= device->destinations.size())
        return MIXERR_INVALLINE;
    // flags is compared whole, so combined flag bits give MMSYSERR_INVALFLAG.
    if (flags == MIXER_GETLINEINFOF_DESTINATION) {
        *line = device->lines[device->destinations[d]].info;
        return MMSYSERR_NOERROR;
    }
    if (flags == MIXER_GETLINEINFOF_SOURCE) {
        const std::uint32_t s = line->dwSource;
        if (s >= device->sources[d].size())
            return MIXERR_INVALLINE;
        *line = device->lines[device->sources[d][s]].info;
        return MMSYSERR_NOERROR;
    }
    return MMSYSERR_INVALFLAG;
}

MMRESULT AlsaMixer::GetLineControlByType(MixerHandle mixer, std::uint32_t lineId, std::uint32_t controlType,
                                         MixerControl* control)
{
    const Device* device = Find(mixer);
    if (device == nullptr || control == nullptr)
        return device == nullptr ? MMSYSERR_INVALHANDLE : MMSYSERR_INVALPARAM;
    if (device->lost)
        return MMSYSERR_NODRIVER;
    // The first line with the id decides. A line found without a control of that type gives
    // MIXERR_INVALCONTROL, not MIXERR_INVALLINE.
    for (const AlsaLine& line : device->lines) {
        if (line.info.dwLineID != lineId)
            continue;
        for (const AlsaControl& candidate : line.controls) {
            if (candidate.info.dwControlType == controlType) {
                *control = candidate.info;
                return MMSYSERR_NOERROR;
            }
        }
        return MIXERR_INVALCONTROL;
    }
    return MIXERR_INVALLINE;
}

namespace {

// The line and control a details record names, checked against its shape.
template <class DeviceT>
MMRESULT Resolve(DeviceT* device, const MixerControlDetails* details, const AlsaLine*& line,
                 const AlsaControl*& control)
{
    if (device == nullptr)
        return MMSYSERR_INVALHANDLE;
    // Each value is one std::uint32_t, and multiple-item controls are not supported.
    if (details == nullptr || details->paDetails == nullptr || details->cbDetails != sizeof(std::uint32_t) ||
        details->cMultipleItems != 0)
        return MMSYSERR_INVALPARAM;
    if (device->lost)
        return MMSYSERR_NODRIVER;
    for (const AlsaLine& candidate : device->lines) {
        for (const AlsaControl& c : candidate.controls) {
            if (c.info.dwControlID != details->dwControlID)
                continue;
            // The control is still listed, but its element was removed.
            if (candidate.elem == nullptr)
                return MMSYSERR_NODRIVER;
            // A count of 1 means one value for the whole line. Otherwise the count must equal the
            // line's channel count.
            if (details->cChannels != 1 && details->cChannels != candidate.channels.size())
                return MMSYSERR_INVALPARAM;
            line = &candidate;
            control = &c;
            return MMSYSERR_NOERROR;
        }
    }
    return MIXERR_INVALCONTROL;
}

}  // namespace

MMRESULT AlsaMixer::GetControlDetails(MixerHandle mixer, MixerControlDetails* details)
{
    const AlsaLine* line = nullptr;
    const AlsaControl* control = nullptr;
    const MMRESULT result = Resolve(Find(mixer), details, line, control);
    if (result != MMSYSERR_NOERROR)
        return result;
    // With a count of 1, only channel 0 is read.
    for (std::uint32_t i = 0; i < details->cChannels; ++i)
        if (!ReadChannel(*line, *control, i, details->paDetails[i]))
            return MMSYSERR_ERROR;
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaMixer::SetControlDetails(MixerHandle mixer, const MixerControlDetails* details)
{
    const AlsaLine* line = nullptr;
    const AlsaControl* control = nullptr;
    const MMRESULT result = Resolve(Find(mixer), details, line, control);
    if (result != MMSYSERR_NOERROR)
        return result;
    bool written = true;
    // A single value is written to every channel at once through the _all calls.
    if (details->cChannels == 1) {
        written = WriteChannel(*line, *control, -1, details->paDetails[0]);
    } else {
        // The loop stops at the first failed channel. Channels written before it keep their new
        // values.
        for (std::uint32_t i = 0; i < details->cChannels && written; ++i)
            written = WriteChannel(*line, *control, i, details->paDetails[i]);
    }
    // Notices compare with what the control holds now: a change made
    // elsewhere back to the value before this write is a change too.
    auto& remembered = const_cast<AlsaControl&>(*control).last;
    // Resolve hands back const pointers, but the control lives in the Device's own non-const line
    // list. If the read fails, last keeps its old values.
    std::vector<std::uint32_t> now;
    if (ReadAll(*line, *control, now))
        remembered = std::move(now);
    return written ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

std::string MixerDeviceFromEnvironment()
{
    const char* named = std::getenv("PARLANDO_MIXER_DEVICE");
    // An unset or empty variable selects "default".
    return named != nullptr && *named != '\0' ? named : "default";
}
