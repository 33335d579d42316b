#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "mixer/mixer_port.h"

class QObject;

// A scripted mixer device: destinations with their sources, each line with
// its controls and their values. Lines get the IDs 0xFFFF0000 | d
// (destinations) and d << 16 | s (sources); controls are numbered from 1.
// A control keeps (1 if uniform, else the line's channels) × (its items if
// MULTIPLE, else 1) values, stored as given (no clamping to the bounds).
// Every successful write, Change() and Disappear() post a
// MixerControlChangeEvent to the window of every open handle, as the
// platform does.
//
// Knobs to misbehave: no device, a refused open or capabilities query, a
// line whose description is refused, a line without controls, a control
// with no range, custom units, a uniform control, a list control (any item
// count), refused reads and writes, and the device going away.
class ScriptedMixer final : public MixerPort {
public:
    struct Control {
        MixerControl info;
        std::vector<std::uint32_t> values;
    };
    struct Line {
        MixerLine info;
        bool refuseQuery = false;
        std::deque<Control> controls;
    };
    struct Destination {
        Line line;
        std::deque<Line> sources;
    };
    struct Write {
        std::uint32_t controlId;
        std::vector<std::uint32_t> values;
    };

    // Building the device. References stay valid while more is added.
    Line& AddDestination(std::uint32_t componentType, const std::string& name, std::uint32_t channels);
    Line& AddSource(std::size_t destination, std::uint32_t componentType, const std::string& name,
                    std::uint32_t channels);
    // Values start at `initial` for every entry.
    Control& AddControl(Line& line, std::uint32_t controlType, std::uint32_t minimum, std::uint32_t maximum,
                        std::uint32_t steps, std::uint32_t flags = 0, std::uint32_t items = 0,
                        std::uint32_t initial = 0);

    Control* FindControl(std::uint32_t controlId);
    // Another program sets the control's values.
    void Change(std::uint32_t controlId, std::vector<std::uint32_t> values);
    // Posts a notice for `controlId` to `window` as if from `mixer`.
    static void Notify(QObject* window, MixerHandle mixer, std::uint32_t controlId);
    // The device goes away: every later call but Close fails with
    // MMSYSERR_NODRIVER; each open handle gets a notice for each control.
    void Disappear();

    unsigned GetNumDevs() override { return deviceCount; }
    MMRESULT Open(MixerHandle* mixer, unsigned deviceId, QObject* callbackWindow) override;
    MMRESULT Close(MixerHandle mixer) override;
    MMRESULT GetDevCaps(MixerHandle mixer, MixerCaps* caps) override;
    MMRESULT GetLineInfo(MixerHandle mixer, MixerLine* line, unsigned flags) override;
    MMRESULT GetLineControlByType(MixerHandle mixer, std::uint32_t lineId, std::uint32_t controlType,
                                  MixerControl* control) override;
    MMRESULT GetControlDetails(MixerHandle mixer, MixerControlDetails* details) override;
    MMRESULT SetControlDetails(MixerHandle mixer, const MixerControlDetails* details) override;

    // Knobs.
    unsigned deviceCount = 1;
    MMRESULT openResult = MMSYSERR_NOERROR;
    MMRESULT capsResult = MMSYSERR_NOERROR;
    MMRESULT readResult = MMSYSERR_NOERROR;
    MMRESULT writeResult = MMSYSERR_NOERROR;
    bool gone = false;

    // What happened.
    int opens = 0;
    int closes = 0;
    int lineQueries = 0;
    std::vector<Write> writes;
    std::set<MixerHandle> open;  // handles open now

private:
    struct Found {
        Line* line = nullptr;
        Control* control = nullptr;
    };
    Found Find(std::uint32_t controlId);
    Line* FindLine(std::uint32_t lineId);
    MMRESULT Check(MixerHandle mixer) const;
    void NotifyAll(std::uint32_t controlId) const;

    std::deque<Destination> m_Destinations;
    std::vector<std::pair<MixerHandle, QObject*>> m_Windows;
    MixerHandle m_NextHandle = 1;
    std::uint32_t m_NextControlId = 1;
};
