/*
 * Builds the change notices and supplies their shared, lazily registered Qt event type.
 */
#include "mixer/mixer_event.h"

MixerControlChangeEvent::MixerControlChangeEvent(MixerHandle mixer_, std::uint32_t controlId_)
    : QEvent(Type()), mixer(mixer_), controlId(controlId_)
{
}

QEvent::Type MixerControlChangeEvent::Type()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
