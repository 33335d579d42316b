#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn here rather than shipped as files.
inline constexpr int kIconMainWindow = 137;  // window icon: a microphone over a sound wave
inline constexpr int kBitmapLogo = 146;      // logo of button 1016, 187 x 49 pixels

// Null for an ID that names no picture.
QIcon LoadIconResource(int id);
QPixmap LoadBitmapResource(int id);
