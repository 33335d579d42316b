#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// What the X server shows, read back from it: the video widget draws into a
// native window of its own, which QWidget::grab does not see.
QImage Screen();

// The solid colours of the test videos, with room for the encoders' error.
bool Red(QColor c);
bool Blue(QColor c);

// Pixels of `a` and `b` inside `rect` that differ by more than 24 in a channel.
int DifferentPixels(const QImage& a, const QImage& b, const QRect& rect);

// Share of 16 x 16 blocks whose mean colour in `shown` (inside `rect`) is
// within 40 per channel of the same block of `reference` (rect's size).
double MatchingBlocks(const QImage& shown, const QRect& rect, const QImage& reference);
