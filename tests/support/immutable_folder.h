#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <utility>

// A folder that stops taking changes while it lives, as one made read-only
// or on a disk remounted read-only does: its immutable flag is set, which
// binds root too (the tests run as root, whom permissions do not stop).
// Nothing can be created, renamed or removed in it; its files can still be
// written. Setting the flag needs a file system that has it (ext4, xfs,
// btrfs...) and the right to set it: where refused, Set() is false.
class ImmutableFolder {
public:
    explicit ImmutableFolder(std::string path) : m_Path(std::move(path)) {}
    ~ImmutableFolder() { Clear(); }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    bool Set() { return m_Set = Flag(true); }
    void Clear()
    {
        if (m_Set)
            m_Set = !Flag(false);
    }
    // Whether the flag can be set here at all (set and cleared again).
    bool Possible()
    {
        const bool possible = Set();
        Clear();
        return possible;
    }

private:
    bool Flag(bool on) const
    {
        const int fd = ::open(m_Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string m_Path;
    bool m_Set = false;
};
