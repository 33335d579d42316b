/*
 * Converts the program's UTF-8 text into the user's code page on its way to standard error.
 * TakeConverted walks the pending bytes. It gathers valid characters into runs for ToCodePage,
 * copies bytes that start no character unchanged, and keeps a character cut short at the end for
 * the next write. ConvertStandardError replaces stderr with a cookie stream that runs this loop
 * and writes the result to descriptor 2.
 */
#include "convert/local_stderr.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include "common/text_convert.h"

namespace {

// The length of the valid UTF-8 character at `at`, 0 when it is none, -1
// when `text` ends inside it.
int Utf8Length(const std::string& text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF start no valid character and give 0; 0xE3, for one,
    // asks for two continuation bytes.
    const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                       : 0;
    for (int i = 1; i < length; ++i) {
        // The end of the text is checked before the byte, so E3 81 at the end gives -1 and waits
        // for more input, not 0.
        if (at + static_cast<std::size_t>(i) >= text.size())
            return -1;
        if ((static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Converts the whole characters of `pending`, leaving a character cut short at its end.
std::string TakeConverted(std::string& pending, const std::string& codePage)
{
    std::string out, run;
    std::size_t at = 0;
    while (at < pending.size()) {
        const int length = Utf8Length(pending, at);
        if (length < 0)
            break;
        // The run so far is converted before the stray byte is copied, which keeps the output in
        // input order.
        if (length == 0) {
            out += ToCodePage(run, codePage, std::string::npos);
            run.clear();
            out += pending[at++];
            continue;
        }
        run.append(pending, at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
    }
    out += ToCodePage(run, codePage, std::string::npos);
    // Only the bytes walked are removed; after a -1 the cut-short tail stays in pending.
    pending.erase(0, at);
    return out;
}

struct Converting {
    std::string codePage;
    std::string pending;
};

bool WriteAll(const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string UserCodePage()
{
    const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!user)
        return "UTF-8";
    const std::string codePage = CodePageForCodeset(nl_langinfo_l(CODESET, user));
    freelocale(user);
    return codePage;
}

std::string InCodePage(const std::string& text, const std::string& codePage)
{
    std::string pending = text;
    return TakeConverted(pending, codePage) + pending;
}

void ConvertStandardError(const std::string& codePage)
{
    if (codePage == "UTF-8")
        return;
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
        auto* state = static_cast<Converting*>(cookie);
        state->pending.append(data, size);
        // The whole size is reported taken even while a tail waits in pending; only a failed write
        // to descriptor 2 gives -1.
        return WriteAll(TakeConverted(state->pending, state->codePage)) ? static_cast<ssize_t>(size) : -1;
    };
    static Converting state;  // as long as the process, as standard error
    state.codePage = codePage;
    std::FILE* stream = fopencookie(&state, "w", io);
    if (!stream)
        return;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    stderr = stream;
}
