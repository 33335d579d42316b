/*
 * Turns each ControlSpec of a dialog template into a Qt widget. NewWidget chooses the class and
 * its settings by kind. CreateControl then gives the widget its ID and a pixel rectangle mapped
 * from dialog units. TemplateFont builds the font the template names, with substitutes registered
 * so that a missing face still draws. Each widget is a child of the given parent, which owns it.
 */
#include "app/control_factory.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/playlist_ctrl.h"
#include "mixer/mixer_fader.h"
#include "mixer/mixer_switch.h"
#include "widgets/bitmap_button.h"
#include "widgets/color_button.h"
#include "widgets/control_id.h"
#include "widgets/wheel_lock_slider.h"

namespace {

QWidget* NewWidget(const ControlSpec& spec, QWidget* parent)
{
    const QString caption = QString::fromUtf8(spec.caption);
    switch (spec.kind) {
    case ControlKind::ColorButton: {
        auto* button = new CColorButton(caption, parent);
        // Not auto-default, so a focused button does not become the default button that Enter
        // presses.
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::LogoButton: {
        auto* button = new BitmapButton(parent);
        // Strong focus lets the logo be reached by Tab as well as by a click.
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(caption, parent);
    case ControlKind::PushLikeCheckBox: {
        auto* button = new QPushButton(caption, parent);
        button->setCheckable(true);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(caption, parent);
        // A frame takes no clicks: they fall through to the window (dragging it).
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        return box;
    }
    case ControlKind::Static: {
        auto* label = new QLabel(caption, parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Like the frames, labels let clicks through to the window.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    }
    case ControlKind::Edit:
        return new QLineEdit(parent);
    case ControlKind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(true);
        return edit;
    }
    case ControlKind::Slider:
        return new QSlider(Qt::Horizontal, parent);
    case ControlKind::WheelLockSlider:
        return new CWheelLockSlider(parent);
    case ControlKind::MixerFader:
        return new CMixerFader(parent);
    case ControlKind::MixerSwitch:
        return new CMixerSwitch(caption, parent);
    case ControlKind::ListView: {
        auto* list = new CPlaylistCtrl(parent);
        // Top-to-bottom flow with wrapping fills columns. Adjust lays them out again whenever the
        // view is resized.
        list->setViewMode(QListView::ListMode);
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(true);
        list->setResizeMode(QListView::Adjust);
        return list;
    }
    case ControlKind::BlackFrame: {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
        // A plain box frame draws its lines in WindowText, so black there makes a black frame.
        QPalette palette = frame->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        frame->setPalette(palette);
        return frame;
    }
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}

}  // namespace

QWidget* CreateControl(const ControlSpec& spec, QWidget* parent)
{
    QWidget* widget = NewWidget(spec, parent);
    SetControlId(widget, spec.id);
    widget->setGeometry(DialogUnitsToPixels(spec.x, spec.y, spec.cx, spec.cy));
    // Frames go beneath the controls they enclose, whatever their place in the template.
    if (spec.kind == ControlKind::GroupBox)
        widget->lower();
    return widget;
}

QFont TemplateFont(const DialogTemplate& dialogTemplate)
{
    const QString face = QString::fromUtf8(dialogTemplate.fontFace);
    // Used only when the face itself is missing.
    QFont::insertSubstitution(face, QStringLiteral("NanumGothic"));
    QFont::insertSubstitution(QStringLiteral("Gulim"), QStringLiteral("NanumGothic"));
    QFont font(face, dialogTemplate.pointSize);
    return font;
}
