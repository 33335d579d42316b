/*
 * Event filter that draws a dotted focus rectangle over each attached control. FocusIn on the
 * control records in m_Keyboard whether the focus came by keyboard. A Paint on the control's
 * painting surface first lets the control paint, then draws the rectangle on top. A scroll area is
 * watched on itself and on its viewport, and ControlOf maps events from either back to the area.
 */
#include "widgets/focus_mark.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include "widgets/color_button.h"

namespace {

// Where the control paints: a list paints into its viewport.
QWidget* Surface(QWidget* control)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        return area->viewport();
    return control;
}

QWidget* ControlOf(QObject* watched)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr)
        return nullptr;
    // The viewport's events belong to its scroll area, so a list's paint and focus are judged
    // against the list itself.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()); area && area->viewport() == widget)
        return area;
    return widget;
}

}  // namespace

FocusMark::FocusMark(QObject* parent) : QObject(parent) {}

void FocusMark::Attach(QWidget* control)
{
    control->installEventFilter(this);
    if (QWidget* surface = Surface(control); surface != control)
        surface->installEventFilter(this);
}

QWidget* FocusMark::MarkedControl() const
{
    QWidget* control = m_Keyboard.data();
    return control != nullptr && control->hasFocus() ? control : nullptr;
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* control = ControlOf(watched);
    if (control == nullptr)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        // FocusIn on a viewport is ignored; only focus on the control itself sets or clears the
        // mark.
        if (watched != control)
            break;
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            m_Keyboard = control;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            break;  // back as it was
        default:
            // A click clears the mark only when it was on this same control, so an older keyboard
            // mark elsewhere is left alone.
            if (m_Keyboard == control)
                m_Keyboard = nullptr;
            break;
        }
        Surface(control)->update();
        break;
    }
    case QEvent::FocusOut:
        if (watched == control)
            Surface(control)->update();
        break;
    case QEvent::Paint: {
        auto* surface = static_cast<QWidget*>(watched);
        // When the nested sendEvent re-enters here, m_Painting matches and the filter stands
        // aside. Without this guard the paint would recurse without end.
        if (m_Painting == watched || surface != Surface(control) || MarkedControl() != control)
            break;
        // The control paints itself first (this filter stands aside), then the mark goes on top.
        m_Painting = watched;
        QCoreApplication::sendEvent(watched, event);
        m_Painting = nullptr;
        QPainter painter(surface);
        DrawFocusRect(painter, surface->rect().adjusted(Inset, Inset, -Inset, -Inset));
        // Returning true stops Qt from delivering the paint a second time, which would wipe out
        // the mark.
        return true;
    }
    default:
        break;
    }
    return false;
}
