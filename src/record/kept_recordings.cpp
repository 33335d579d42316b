#include "record/kept_recordings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/text_convert.h"
#include "record/posix_file_ops.h"
#include "record/wav_header.h"

namespace {

constexpr int MaxNameAttempts = 100;

std::string InCodePage(const char* utf8, const std::string& codeset)
{
    return ToCodePage(utf8, codeset, 64);
}

bool Digits(const std::string& s, std::size_t at, std::size_t count)
{
    if (at + count > s.size())
        return false;
    return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(at),
                       s.begin() + static_cast<std::ptrdiff_t>(at + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Where ".<marker>-" starts in a file name of the form
// "<stem>.<marker>-YYYYMMDD-HHMMSS[-N].wav"; npos when it is not one.
std::size_t MarkerAt(const std::string& name, const std::string& marker)
{
    const std::string infix = "." + marker + "-";
    const std::size_t at = name.rfind(infix);
    if (at == std::string::npos || name.size() < 4 || name.compare(name.size() - 4, 4, ".wav") != 0)
        return std::string::npos;
    std::size_t i = at + infix.size();
    if (!Digits(name, i, 8) || name.size() <= i + 8 || name[i + 8] != '-' || !Digits(name, i + 9, 6))
        return std::string::npos;
    i += 15;
    if (i < name.size() - 4) {
        // "-<attempt>"
        if (name[i] != '-' || i + 1 >= name.size() - 4 || !Digits(name, i + 1, name.size() - 4 - i - 1))
            return std::string::npos;
    }
    return at;
}

std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

int Get16(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

// What the file's header and size say, when they are the recorder's own:
// the format and the whole frames on disk.
bool ReadOurRecording(int fd, WaveFormat& format, std::uint64_t& dataBytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t h[WavHeaderSize];
    if (fileSize < WavHeaderSize || ::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h))
        return false;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || Get32(h + 16) != 16
        || std::memcmp(h + 36, "data", 4) != 0)
        return false;
    WaveFormat f;
    f.formatTag = Get16(h + 20);
    f.channels = Get16(h + 22);
    f.samplesPerSec = static_cast<int>(std::min<std::uint32_t>(Get32(h + 24), 0x7FFFFFFF));
    f.avgBytesPerSec = static_cast<int>(std::min<std::uint32_t>(Get32(h + 28), 0x7FFFFFFF));
    f.blockAlign = Get16(h + 32);
    f.bitsPerSample = Get16(h + 34);
    if (!IsWritableFormat(f))
        return false;
    const std::uint64_t stated = Get32(h + 40);
    const std::uint64_t riff = Get32(h + 4);
    const auto frame = static_cast<std::uint64_t>(f.blockAlign);
    // The recorder's headers state whole frames that are on disk, and a RIFF
    // size without chunks of any other kind.
    const bool padded = riff == 37 + stated && stated % 2 == 1;
    if ((riff != 36 + stated && !padded) || stated % frame != 0)
        return false;
    const std::uint64_t onDisk = std::min<std::uint64_t>(fileSize - WavHeaderSize, WavMaxDataBytes) / frame * frame;
    // A completed file (pad byte and all) has its final header; otherwise
    // the data on disk counts. Either way no more than is there: after a
    // power loss a header may claim data that never reached the disk.
    dataBytes = padded ? std::min(stated, onDisk) : onDisk;
    format = f;
    return true;
}

// Opens `path` itself (no link followed), for reading or for writing.
int OpenRecording(const std::string& path, bool write)
{
    return ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// A lock on the whole file unless a recording in progress holds it.
bool LockUnlessInUse(int fd, int how)
{
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

std::string RecoveredPath(const std::string& path, const std::string& codeset, int attempt)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(nameAt);
    const std::string marker = InCodePage("녹음중", codeset);
    const std::size_t at = MarkerAt(name, marker);
    if (at == std::string::npos)
        return {};
    std::string recovered = name.substr(0, at + 1) + InCodePage("복구됨", codeset)
        + name.substr(at + 1 + marker.size(), name.size() - 4 - (at + 1 + marker.size()));
    if (attempt > 0)
        recovered += "-" + std::to_string(attempt);
    return path.substr(0, nameAt) + recovered + ".wav";
}

std::vector<KeptRecording> FindKeptRecordings(const std::string& recordPath, const std::string& codeset)
{
    std::vector<KeptRecording> found;
    std::error_code error;
    const std::size_t slash = recordPath.rfind('/');
    const std::string folderPart = slash == std::string::npos ? "." : recordPath.substr(0, slash + 1);
    const std::filesystem::path absolute = std::filesystem::absolute(folderPart, error);
    std::string folder = error ? folderPart : absolute.lexically_normal().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';

    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return found;
    const std::string marker = InCodePage("녹음중", codeset);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (MarkerAt(name, marker) == std::string::npos)
            continue;
        KeptRecording kept;
        kept.path = folder + name;
        const int fd = OpenRecording(kept.path, false);
        if (fd < 0)
            continue;
        // A shared lock: refused while a recording writes the file.
        const bool ours = LockUnlessInUse(fd, LOCK_SH) && ReadOurRecording(fd, kept.format, kept.dataBytes);
        ::close(fd);
        if (ours && kept.dataBytes > 0)
            found.push_back(kept);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const KeptRecording& a, const KeptRecording& b) { return a.path < b.path; });
    return found;
}

int RecoverRecording(const std::string& path, const std::string& codeset, std::string& recoveredPath)
{
    if (RecoveredPath(path, codeset, 0).empty())
        return EINVAL;
    const int fd = OpenRecording(path, true);
    if (fd < 0)
        return errno;
    // Held until the file has its new name, so that two windows starting at
    // once do not both take it.
    if (!LockUnlessInUse(fd, LOCK_EX)) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return error;
    }
    WaveFormat format;
    std::uint64_t dataBytes = 0;
    if (!ReadOurRecording(fd, format, dataBytes) || dataBytes == 0) {
        ::close(fd);
        return EINVAL;
    }
    // The new name needs a folder we may write to: found out before the file
    // is changed, so that a refusal leaves it exactly as it was.
    if (::faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Whole frames only, then the pad byte RIFF wants after odd-sized data.
    const bool padded = dataBytes % 2 == 1;
    int error = 0;
    if (::ftruncate(fd, static_cast<off_t>(WavHeaderSize + dataBytes)) != 0)
        error = errno;
    if (error == 0 && padded) {
        const std::uint8_t zero = 0;
        error = WriteAllAt(fd, &zero, 1, WavHeaderSize + dataBytes);
    }
    if (error == 0) {
        const auto header = MakeWavHeader(format, static_cast<std::uint32_t>(dataBytes), padded);
        error = WriteAllAt(fd, header.data(), header.size(), 0);
    }
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    std::string target;
    error = EEXIST;
    for (int attempt = 0; attempt < MaxNameAttempts && error == EEXIST; ++attempt) {
        target = RecoveredPath(path, codeset, attempt);
        error = RenameWithoutReplacing(path, target);
    }
    if (error == 0)
        SyncFolderOf(target);
    ::close(fd);
    if (error != 0)
        return error;
    recoveredPath = target;
    return 0;
}
