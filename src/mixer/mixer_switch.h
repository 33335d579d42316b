#pragma once

#include <QCheckBox>

#include <cstdint>

#include "mixer/mixer_base.h"

// A check box bound to one on/off entry of a mixer control: a switch such as
// a mute, or one item of a list control such as a multiplexer. The box shows
// the entry and follows the mixer's change notices; a click toggles the
// entry (from the buffer, not from the box) and writes it. The click is
// consumed here: the window never sees it as a command.
//
// Constructed disabled; bound by Init (enabled, showing the entry) or left
// disabled. Unbinds when its device goes away or the widget is destroyed.
class CMixerSwitch : public QCheckBox, public CMixerBase {
    Q_OBJECT
public:
    explicit CMixerSwitch(const QString& text, QWidget* parent = nullptr, MixerPort* port = nullptr);
    ~CMixerSwitch() override;

    // `itemIndex` picks the item of a list control; a switch keeps m_Index.
    // 1 when bound, else 0 (traced; the box stays disabled).
    int Init(std::uint32_t destinationType, std::uint32_t sourceType, std::uint32_t controlType, int itemIndex);

    // The user clicked the box.
    void OnClicked();
    // The mixer's change notice; returns 0.
    int OnMixerControlChange(MixerHandle mixer, std::uint32_t controlId);

    std::int32_t m_Index = 0;  // the buffer entry the box shows
    std::uint32_t* m_Value = nullptr;

protected:
    // A click or the space bar: the binding decides the new state.
    void nextCheckState() override;
    bool event(QEvent* event) override;

private:
    void ShowEntry();
    void Unbind();
};
