#include "record/posix_file_ops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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
    m_Fd = fd;
    return 0;
}

int PosixFileOps::Append(const void* data, std::size_t size, std::size_t& written)
{
    written = 0;
    if (m_Fd < 0)
        return EBADF;
    const auto* p = static_cast<const char*>(data);
    while (written < size) {
        const ssize_t n = ::write(m_Fd, p + written, size - written);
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

int PosixFileOps::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (m_Fd < 0)
        return EBADF;
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_Fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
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
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
