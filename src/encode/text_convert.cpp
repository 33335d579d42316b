#include "encode/text_convert.h"

#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <iconv.h>
#include <langinfo.h>

#include "encode/console.h"
#include "encode/encode_job.h"

namespace {

constexpr const char* Utf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

const char* CodesetOrLocal(const char* codeset, std::string& local)
{
    if (codeset)
        return codeset;
    local = LocalCodeset();
    return local.c_str();
}

void ReportTranslationError(int error)
{
    std::fprintf(ConsoleStream(), "Unicode translation error %d\n", error);
}

}  // namespace

void EnsureLocale()
{
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_ALL, ""); });
}

std::string LocalCodeset()
{
    EnsureLocale();
    const std::string codeset = nl_langinfo(CODESET);
    // The plain "C" locale says ASCII; Hangul typed into the window must survive.
    if (codeset == "ANSI_X3.4-1968" || codeset == "ASCII")
        return "UTF-8";
    return codeset;
}

char* ToUtf8(const char* text, const char* codeset)
{
    std::string local;
    iconv_t cd = iconv_open(Utf16Native, CodesetOrLocal(codeset, local));
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ReportTranslationError(errno);
        return nullptr;
    }
    // A byte of the code page never gives more than two UTF-16 units.
    const std::size_t length = std::strlen(text);
    const std::size_t units = length * 2 + 1;
    auto* wide = static_cast<char16_t*>(std::calloc(units, sizeof(char16_t)));
    if (!wide) {
        iconv_close(cd);
        std::fprintf(ConsoleStream(), "Out of memory processing string to UTF8\n");
        return nullptr;
    }
    char* in = const_cast<char*>(text);
    std::size_t inLeft = length;
    char* out = reinterpret_cast<char*>(wide);
    std::size_t outLeft = (units - 1) * sizeof(char16_t);
    const std::size_t converted = iconv(cd, &in, &inLeft, &out, &outLeft);
    const int error = errno;
    iconv_close(cd);
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0) {
        std::free(wide);
        ReportTranslationError(error);
        return nullptr;
    }
    char* utf8 = Utf16ToUtf8(wide);
    std::free(wide);
    return utf8;
}

char* Utf16ToUtf8(const char16_t* text)
{
    auto isHigh = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    auto isLow = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };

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
            put(0xC0 | (unit >> 6));
            put(0x80 | (unit & 0x3F));
        } else if (isHigh(p[0]) && isLow(p[1])) {
            const unsigned cp = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<unsigned>(p[1]) - 0xDC00);
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
            ++p;
        } else {
            put(0xE0 | (unit >> 12));
            put(0x80 | ((unit >> 6) & 0x3F));
            put(0x80 | (unit & 0x3F));
        }
    }
    *out = 0;
    return reinterpret_cast<char*>(utf8);
}

std::string CutLocalText(const std::string& text, std::size_t maxBytes, const char* codeset)
{
    if (text.size() <= maxBytes)
        return text;
    std::string local;
    iconv_t cd = iconv_open(Utf16Native, CodesetOrLocal(codeset, local));
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text.substr(0, maxBytes);
    // Converting the first maxBytes bytes stops with EINVAL at a character
    // that the cut would split: cut before it.
    std::vector<char> scratch(maxBytes * 2 * sizeof(char16_t) + 16);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = maxBytes;
    char* out = scratch.data();
    std::size_t outLeft = scratch.size();
    std::size_t cut = maxBytes;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) && errno == EINVAL)
        cut = maxBytes - inLeft;
    iconv_close(cd);
    return text.substr(0, cut);
}
