/*
 * Makes a uniquely named folder in the system temporary directory, deletes it with everything in
 * it when the object goes, and lists the names it holds, sorted.
 */
#include "temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

TempFolder::TempFolder(const std::string& tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (tag + ".XXXXXX")).string();
    // mkdtemp fills in the XXXXXX in place; when it fails the path stays empty and the destructor
    // removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr)
        m_Path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code error;
    if (!m_Path.empty())
        std::filesystem::remove_all(m_Path, error);
}

std::vector<std::string> TempFolder::Names() const
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload gives an empty list for a folder that cannot be read, instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(m_Path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
