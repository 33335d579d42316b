/*
 * Keeps a text list of recording folders, newest first. RecordingFolderOf turns a record path into
 * an absolute, normalised folder. LoadRecordingFolders reads the list, keeping only lines that
 * start with '/', dropping repeats and stopping at RememberedFoldersMax. RememberRecordingFolder
 * loads the list, moves the folder to the front, writes the result to a ".new" file and renames
 * that over the list.
 */
#include "record/recording_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

std::string RecordingFolderOf(const std::string& recordPath)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(recordPath, error);
    // When absolute() fails, the path is used as given and may stay relative;
    // RememberRecordingFolder then rejects it by its first character. lexically_normal folds
    // "a/./b/../c" into "a/c", so one folder is not listed under two spellings.
    const std::filesystem::path path = error ? std::filesystem::path(recordPath) : absolute.lexically_normal();
    return path.parent_path().string();
}

std::vector<std::string> LoadRecordingFolders(const std::string& listPath)
{
    std::vector<std::string> folders;
    std::ifstream in(listPath, std::ios::binary);
    std::string line;
    // A missing file leaves the stream failed, so the loop never runs and the list is empty.
    while (std::getline(in, line) && folders.size() < RememberedFoldersMax) {
        if (!line.empty() && line.front() == '/' && std::find(folders.begin(), folders.end(), line) == folders.end())
            folders.push_back(line);
    }
    return folders;
}

int RememberRecordingFolder(const std::string& listPath, const std::string& recordPath)
{
    const std::string folder = RecordingFolderOf(recordPath);
    // A newline would split the folder into two lines at the next load.
    if (folder.empty() || folder.front() != '/' || folder.find('\n') != std::string::npos)
        return EINVAL;
    std::vector<std::string> folders = LoadRecordingFolders(listPath);
    if (!folders.empty() && folders.front() == folder)
        return 0;  // the usual case: nothing to write
    folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
    folders.insert(folders.begin(), folder);
    // After the insert the list holds at most RememberedFoldersMax + 1 entries, so one resize
    // drops the oldest.
    if (folders.size() > RememberedFoldersMax)
        folders.resize(RememberedFoldersMax);

    std::error_code error;
    // A failure here is not checked; writing the temporary file then fails and is reported.
    std::filesystem::create_directories(std::filesystem::path(listPath).parent_path(), error);
    const std::string temporary = listPath + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const std::string& line : folders)
            out << line << '\n';
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return errno != 0 ? errno : EIO;
        }
    }
    // On POSIX, rename swaps the whole list in one step, so readers see either the old list or the
    // new one.
    if (std::rename(temporary.c_str(), listPath.c_str()) != 0) {
        const int renameError = errno;
        std::remove(temporary.c_str());
        return renameError;
    }
    return 0;
}
