#pragma once

#include <QColor>

#include <cstdint>

// A colour as the window's tables give it: 0x00BBGGRR. A high byte of 0x02
// marks a palette-relative colour, which on a true-colour screen is the RGB
// value itself.
using COLORREF = std::uint32_t;

inline QColor FromColorRef(COLORREF c)
{
    return QColor(static_cast<int>(c & 0xFFu), static_cast<int>((c >> 8) & 0xFFu),
                  static_cast<int>((c >> 16) & 0xFFu));
}

// Palette-relative grey of `level` in every colour byte.
inline constexpr COLORREF PaletteGrey(int level)
{
    const auto l = static_cast<COLORREF>(level) & 0xFFu;
    return 0x02000000u | (l << 16) | (l << 8) | l;
}
