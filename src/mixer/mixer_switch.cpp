/*
 * Binds a check box to one entry of a switch or list control. Init checks the control's class and
 * lets CMixerBase find the line and control and fill its buffer. It then checks the entry index
 * against the items and the buffer before pointing m_Value at the buffer. After that, a click
 * flips the buffered entry and writes it, and each MixerControlChangeEvent rereads the buffer and
 * refreshes the box. m_Value is null before Init binds the box and again after Unbind or
 * destruction, and the handlers check it before touching the buffer.
 */
#include "mixer/mixer_switch.h"

#include "mixer/mixer_event.h"
#include "mixer/mixer_names.h"
#include "mixer/mixer_trace.h"

namespace {

constexpr char kInit[] = "CMixerSwitch::Init";

}  // namespace

CMixerSwitch::CMixerSwitch(const QString& text, QWidget* parent, MixerPort* port)
    : QCheckBox(text, parent), CMixerBase(port)
{
    setEnabled(false);  // until a binding succeeds
}

CMixerSwitch::~CMixerSwitch()
{
    CloseMixer();
    m_Value = nullptr;
}

int CMixerSwitch::Init(std::uint32_t destinationType, std::uint32_t sourceType, std::uint32_t controlType,
                       int itemIndex)
{
    // A Qt check box is its own window, so there is always one to bind.
    setEnabled(false);
    // Whatever Init frees below must not stay reachable through m_Value.
    m_Value = nullptr;
    // Only the switch and list classes are accepted. For example, MUX (0x70010001) masks to the
    // list class and takes itemIndex, while FADER (0x50030000) falls to default and is traced. A
    // switch keeps whatever m_Index already holds.
    switch (controlType & MIXERCONTROL_CT_CLASS_MASK) {
    case MIXERCONTROL_CT_CLASS_SWITCH:
        break;
    case MIXERCONTROL_CT_CLASS_LIST:
        m_Index = itemIndex;
        break;
    default:
        MixerTrace(kInit, "Wrong control type: %s", ControlTypeName(controlType));
        return 0;
    }
    if (CMixerBase::Init(destinationType, sourceType, controlType, this) == 0)
        return 0;
    const bool multiple = (m_Control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) != 0;
    // For a MULTIPLE control, itemIndex must name one of its cMultipleItems, so 4 items accept
    // 0..3. The sign test runs before the cast, so −1 is not turned into a huge unsigned value.
    const bool outOfItems =
        multiple && (itemIndex < 0 || static_cast<std::uint32_t>(itemIndex) >= m_Control.cMultipleItems);
    // The entry must also lie within the buffer, whatever the control's flags.
    const bool outOfBuffer = m_Index < 0 || static_cast<std::size_t>(m_Index) >= BufferEntries();
    // Either failure closes the mixer that the base binding opened, so a rejected box keeps no
    // device open.
    if (outOfItems || outOfBuffer) {
        MixerTrace(kInit, "Invalid control index passed: %d", outOfItems ? itemIndex : m_Index);
        CloseMixer();
        return 0;
    }
    m_Value = m_Buffer;
    // If this first read fails, the box stays disabled and unchecked, but Init still returns 1
    // with m_Value set.
    if (ReadValues()) {
        setEnabled(true);
        ShowEntry();
    }
    return 1;
}

void CMixerSwitch::OnClicked()
{
    if (m_Mixer == 0 || m_Value == nullptr) {
        MixerTrace("CMixerSwitch::OnClicked", "Error: Did you call Init() first?");
        return;
    }
    std::uint32_t& entry = m_Value[m_Index];
    // The new state comes from the buffer, not from the box. Any nonzero value, 2 included,
    // becomes 0, and 0 becomes 1.
    entry = entry == 0 ? 1 : 0;
    // The box shows the new state before the write. The mixer's own notice, which also comes for
    // this process's changes, then rereads the value.
    ShowEntry();
    WriteValues();
}

int CMixerSwitch::OnMixerControlChange(MixerHandle /*mixer: not compared*/, std::uint32_t controlId)
{
    // This ignores notices about other controls, and any notice once the box is unbound.
    if (controlId != m_Control.dwControlID || m_Value == nullptr)
        return 0;
    if (ReadValues())
        ShowEntry();
    else
        Unbind();  // the device has gone away
    return 0;
}

void CMixerSwitch::ShowEntry()
{
    setChecked(m_Value[m_Index] != 0);
}

void CMixerSwitch::Unbind()
{
    setEnabled(false);
    CloseMixer();
    m_Value = nullptr;
}

// Qt does not toggle the box itself here. OnClicked sets the state from the buffer, and while the
// box is unbound the state stays as it was.
void CMixerSwitch::nextCheckState()
{
    OnClicked();
}

// Mixer change notices arrive as posted custom events and are consumed here; every other event
// goes to QCheckBox.
bool CMixerSwitch::event(QEvent* event)
{
    if (event->type() == MixerControlChangeEvent::Type()) {
        const auto* notice = static_cast<MixerControlChangeEvent*>(event);
        OnMixerControlChange(notice->mixer, notice->controlId);
        return true;
    }
    return QCheckBox::event(event);
}
