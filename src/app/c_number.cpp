#include "app/c_number.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

double AtoF(const std::string& text)
{
    return strtod_l(text.c_str(), nullptr, CLocale());
}

int TruncatedPosition(float value)
{
    if (std::isnan(value))
        return 0;
    constexpr float kLimit = 1.0e9f;
    if (value > kLimit)
        return static_cast<int>(kLimit);
    if (value < -kLimit)
        return -static_cast<int>(kLimit);
    return static_cast<int>(std::trunc(value));
}
