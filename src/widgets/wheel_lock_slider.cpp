/*
 * Accepts wheel events without QSlider's handling, so neither slider nor parent moves.
 */
#include "widgets/wheel_lock_slider.h"

#include <QWheelEvent>

CWheelLockSlider::CWheelLockSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void CWheelLockSlider::wheelEvent(QWheelEvent* event)
{
    event->accept();
}
