#pragma once

#include <QEvent>

#include <cstdint>

#include "mixer/mixer_port.h"

// The mixer's change notice to a bound control: control `controlId` of the
// device open as `mixer` has changed (or the device has gone away). Posted by
// the mixer port to the window given to Open.
class MixerControlChangeEvent : public QEvent {
public:
    MixerControlChangeEvent(MixerHandle mixer, std::uint32_t controlId);

    // The event type, registered once per process.
    static QEvent::Type Type();

    const MixerHandle mixer;
    const std::uint32_t controlId;
};
