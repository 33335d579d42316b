#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mixer/mixer_port.h"

class QObject;

// The core of every mixer binding: opens mixer device 0 with its change
// notices going to the bound control, finds one line by component type (a
// destination, or a source feeding it) and one control of it by type, and
// keeps the buffer through which the binding reads and writes the control's
// values. Knows nothing of windows; the binding decides what a failure means
// for its control. Window thread only.
//
// States: closed (no handle, no buffer) and bound (handle open, control
// found, buffer allocated). Init moves closed to bound or leaves the object
// closed; a successful Init on a bound object rebinds it.
class CMixerBase {
public:
    // `port`: the mixer the next Init uses (null: there is none).
    explicit CMixerBase(MixerPort* port = nullptr);
    virtual ~CMixerBase();
    CMixerBase(const CMixerBase&) = delete;
    CMixerBase& operator=(const CMixerBase&) = delete;

    void SetMixerPort(MixerPort* port) { m_Port = port; }

    // Binds control type `controlType` of the line found by `destinationType`
    // and `sourceType` (NO_SOURCE_LINE: the destination itself); the change
    // notices go to `callbackWindow`. 1 when bound, 0 (traced) when not.
    int Init(std::uint32_t destinationType, std::uint32_t sourceType, std::uint32_t controlType,
             QObject* callbackWindow);
    // The value buffer for the found control; the last step of Init.
    int InitMXDetails();
    // Buffer ← control, and control ← buffer.
    bool ReadValues();
    bool WriteValues();

    // Back to closed: the handle closed, the buffer freed.
    void CloseMixer();
    // How many 32-bit entries the buffer holds (0 when none).
    std::size_t BufferEntries() const { return m_Buffer != nullptr ? m_BufferEntries : 0; }

    std::string m_LineName;      // the bound line: the source, or the destination itself
    std::string m_DestLineName;  // the destination line
    std::string m_ShortName;     // the bound line's short name
    MixerHandle m_Mixer = 0;
    MixerControl m_Control;
    std::int32_t m_Channels = 0;  // channels of the bound line
    MixerControlDetails m_Details;
    std::uint32_t* m_Buffer = nullptr;  // owned; entry 0 is the left channel, 1 the right

protected:
    // Line index, or -1; the record then describes the line found.
    int FindDestinationLine(MixerLine& line, std::uint32_t componentType);
    int FindSourceLine(MixerLine& line, std::uint32_t componentType);

private:
    void FreeBuffer();
    int Fail();

    MixerPort* m_Port;
    std::size_t m_BufferEntries = 0;
};
