#pragma once

#include <QRect>

#include <span>

// What stands at a place of the window's template; the kind decides the
// widget class.
enum class ControlKind {
    ColorButton,        // owner-drawn push button (CColorButton)
    LogoButton,         // owner-drawn button showing one bitmap
    CheckBox,
    PushLikeCheckBox,   // check box drawn as a push button
    GroupBox,
    Static,             // left-aligned static text
    Edit,
    ReadOnlyEdit,
    Slider,             // horizontal, no tick marks
    WheelLockSlider,    // the same, deaf to the mouse wheel
    MixerFader,         // a slider bound to a mixer volume (CMixerFader)
    MixerSwitch,        // a check box bound to a mixer switch (CMixerSwitch)
    ListView,           // list mode
    BlackFrame,         // static control drawn as a black frame
};

struct ControlSpec {
    int id;  // -1 for frames and labels that nothing refers to
    ControlKind kind;
    const char* caption;  // UTF-8
    int x, y, cx, cy;     // dialog units
};

struct DialogTemplate {
    int id;
    int cx, cy;  // dialog units
    const char* fontFace;
    int pointSize;
    const char* caption;
    std::span<const ControlSpec> controls;
};

// Template 102: the main window.
const DialogTemplate& MainDialogTemplate();

// Dialog units of the template font (7 by 8 pixels per 4 by 8 units) to
// pixels; each edge is rounded on its own, as dialog rectangles are mapped.
int DialogUnitsToPixelsX(int du);
int DialogUnitsToPixelsY(int du);
QRect DialogUnitsToPixels(int x, int y, int cx, int cy);

// The width in pixels that the player half adds to the narrow window.
inline constexpr int kPlayerHalfWidth = 462;

// Everything from this x (dialog units) on is the player half.
inline constexpr int kPlayerHalfLeft = 220;
inline bool InPlayerHalf(const ControlSpec& spec)
{
    return spec.x >= kPlayerHalfLeft;
}

// What a screen reader says for a control whose caption alone does not say
// it (or that has none), and the static text or frame beside it that labels
// it on the screen, found by its caption.
struct ControlText {
    int id;
    const char* name;   // UTF-8
    const char* label;  // caption of the labelling static text or group box; nullptr for none
};
std::span<const ControlText> MainDialogControlTexts();

// The keyboard's way through the window, as the screen reads: the logo on
// top, the left column, the right column, the rows below them, the list,
// then the player half; each column top to bottom, a row left to right.
std::span<const int> MainDialogTabOrder();
