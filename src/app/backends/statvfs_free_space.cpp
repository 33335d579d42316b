#include "app/backends/statvfs_free_space.h"

#include <sys/statvfs.h>

bool StatvfsFreeSpace::FreeBytes(const std::string& path, std::uint64_t& bytes)
{
    // A file not made yet (RecordPath before its recording) is asked for by
    // the folder it will be in.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return false;
    bytes = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
    return true;
}
