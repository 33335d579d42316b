/*
 * Checks one name for the playlist. CheckPlaylistFile makes the name absolute, stats it, and adds
 * either the path to input.files or a reason line to input.leftOut.
 */
#include "app/playlist_input.h"

#include <sys/stat.h>

#include <cerrno>

bool CheckPlaylistFile(const std::string& name, const std::string& cwd, PlaylistInput& input)
{
    std::string path = name;
    if (path.empty() || path.front() != '/')
        path = (cwd == "/" ? cwd : cwd + "/") + name;
    // stat, not open: opening a pipe waits for its writer.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        // ENOENT or ENOTDIR picks the first message; any other failure picks the second.
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        input.leftOut.push_back((missing ? "파일이 없습니다: " : "파일을 열 수 없습니다: ") + name);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        input.leftOut.push_back("파일이 아니어서 재생 목록에 넣지 않습니다: " + name);
        return false;
    }
    input.files.push_back(std::move(path));
    return true;
}

std::string LeftOutText(const PlaylistInput& input)
{
    std::string text;
    for (const std::string& line : input.leftOut)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}
