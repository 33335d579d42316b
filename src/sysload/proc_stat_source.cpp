#include "sysload/proc_stat_source.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The "cpu" line is the first; even with every field at 20 digits it fits.
constexpr std::size_t ReadSize = 1024;
constexpr int IdleField = 3;   // user, nice, system, idle, iowait, ...
constexpr int IowaitField = 4;
constexpr int FieldsNeeded = 4;
// user, nice, system, idle, iowait, irq, softirq, steal: guest and guest_nice
// after them are already counted in user and nice.
constexpr int FieldsSummed = 8;

} // namespace

bool ParseCpuLine(const char* text, std::size_t size, CpuSample& sample)
{
    std::size_t i = 0;
    if (size < 4 || text[0] != 'c' || text[1] != 'p' || text[2] != 'u' || text[3] != ' ')
        return false;
    i = 4;
    int field = 0;
    std::uint64_t idle = 0;
    std::uint64_t total = 0;
    while (i < size && text[i] != '\n') {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (text[i] < '0' || text[i] > '9')
            return false;
        std::uint64_t value = 0;
        while (i < size && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
            ++i;
        }
        if (field == IdleField || field == IowaitField)
            idle += value;
        if (field < FieldsSummed)
            total += value;
        ++field;
    }
    if (field < FieldsNeeded)
        return false;
    sample.idle = static_cast<std::int64_t>(idle);
    sample.total = static_cast<std::int64_t>(total);
    return true;
}

ProcStatSource::ProcStatSource(std::string path) : m_Path(std::move(path)) {}

bool ProcStatSource::Available()
{
    CpuSample sample;
    return Read(sample);
}

bool ProcStatSource::Read(CpuSample& sample)
{
    const int fd = ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[ReadSize];
    std::size_t got = 0;
    while (got < sizeof text) {
        const ssize_t n = ::read(fd, text + got, sizeof text - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ParseCpuLine(text, got, sample);
}
