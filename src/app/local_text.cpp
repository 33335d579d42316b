#include "app/local_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace {

// Converts the whole of `utf8`, or reports failure for an unknown codeset.
bool Convert(const std::string& utf8, const std::string& codeset, std::string* out)
{
    iconv_t cd = iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out->clear();
    std::string input = utf8;
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[512];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out->append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Not even transliterable: one '?' for the character, then go on.
            out->push_back('?');
            std::size_t skip = 1;
            while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0u) == 0x80u)
                ++skip;
            in += skip;
            inLeft -= skip;
        }
    }
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // closing shift sequence, if any
    out->append(buffer, static_cast<std::size_t>(outPtr - buffer));
    iconv_close(cd);
    return true;
}

std::string Encode(const QString& text, const std::string& codeset)
{
    const std::string utf8 = text.toStdString();
    std::string converted;
    return Convert(utf8, codeset, &converted) ? converted : utf8;
}

}  // namespace

std::string ToCodePage(const QString& text, const std::string& codeset, std::size_t maxBytes)
{
    std::string whole = Encode(text, codeset);
    if (whole.size() <= maxBytes)
        return whole;
    // Drop whole characters from the end until the rest fits; every
    // character takes at least one byte, so start no longer than maxBytes.
    qsizetype length = std::min(text.size(), static_cast<qsizetype>(maxBytes));
    while (length > 0) {
        if (length < text.size() && text.at(length).isLowSurrogate()) {
            --length;
            continue;
        }
        std::string shorter = Encode(text.left(length), codeset);
        if (shorter.size() <= maxBytes)
            return shorter;
        --length;
    }
    return std::string();
}
