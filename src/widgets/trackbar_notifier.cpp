/*
 * Turns a slider's actions and releases into TB_* codes on the scrolled signal. actionTriggered
 * gives the step, page, end and drag codes. sliderReleased gives the close of a drag. The event
 * filter adds TB_ENDTRACK after a key release or a page click. Programmatic setValue fires none of
 * these paths.
 */
#include "widgets/trackbar_notifier.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QMouseEvent>

TrackbarNotifier::TrackbarNotifier(QAbstractSlider* slider) : QObject(slider), m_Slider(slider)
{
    connect(slider, &QAbstractSlider::actionTriggered, this, &TrackbarNotifier::OnAction);
    // A released drag reports the final position twice: first TB_THUMBPOSITION, then TB_ENDTRACK.
    connect(slider, &QAbstractSlider::sliderReleased, this, [this] {
        emit scrolled(TB_THUMBPOSITION, m_Slider->sliderPosition());
        emit scrolled(TB_ENDTRACK, m_Slider->sliderPosition());
    });
    slider->installEventFilter(this);
}

void TrackbarNotifier::OnAction(int action)
{
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = TB_LINEUP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = TB_LINEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = TB_PAGEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = TB_PAGEDOWN; break;
    case QAbstractSlider::SliderToMinimum: code = TB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = TB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = TB_THUMBTRACK; break;
    // SliderNoAction and any other action produce no signal.
    default: return;
    }
    // The action has moved sliderPosition() already; value() follows after this signal.
    emit scrolled(code, m_Slider->sliderPosition());
}

bool TrackbarNotifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_Slider)
        return false;
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Auto-repeat releases are skipped, so a held arrow gives many step codes but a single
            // TB_ENDTRACK.
            if (!key->isAutoRepeat())
                emit scrolled(TB_ENDTRACK, m_Slider->sliderPosition());
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // The end of a drag is reported by sliderReleased; this is a page click.
        if (!m_Slider->isSliderDown())
            emit scrolled(TB_ENDTRACK, m_Slider->sliderPosition());
    }
    // The slider still handles every event itself.
    return false;
}
