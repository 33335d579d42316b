#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A 1 MB tmpfs mounted over a folder for as long as it lives, for tests of a
// really full disk. Mounting needs root (the tests run as root in CI): where
// it is refused, Mounted() is false and the test skips.
class SmallDisk {
public:
    explicit SmallDisk(std::string path) : m_Path(std::move(path))
    {
        ::mkdir(m_Path.c_str(), 0755);
        m_Mounted = ::mount("tmpfs", m_Path.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk()
    {
        if (m_Mounted)
            ::umount2(m_Path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_Mounted; }
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

    // Takes all the free space but `leftBytes` with a file named "filler".
    bool FillLeaving(std::uint64_t leftBytes) const
    {
        struct statvfs disk {};
        if (::statvfs(m_Path.c_str(), &disk) != 0)
            return false;
        const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
        if (free < leftBytes)
            return false;
        std::ofstream(File("filler"), std::ios::binary) << std::string(free - leftBytes, '\0');
        return true;
    }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_Path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_Path;
    bool m_Mounted = false;
};
