/*
 * Converts text between the locale's codeset and UTF-8 with iconv, through a scoped converter that
 * loops over a fixed output buffer. Codeset names are normalised, so EUC-KR maps to CP949 and
 * ASCII or an empty name maps to UTF-8. Conversion to a code page transliterates and writes '?'
 * for what it cannot. Display conversion puts U+FFFD for bad bytes. CutLocalText trims to a byte
 * limit without splitting a character, checked by decoding to UTF-16LE.
 */
#include "common/text_convert.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <mutex>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// An open converter, closed with its scope.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : m_Cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter()
    {
        if (Ok())
            iconv_close(m_Cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return m_Cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of [*in, *in + *inLeft) as it can, appending to `out`.
    // Returns 0 or the errno value that stopped it (never E2BIG).
    int Run(char** in, std::size_t* inLeft, std::string* out)
    {
        // A full buffer stops iconv with E2BIG: the buffer is appended and the loop resumes where
        // iconv stopped, so output of any length fits.
        char buffer[1024];
        for (;;) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(m_Cd, in, inLeft, &outPtr, &outLeft);
            // errno is saved at once, before append can change it.
            const int error = errno;
            out->append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc != static_cast<std::size_t>(-1))
                return 0;
            if (error != E2BIG)
                return error;
        }
    }

    // The closing shift sequence of stateful code pages.
    void Finish(std::string* out)
    {
        char buffer[64];
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // Null input asks iconv for the sequence that returns the converter to its initial state.
        iconv(m_Cd, nullptr, nullptr, &outPtr, &outLeft);
        out->append(buffer, static_cast<std::size_t>(outPtr - buffer));
    }

private:
    iconv_t m_Cd;
};

std::string Normalised(const std::string& name)
{
    std::string key;
    // "euc_kr" becomes "EUCKR"; dots stay, so ANSI_X3.4-1968 becomes ANSIX3.41968.
    for (const char c : name)
        if (c != '-' && c != '_')
            key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return key;
}

// Length of the UTF-8 character starting at `text` (1 for a stray byte).
std::size_t Utf8CharLength(const char* text, std::size_t left)
{
    std::size_t length = 1;
    while (length < left && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u)
        ++length;
    return length;
}

}  // namespace

void EnsureLocale()
{
    static std::once_flag once;
    // Once per process, so concurrent callers do not race on setlocale.
    std::call_once(once, [] { std::setlocale(LC_ALL, ""); });
}

std::string CodePageForCodeset(const std::string& codeset)
{
    const std::string key = Normalised(codeset);
    if (key == "EUCKR")
        return "CP949";
    if (key == "ANSIX3.41968" || key == "ASCII" || key == "USASCII" || key.empty())
        return "UTF-8";
    return codeset;
}

std::string LocalCodeset()
{
    EnsureLocale();
    return CodePageForCodeset(nl_langinfo(CODESET));
}

bool ConvertText(const std::string& text, const char* from, const char* to, std::string* out, int* error)
{
    out->clear();
    Converter cd(to, from);
    if (!cd.Ok()) {
        *error = errno;
        return false;
    }
    // Copied because iconv takes a non-const input pointer.
    std::string input = text;
    char* in = input.data();
    std::size_t inLeft = input.size();
    // On an invalid or incomplete sequence, the output so far stays in `out` but false is
    // returned.
    if (const int failed = cd.Run(&in, &inLeft, out)) {
        *error = failed;
        return false;
    }
    cd.Finish(out);
    return true;
}

std::string CutLocalText(const std::string& text, std::size_t maxBytes, const std::string& codeset)
{
    if (text.size() <= maxBytes)
        return text;
    Converter cd("UTF-16LE", codeset);
    // Without a converter the cut falls at the byte limit, whatever the characters.
    if (!cd.Ok())
        return text.substr(0, maxBytes);
    // Converting the first maxBytes bytes stops with EINVAL at a character
    // that the cut would split: cut before it.
    std::string head = text.substr(0, maxBytes);
    char* in = head.data();
    std::size_t inLeft = head.size();
    std::string scratch;
    const int error = cd.Run(&in, &inLeft, &scratch);
    // UTF-8 "가나" (6 bytes) cut to 4: iconv converts 3 bytes and stops with EINVAL on the 1 left,
    // so 3 are kept.
    return text.substr(0, error == EINVAL ? maxBytes - inLeft : maxBytes);
}

std::string ToCodePage(const std::string& utf8, const std::string& codeset, std::size_t maxBytes)
{
    std::string converted;
    // //TRANSLIT lets iconv approximate characters the code page lacks before one has to become
    // '?'.
    Converter cd(codeset + "//TRANSLIT", "UTF-8");
    if (!cd.Ok()) {
        converted = utf8;
        // Without the converter the UTF-8 text is kept and only cut.
        return CutLocalText(converted, maxBytes, "UTF-8");
    }
    std::string input = utf8;
    char* in = input.data();
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        if (cd.Run(&in, &inLeft, &converted) == 0)
            break;
        // Not even transliterable: one '?' for the character, then go on.
        converted.push_back('?');
        // The failing character is skipped whole, so one '?' stands for all its bytes.
        const std::size_t skip = Utf8CharLength(in, inLeft);
        in += skip;
        inLeft -= skip;
    }
    cd.Finish(&converted);
    // The byte limit is applied after conversion, at the code page's own character boundaries.
    return CutLocalText(converted, maxBytes, codeset);
}

std::string ToDisplayText(const std::string& text, const std::string& codeset)
{
    Converter local("UTF-8", codeset);
    Converter utf8("UTF-8", "UTF-8");
    // An unknown codeset falls back to UTF-8 to UTF-8, which still catches invalid bytes.
    Converter& cd = local.Ok() ? local : utf8;
    if (!cd.Ok())
        return text;
    std::string out;
    std::string input = text;
    char* in = input.data();
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        if (cd.Run(&in, &inLeft, &out) == 0)
            break;
        out += kReplacement;  // one byte that starts no character
        // Only one byte is skipped, so each bad byte gets its own replacement and decoding resumes
        // at the next.
        ++in;
        --inLeft;
    }
    cd.Finish(&out);
    return out;
}
