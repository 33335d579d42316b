#pragma once

#include <QSlider>

#include <cstdint>

#include "mixer/mixer_base.h"

// A slider bound to one fader control of the mixer (a volume). The thumb
// follows the control whenever the mixer reports a change; moving it writes
// the control. The sub-type decides what a stereo control's slider shows and
// drives: the left or right channel, both keeping their balance (MAIN), or
// the balance itself. The slider's range is 0 .. m_Steps; mixer values are
// taken as raw numbers (the control's minimum is not subtracted).
//
// Constructed disabled; bound by Init (enabled, thumb placed) or left
// disabled. Takes its own scroll codes (the window does not handle them),
// and unbinds when its device goes away or the widget is destroyed.
class CMixerFader : public QSlider, public CMixerBase {
    Q_OBJECT
public:
    enum SubType : int { LEFT = 0, RIGHT = 1, MAIN = 2, BALANCE = 3 };

    explicit CMixerFader(QWidget* parent = nullptr, MixerPort* port = nullptr);
    ~CMixerFader() override;

    // 1 when the slider is bound, else 0 (traced; the slider stays disabled).
    int Init(std::uint32_t destinationType, std::uint32_t sourceType, std::uint32_t controlType, int subType);

    // Values → thumb, and thumb → values (written to the mixer).
    void SetHVSliderPos();
    void SetFaderValue();
    // Scroll notifications: page steps, drags and the end of a move write
    // the value; line steps, the thumb position, top and bottom do not.
    void HScroll(int code, int position);
    void VScroll(int code, int position);
    // The mixer's change notice; returns 0.
    int OnMixerControlChange(MixerHandle mixer, std::uint32_t controlId);

    void MoveThumb(int position);
    std::uint32_t ThumbValue() const;

    std::uint32_t m_Range = 0;  // control maximum − minimum
    std::uint32_t m_Step = 0;   // mixer units per slider step, at least 1
    std::uint32_t m_Steps = 0;  // the slider's range is 0 .. m_Steps
    int m_SubType = 0;
    float m_Balance = 0.0f;  // last measured: −1 left only … +1 right only
    std::uint32_t* m_Value = nullptr;

protected:
    bool event(QEvent* event) override;

private:
    void Scroll(const char* label, int code);
    // Channels the arithmetic addresses: a uniform control on a stereo line
    // holds one value, and is handled as a mono fader.
    std::uint32_t FaderChannels() const { return m_Details.cChannels; }
    void Unbind();

    bool m_StepsKnown = false;  // m_Steps was set by a successful lookup
};
