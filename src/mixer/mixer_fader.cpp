#include "mixer/mixer_fader.h"

#include <algorithm>
#include <climits>

#include "mixer/mixer_event.h"
#include "mixer/mixer_names.h"
#include "mixer/mixer_trace.h"
#include "widgets/trackbar_notifier.h"

namespace {

constexpr char kInit[] = "CMixerFader::Init";
constexpr char kWrongSubType[] = "Wrong sub-type for a fader control.";

// A computed thumb position, truncated toward zero, within what a slider holds.
int ToPosition(double position)
{
    return static_cast<int>(std::clamp(position, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// A computed mixer value, truncated toward zero. Below 0 it is 0: the
// balance formulas go negative when the thumb stands beyond the range.
std::uint32_t ToValue(double value)
{
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, 4294967295.0));
}

}  // namespace

CMixerFader::CMixerFader(QWidget* parent, MixerPort* port) : QSlider(Qt::Horizontal, parent), CMixerBase(port)
{
    auto* notifier = new TrackbarNotifier(this);
    connect(notifier, &TrackbarNotifier::scrolled, this, [this](int code, int position) {
        if (orientation() == Qt::Vertical)
            VScroll(code, position);
        else
            HScroll(code, position);
    });
    setEnabled(false);  // until a binding succeeds
}

CMixerFader::~CMixerFader()
{
    CloseMixer();
    m_Value = nullptr;
}

int CMixerFader::Init(std::uint32_t destinationType, std::uint32_t sourceType, std::uint32_t controlType,
                      int subType)
{
    // A Qt slider is its own window, so there is always one to bind.
    setEnabled(false);
    // Whatever Init frees below must not stay reachable through m_Value.
    m_Value = nullptr;
    if (subType == BALANCE) {
        // A vertical slider needs m_Steps to invert the position: before the
        // first lookup its thumb stays where it is.
        if (orientation() == Qt::Horizontal || m_StepsKnown)
            MoveThumb((maximum() - minimum()) / 2);
    }
    if ((controlType & MIXERCONTROL_CT_CLASS_MASK) != MIXERCONTROL_CT_CLASS_FADER) {
        MixerTrace(kInit, "Wrong control type for a fader control: %s", ControlTypeName(controlType));
        return 0;
    }
    if (subType < LEFT || subType > BALANCE) {
        MixerTrace(kInit, "Wrong sub-type for a fader control: %d", subType);
        return 0;
    }
    m_SubType = subType;
    if (CMixerBase::Init(destinationType, sourceType, controlType, this) == 0)
        return 0;

    m_Range = m_Control.Bounds.dwMaximum - m_Control.Bounds.dwMinimum;
    m_Steps = m_Control.Metrics.cSteps;
    // No steps, or more steps than units: one unit per step.
    m_Step = m_Steps != 0 ? m_Range / m_Steps : 0;
    if (m_Step == 0)
        m_Step = 1;
    m_StepsKnown = true;
    const int top = static_cast<int>(std::min<std::uint32_t>(m_Steps, INT_MAX));
    setRange(0, top);
    setPageStep(std::max(1, top / 5));  // a fifth of the range, as the platform's slider had
    if (orientation() == Qt::Vertical) {
        // The platform's vertical slider has its minimum at the top; the
        // inverted positions then put the loudest at the top.
        setInvertedAppearance(true);
        setInvertedControls(true);
    }

    if (FaderChannels() < 2 && m_SubType != MAIN) {
        MixerTrace(kInit,
                   "Only one channel available on this line. Use Fader type MAIN only.\n"
                   "Windows control will be disabled.\n\nItem: %s.\n\n( Line: %s )",
                   m_Control.szName.c_str(), m_LineName.c_str());
        if (m_SubType == BALANCE)
            MoveThumb(static_cast<int>(m_Steps / 2));
        CloseMixer();
        return 0;
    }
    m_Value = m_Buffer;
    if (m_Value == nullptr) {
        MixerTrace(kInit, "m_Value NULL.");
        CloseMixer();
        return 0;
    }
    if (ReadValues()) {
        setEnabled(true);
        SetHVSliderPos();
    }
    return 1;
}

void CMixerFader::SetHVSliderPos()
{
    if (m_Value == nullptr)
        return;
    const std::uint32_t left = m_Value[0];
    const std::uint32_t right = FaderChannels() >= 2 ? m_Value[1] : 0;
    std::uint32_t loud = left;
    if (FaderChannels() >= 2) {
        loud = std::max(left, right);
        if (loud > 0)
            m_Balance = static_cast<float>((static_cast<double>(right) - static_cast<double>(left)) /
                                           static_cast<double>(loud));
    }
    switch (m_SubType) {
    case LEFT:
        MoveThumb(ToPosition(static_cast<double>(left) / m_Step));
        break;
    case RIGHT:
        MoveThumb(ToPosition(static_cast<double>(right) / m_Step));
        break;
    case MAIN:
        MoveThumb(ToPosition(static_cast<double>(loud) / m_Step));
        break;
    case BALANCE:
        // Both channels silent: no balance to show.
        if (loud > 0)
            MoveThumb(ToPosition((static_cast<double>(m_Balance) + 1.0) * m_Steps * 0.5));
        break;
    default:
        MixerTrace("CMixerFader::SetHVSliderPos", kWrongSubType);
        break;
    }
}

void CMixerFader::SetFaderValue()
{
    if (m_Value == nullptr)
        return;
    const double a = ThumbValue();
    const bool stereo = FaderChannels() >= 2;
    std::uint32_t& left = m_Value[0];
    std::uint32_t* right = stereo ? &m_Value[1] : nullptr;
    // The values last read from or written to the mixer.
    const auto loud = static_cast<float>(stereo ? std::max(left, *right) : left);
    const double balance = m_Balance;
    switch (m_SubType) {
    case LEFT:
        left = ToValue(a);
        break;
    case RIGHT:
        *right = ToValue(a);
        break;
    case MAIN:
        if (!stereo) {
            left = ToValue(a);
        } else if (balance > 0) {
            *right = ToValue(a);
            left = ToValue((1.0 - balance) * a);
        } else {
            left = ToValue(a);
            *right = ToValue((1.0 + balance) * a);
        }
        break;
    case BALANCE: {
        // A control without a range still has a thumb; it then counts one unit.
        const double range = m_Range != 0 ? m_Range : 1.0;
        if (a > static_cast<double>(m_Range / 2)) {
            *right = ToValue(loud);
            left = ToValue((1.0 - a / range) * 2.0 * loud);
        } else {
            left = ToValue(loud);
            *right = ToValue(a * loud * 2.0 / range);
        }
        break;
    }
    default:
        MixerTrace("CMixerFader::SetFaderValue", kWrongSubType);
        return;
    }
    WriteValues();
}

void CMixerFader::HScroll(int code, int /*position: the slider itself is asked*/)
{
    Scroll("CMixerFader::HScroll", code);
}

void CMixerFader::VScroll(int code, int /*position*/)
{
    Scroll("CMixerFader::VScroll", code);
}

void CMixerFader::Scroll(const char* label, int code)
{
    if (m_Value == nullptr) {
        MixerTrace(label, "Error: Did you call Init() first?");
        return;
    }
    switch (code) {
    case TB_PAGEUP:
    case TB_PAGEDOWN:
    case TB_THUMBTRACK:
    case TB_ENDTRACK:
        SetFaderValue();
        break;
    default:
        break;
    }
}

int CMixerFader::OnMixerControlChange(MixerHandle mixer, std::uint32_t controlId)
{
    if (controlId != m_Control.dwControlID || mixer != m_Mixer || m_Mixer == 0)
        return 0;
    if (ReadValues())
        SetHVSliderPos();
    else
        Unbind();  // the device has gone away
    return 0;
}

void CMixerFader::Unbind()
{
    setEnabled(false);
    CloseMixer();
    m_Value = nullptr;
}

void CMixerFader::MoveThumb(int position)
{
    if (orientation() == Qt::Vertical)
        position = ToPosition(static_cast<double>(m_Steps) - position);
    setValue(position);
}

std::uint32_t CMixerFader::ThumbValue() const
{
    // Mid-move the slider's position is already where the user put it.
    long long position = sliderPosition();
    if (orientation() == Qt::Vertical)
        position = static_cast<long long>(m_Steps) - position;
    // The last step reaches the control's top, which whole steps miss when
    // the range is not a multiple of them.
    if (m_Steps != 0 && position >= static_cast<long long>(m_Steps))
        return m_Control.Bounds.dwMaximum;
    return ToValue(static_cast<double>(position) * m_Step);
}

bool CMixerFader::event(QEvent* event)
{
    if (event->type() == MixerControlChangeEvent::Type()) {
        const auto* notice = static_cast<MixerControlChangeEvent*>(event);
        OnMixerControlChange(notice->mixer, notice->controlId);
        return true;
    }
    return QSlider::event(event);
}
