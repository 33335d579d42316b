/*
 * Builds the temporary recording path from the saved file's folder and stem, a Korean marker word,
 * the start time and an optional attempt number. The Korean words go through ToCodePage, so they
 * are in the file names' code page.
 */
#include "record/temporary_path.h"

#include <cstdio>

#include "common/text_convert.h"

namespace {

std::string InCodePage(const char* utf8, const std::string& codeset)
{
    return ToCodePage(utf8, codeset, 64);
}

} // namespace

std::string TemporaryRecordingPath(const std::string& recordPath, const std::tm& began, int attempt,
                                   const std::string& codeset)
{
    const std::size_t slash = recordPath.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    std::string stem = recordPath.substr(nameAt);
    const std::size_t dot = stem.rfind('.');
    // dot > 0 keeps a name that begins with its only dot, such as ".wav", whole instead of cutting
    // it to an empty stem.
    if (dot != std::string::npos && dot > 0)
        stem.resize(dot);
    if (stem.empty() || stem == "." || stem == "..")
        stem = InCodePage("녹음", codeset);

    char stamp[48];
    // tm_year counts years from 1900 and tm_mon counts months from 0, hence the offsets.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", began.tm_year + 1900,
                  began.tm_mon + 1, began.tm_mday, began.tm_hour, began.tm_min, began.tm_sec);
    std::string path = recordPath.substr(0, nameAt) + stem + "." + InCodePage("녹음중", codeset) + "-" + stamp;
    if (attempt > 0)
        path += "-" + std::to_string(attempt);
    return path + ".wav";
}
