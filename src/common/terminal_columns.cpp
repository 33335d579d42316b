/*
 * Cuts UTF-8 text to a terminal width by walking it one code point at a time. It stops before the
 * first character that would pass the limit. Control characters take no column, and wide ones take
 * two.
 */
#include "common/terminal_columns.h"

namespace {

// Decodes one UTF-8 sequence at `at`; an invalid byte counts as one character.
char32_t NextCodePoint(const std::string& text, std::size_t& at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. Any other
    // byte, or a sequence running past the end, is taken alone.
    int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return byte;
    }
    // Keeps the payload bits of the lead byte; for length 3 the mask is 0x3F >> 2 = 0x0F.
    char32_t cp = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (int i = 1; i < length; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]) & 0x3F);
    at += static_cast<std::size_t>(length);
    return cp;
}

bool IsWide(char32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

std::string FitColumns(const std::string& text, int columns)
{
    int used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        const char32_t cp = NextCodePoint(text, next);
        // A tab at column 3 goes to 8, and one at column 8 goes to 16.
        const int after = cp == '\t'                 ? (used / 8 + 1) * 8
                          : cp < 0x20 || cp == 0x7F ? used
                          : IsWide(cp)              ? used + 2
                                                    : used + 1;
        // With columns 0, only leading control characters survive.
        if (after > columns)
            return text.substr(0, at);
        used = after;
        at = next;
    }
    return text;
}
