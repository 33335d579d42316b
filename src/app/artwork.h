#pragma once

#include <QIcon>
#include <QPixmap>

class QPainter;

// The program's pictures, drawn here rather than shipped as files.
inline constexpr int kIconMainWindow = 137;  // window icon: a microphone over a sound wave
inline constexpr int kBitmapLogo = 146;      // logo of button 1016, 187 x 49 pixels

// Null for an ID that names no picture.
QIcon LoadIconResource(int id);
QPixmap LoadBitmapResource(int id);

// The window icon's picture (a microphone on a rounded square) in a box of
// `size` units from the painter's origin. The installed icons, bitmap and
// scalable, are painted by it too, so they stay the window's icon.
void PaintAppIcon(QPainter& painter, double size);
