#include "record/posix_file_ops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

PosixFileOps::~PosixFileOps()
{
    Close();
}

int PosixFileOps::CreateNew(const std::string& path)
{
    if (m_Fd >= 0)
        return EBUSY;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    // Someone looking for recordings left behind may hold it for a moment
    // (it is empty, so they leave it alone): wait for them.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return error;
    }
    m_Fd = fd;
    return 0;
}

namespace {

// Writes all of `size` bytes, at the file position (offset < 0) or at
// `offset`, going on after short writes and interrupts. `written` counts
// what reached the file. Returns 0 or an errno value.
int WriteAll(int fd, const char* p, std::size_t size, long long offset, std::size_t& written)
{
    written = 0;
    while (written < size) {
        const ssize_t n = offset < 0
            ? ::write(fd, p + written, size - written)
            : ::pwrite(fd, p + written, size - written, static_cast<off_t>(offset) + static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int PosixFileOps::Append(const void* data, std::size_t size, std::size_t& written)
{
    written = 0;
    if (m_Fd < 0)
        return EBADF;
    return WriteAll(m_Fd, static_cast<const char*>(data), size, -1, written);
}

int PosixFileOps::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (m_Fd < 0)
        return EBADF;
    std::size_t written = 0;
    return WriteAll(m_Fd, static_cast<const char*>(data), size, static_cast<long long>(offset), written);
}

int PosixFileOps::Truncate(std::uint64_t size)
{
    if (m_Fd < 0)
        return EBADF;
    if (::ftruncate(m_Fd, static_cast<off_t>(size)) != 0)
        return errno;
    if (::lseek(m_Fd, static_cast<off_t>(size), SEEK_SET) < 0)
        return errno;
    return 0;
}

int PosixFileOps::Sync()
{
    if (m_Fd < 0)
        return EBADF;
    return ::fdatasync(m_Fd) == 0 ? 0 : errno;
}

int PosixFileOps::Close()
{
    if (m_Fd < 0)
        return 0;
    const int fd = m_Fd;
    m_Fd = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

int PosixFileOps::Rename(const std::string& from, const std::string& to)
{
    return RenameWithoutReplacing(from, to);
}

int PosixFileOps::Remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int PosixFileOps::SyncFolder(const std::string& path)
{
    return SyncFolderOf(path);
}

int RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    // A file system without the flag: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOSYS)
        return linkError;
    // Neither (a FAT stick): look, then rename; only a file made in between
    // can still be replaced.
    struct stat taken {};
    if (::lstat(to.c_str(), &taken) == 0)
        return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int SyncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}
