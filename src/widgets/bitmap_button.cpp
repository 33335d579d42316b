/*
 * Draws a stored picture at the top-left of a Qt button and nothing else; LoadBitmaps replaces the
 * picture and asks for a repaint.
 */
#include "widgets/bitmap_button.h"

#include <QPainter>

BitmapButton::BitmapButton(QWidget* parent) : QAbstractButton(parent) {}

bool BitmapButton::LoadBitmaps(const QPixmap& normal)
{
    m_Normal = normal;
    update();
    return !normal.isNull();
}

void BitmapButton::paintEvent(QPaintEvent*)
{
    if (m_Normal.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_Normal);
}
