#pragma once

#include <map>
#include <memory>
#include <string>

#include "mixer/mixer_port.h"

// The mixer port over the ALSA simple mixer of one control device ("default"
// reaches PulseAudio or PipeWire through their ALSA plugins). There is one
// device, 0, when the control device opens. Its lines are laid out as
// alsa_layout.h says; each line has a volume (a fader with the element's raw
// range, stepped as StepsForRange says) and a mute (a switch: 1 = muted =
// the ALSA switch off) where the element has them, uniform where ALSA joins
// the channels. Change notices: the mixer's poll descriptors are watched by
// socket notifiers on the thread that opens it; each changed control gets one
// MixerControlChangeEvent. No timer. A device that fails (the sound server
// stops) is closed at once: each of its controls gets a notice, and every
// later call on its handle fails with MMSYSERR_NODRIVER.
//
// Every call must come from the thread that created the adapter, which runs
// a Qt event loop.
class AlsaMixer final : public MixerPort {
public:
    explicit AlsaMixer(std::string controlDevice);
    ~AlsaMixer() override;
    AlsaMixer(const AlsaMixer&) = delete;
    AlsaMixer& operator=(const AlsaMixer&) = delete;

    unsigned GetNumDevs() override;
    MMRESULT Open(MixerHandle* mixer, unsigned deviceId, QObject* callbackWindow) override;
    MMRESULT Close(MixerHandle mixer) override;
    MMRESULT GetDevCaps(MixerHandle mixer, MixerCaps* caps) override;
    MMRESULT GetLineInfo(MixerHandle mixer, MixerLine* line, unsigned flags) override;
    MMRESULT GetLineControlByType(MixerHandle mixer, std::uint32_t lineId, std::uint32_t controlType,
                                  MixerControl* control) override;
    MMRESULT GetControlDetails(MixerHandle mixer, MixerControlDetails* details) override;
    MMRESULT SetControlDetails(MixerHandle mixer, const MixerControlDetails* details) override;

    struct Device;

private:
    Device* Find(MixerHandle mixer) const;

    std::string m_ControlDevice;
    std::map<MixerHandle, std::unique_ptr<Device>> m_Open;
    MixerHandle m_NextHandle = 1;
};

// The control device the user named in PARLANDO_MIXER_DEVICE, else "default".
std::string MixerDeviceFromEnvironment();
