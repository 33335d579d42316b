/*
 * Reads back what the primary screen shows and compares colours in it, for tests of what a video
 * window draws. Every image the comparisons take comes from Screen or from a reference the test
 * supplies. DifferentPixels looks at single pixels one by one, while MatchingBlocks compares
 * averages over a grid of cells, so small encoder noise inside a cell can cancel out.
 * MatchingBlocks reads `shown` offset by the rectangle's corner but `reference` from its own
 * origin.
 */
#include "play/screen_pixels.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cmath>

QImage Screen()
{
    // Window id 0 grabs the whole primary screen; the conversion gives every comparison the same
    // 32-bit pixel layout whatever the screen's depth.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

bool Red(QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }
bool Blue(QColor c) { return c.blue() > 180 && c.red() < 80 && c.green() < 80; }

int DifferentPixels(const QImage& a, const QImage& b, const QRect& rect)
{
    int count = 0;
    // Both bounds are inclusive: QRect's bottom() and right() are the last row and column inside,
    // so a 10 by 10 rect at 0,0 visits x from 0 to 9.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 24 || std::abs(p.green() - q.green()) > 24 ||
                std::abs(p.blue() - q.blue()) > 24)
                ++count;
        }
    return count;
}

double MatchingBlocks(const QImage& shown, const QRect& rect, const QImage& reference)
{
    constexpr int kGrid = 16;
    int matching = 0;
    for (int by = 0; by < kGrid; ++by)
        for (int bx = 0; bx < kGrid; ++bx) {
            // Integer division sets each cell's place and size: for a width of 100, cells are 6
            // wide and the last starts at 15 * 100 / 16 = 93, so it covers 93 to 98 and column 99
            // is never read.
            const QRect block(bx * rect.width() / kGrid, by * rect.height() / kGrid, rect.width() / kGrid,
                              rect.height() / kGrid);
            double sum[2][3] = {};
            for (int y = block.top(); y <= block.bottom(); ++y)
                for (int x = block.left(); x <= block.right(); ++x) {
                    const QColor s = shown.pixelColor(rect.left() + x, rect.top() + y);
                    const QColor r = reference.pixelColor(x, y);
                    sum[0][0] += s.red(), sum[0][1] += s.green(), sum[0][2] += s.blue();
                    sum[1][0] += r.red(), sum[1][1] += r.green(), sum[1][2] += r.blue();
                }
            const double n = block.width() * block.height();
            bool close = true;
            for (int c = 0; c < 3; ++c) {
                // The mean difference per channel over the cell, not a per-pixel test.
                close = close && std::abs(sum[0][c] - sum[1][c]) / n <= 40.0;
            }
            matching += close ? 1 : 0;
        }
    // kGrid * kGrid is 256 cells, so one matching cell adds 1/256.
    return matching / double(kGrid * kGrid);
}
