/*
 * Formats and parses numbers under one C locale made once, and switches only the calling thread's
 * locale for printf.
 */
#include "app/c_number.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t CLocale()
{
    // Made on first use and kept for the process; the initialisation of a static local runs once
    // even with threads.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

std::string CFormat(const char* format, ...)
{
    const locale_t previous = uselocale(CLocale());
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The first vsnprintf only measures but still consumes args, so the copy feeds the second.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    uselocale(previous);
    return text;
}

double AtoF(const std::string& text)
{
    return strtod_l(text.c_str(), nullptr, CLocale());
}

int AtoI(const std::string& text)
{
    const long value = strtol_l(text.c_str(), nullptr, 10, CLocale());
    // long is wider than int on 64-bit Linux, so values out of range are clamped here.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int TruncatedPosition(float value)
{
    if (std::isnan(value))
        return 0;
    // 1e9 fits in an int, so the casts never overflow: 7.9 gives 7 and -7.9 gives -7.
    constexpr float kLimit = 1.0e9f;
    if (value > kLimit)
        return static_cast<int>(kLimit);
    if (value < -kLimit)
        return -static_cast<int>(kLimit);
    return static_cast<int>(std::trunc(value));
}
