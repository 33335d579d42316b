/*
 * Draws the program's pictures with QPainter at run time. LoadIconResource builds a window icon in
 * several sizes from PaintAppIcon, and LoadBitmapResource draws the logo. PaintAppIcon scales
 * every shape by the box size, so one drawing serves a 16-pixel and a 64-pixel icon alike. Any ID
 * but the two known ones gives a null icon or pixmap.
 */
#include "app/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

QPixmap DrawIcon(int size)
{
    QPixmap pixmap(size, size);
    // Transparent first, so the corners outside the rounded square stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    PaintAppIcon(p, size);
    return pixmap;
}

QPixmap DrawLogo()
{
    constexpr int kWidth = 187;
    constexpr int kHeight = 49;
    QPixmap pixmap(kWidth, kHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // No fill is needed before this: the gradient covers every pixel of the pixmap.
    QLinearGradient back(0, 0, kWidth, kHeight);
    back.setColorAt(0, QColor(34, 38, 120));
    back.setColorAt(1, QColor(88, 70, 190));
    p.fillRect(pixmap.rect(), back);

    // a sound wave whose swing grows and fades, behind the name
    QPainterPath wave;
    for (int x = 0; x <= kWidth; ++x) {
        // t runs from 0 to 1 across the width. The envelope 14·sin(πt) is 0 at both ends and 14 in
        // the middle (x about 93), and the inner sine makes 7 full waves, so y stays within 24.5 ±
        // 14.
        const double t = x / static_cast<double>(kWidth);
        const double swing = 14.0 * std::sin(kPi * t);
        const double y = kHeight / 2.0 + swing * std::sin(2.0 * kPi * 7.0 * t);
        if (x == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    p.setPen(QPen(QColor(150, 160, 255, 150), 1.5));
    p.drawPath(wave);

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(24);
    name.setBold(true);
    name.setItalic(true);
    p.setFont(name);
    // A translucent dark copy, drawn 2 pixels down and right before the white name, makes its
    // shadow.
    p.setPen(QColor(20, 20, 60, 160));
    p.drawText(QRect(2, 2, kWidth, kHeight), Qt::AlignCenter, QStringLiteral("Parlando"));
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(0, 0, kWidth, kHeight), Qt::AlignCenter, QStringLiteral("Parlando"));

    // the record light again, as the mark of the maker
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 60, 60));
    p.drawEllipse(QRectF(kWidth - 16, 6, 9, 9));
    return pixmap;
}

}  // namespace

void PaintAppIcon(QPainter& p, double s)
{
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient back(0, 0, 0, s);
    back.setColorAt(0, QColor(96, 104, 230));
    back.setColorAt(1, QColor(40, 44, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    // Inset by half a pixel so the antialiased edge stays inside the pixmap; the corner radius is
    // a fifth of the side, 6.4 for 32.
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.2, s * 0.2);

    // capsule, cradle and stand
    p.setBrush(QColor(250, 250, 255));
    p.drawRoundedRect(QRectF(s * 0.38, s * 0.14, s * 0.24, s * 0.44), s * 0.12, s * 0.12);
    // The stroke is 6% of the side but never under one pixel: 1.92 at 32, and 0.96 raised to 1 at
    // 16.
    QPen pen(QColor(250, 250, 255), std::max(1.0, s * 0.06), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: a start at 180° and a sweep of 180°
    // counter-clockwise draw the lower half, the cradle under the capsule.
    p.drawArc(QRectF(s * 0.27, s * 0.26, s * 0.46, s * 0.42), 180 * 16, 180 * 16);
    p.drawLine(QPointF(s * 0.5, s * 0.68), QPointF(s * 0.5, s * 0.82));
    p.drawLine(QPointF(s * 0.36, s * 0.84), QPointF(s * 0.64, s * 0.84));

    // recording light
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 60, 60));
    p.drawEllipse(QRectF(s * 0.72, s * 0.08, s * 0.18, s * 0.18));
}

QIcon LoadIconResource(int id)
{
    if (id != kIconMainWindow)
        return QIcon();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

QPixmap LoadBitmapResource(int id)
{
    if (id != kBitmapLogo)
        return QPixmap();
    return DrawLogo();
}
