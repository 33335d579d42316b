/*
 * Converts tag text to UTF-8 in two steps. ToUtf8 turns text from a named code page, or the local
 * one, into native-order UTF-16 through ConvertText, then hands it to Utf16ToUtf8, which encodes
 * it as UTF-8 in a malloc'd buffer. Both write any failure to the console stream and return null.
 */
#include "encode/text_convert.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text_convert.h"
#include "encode/console.h"

namespace {

// Native byte order lets the bytes ConvertText returns be read directly as char16_t units.
constexpr const char* Utf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

}  // namespace

char* ToUtf8(const char* text, const char* codeset)
{
    const std::string from = codeset ? std::string(codeset) : LocalCodeset();
    std::string units;
    int error = 0;
    if (!ConvertText(text, from.c_str(), Utf16Native, &units, &error)) {
        std::fprintf(ConsoleStream(), "Unicode translation error %d\n", error);
        return nullptr;
    }
    // calloc zeroes the buffer, so the extra unit after the copied bytes is the terminator
    // Utf16ToUtf8 stops at.
    auto* wide = static_cast<char16_t*>(std::calloc(units.size() / sizeof(char16_t) + 1, sizeof(char16_t)));
    if (!wide) {
        std::fprintf(ConsoleStream(), "Out of memory processing string to UTF8\n");
        return nullptr;
    }
    std::memcpy(wide, units.data(), units.size());
    char* utf8 = Utf16ToUtf8(wide);
    std::free(wide);
    return utf8;
}

char* Utf16ToUtf8(const char16_t* text)
{
    auto isHigh = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    auto isLow = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };

    // This first pass only sizes the output. For each unit it must take the same branch as the
    // writing loop below, or the buffer is too small. A high surrogate just before the end is
    // paired with the terminator, which is not a low surrogate, so it counts three bytes and
    // nothing past the end is read.
    std::size_t bytes = 0;
    for (const char16_t* p = text; *p; ++p) {
        if (*p < 0x80)
            bytes += 1;
        else if (*p < 0x800)
            bytes += 2;
        else if (isHigh(p[0]) && isLow(p[1]))
            bytes += 4, ++p;
        else
            bytes += 3;
    }
    auto* utf8 = static_cast<unsigned char*>(std::malloc(bytes + 1));
    if (!utf8) {
        std::fprintf(ConsoleStream(), "Out of memory processing string to UTF8\n");
        return nullptr;
    }
    unsigned char* out = utf8;
    auto put = [&out](unsigned value) { *out++ = static_cast<unsigned char>(value); };
    for (const char16_t* p = text; *p; ++p) {
        const unsigned unit = *p;
        if (unit < 0x80) {
            put(unit);
        } else if (unit < 0x800) {
            // Example: U+00E9 is written as 0xC3 0xA9.
            put(0xC0 | (unit >> 6));
            put(0x80 | (unit & 0x3F));
        } else if (isHigh(p[0]) && isLow(p[1])) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F
            // 98 80.
            const unsigned cp = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<unsigned>(p[1]) - 0xDC00);
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
            ++p;
        } else {
            // Units from 0x800 up take three bytes, including surrogates that are not part of a
            // valid pair.
            put(0xE0 | (unit >> 12));
            put(0x80 | ((unit >> 6) & 0x3F));
            put(0x80 | (unit & 0x3F));
        }
    }
    *out = 0;
    return reinterpret_cast<char*>(utf8);
}
