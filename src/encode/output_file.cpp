#include "encode/output_file.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary files of the outputs being written, process-wide, so that
// a signal or the end of the process can remove them. Creating, renaming
// and removing one happen under the lock: none slips past an abandon.
class PendingFiles {
public:
    PendingFiles() { std::atexit(AbandonPendingOutputs); }

    std::mutex mutex;
    std::set<std::string> paths;
    bool abandoned = false;
};

// Never destroyed: detached workers may still be writing at process exit.
PendingFiles& Pending()
{
    static auto* files = new PendingFiles;
    return *files;
}

constexpr char TagLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t TagLength = 6;

std::string RandomTag()
{
    std::random_device device;
    std::string tag;
    for (std::size_t i = 0; i < TagLength; ++i)
        tag += TagLetters[device() % (sizeof TagLetters - 1)];
    return tag;
}

// "take.ogg" becomes "take.ogg.<tag>.part" beside it; a name too long for
// that becomes ".parlando-<tag>.part" in the same folder.
std::string TempPathFor(const std::string& target, const std::string& tag)
{
    const std::size_t nameStart = target.find_last_of('/') + 1;  // npos + 1 == 0
    const std::string suffix = "." + tag + ".part";
    if (target.size() - nameStart + suffix.size() <= NAME_MAX)
        return target + suffix;
    return target.substr(0, nameStart) + ".parlando-" + tag + ".part";
}

// The file that writing to `path` would write: the end of its symbolic
// links. A dangling link is replaced itself.
std::string ResolvedTarget(const std::string& path)
{
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// When this process began: a temporary file older than that is no
// conversion of this process.
const timespec ProcessStart = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

bool OlderThanProcess(const struct stat& entry)
{
    return entry.st_mtim.tv_sec < ProcessStart.tv_sec ||
           (entry.st_mtim.tv_sec == ProcessStart.tv_sec && entry.st_mtim.tv_nsec < ProcessStart.tv_nsec);
}

// "<name>.<tag>.part" of `name`, as TempPathFor makes it.
bool IsTempNameOf(const std::string& entry, const std::string& name)
{
    const std::string suffix = ".part";
    if (entry.size() != name.size() + 1 + TagLength + suffix.size() || entry.compare(0, name.size(), name) != 0 ||
        entry[name.size()] != '.' || entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string tag = entry.substr(name.size() + 1, TagLength);
    return tag.find_first_not_of(TagLetters) == std::string::npos;
}

// Removes the temporary files that conversions of `target` killed before
// their end (SIGKILL, a power loss) left beside it: only this program's
// names, older than this process, and not locked by a conversion still
// writing one (here or in another process).
void SweepStaleTempFiles(const std::string& target)
{
    const std::size_t nameStart = target.find_last_of('/') + 1;  // npos + 1 == 0
    const std::string folder = nameStart == 0 ? "." : target.substr(0, nameStart);
    const std::string name = target.substr(nameStart);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        if (!IsTempNameOf(entry->d_name, name))
            continue;
        const int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat file {};
        if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == geteuid() && OlderThanProcess(file) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(dir), entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

int RenameKeeping(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: a hard link fails just as well on an existing name.
    if (link(from.c_str(), to.c_str()) != 0)
        return -1;
    unlink(from.c_str());
    return 0;
}

}  // namespace

PendingOutput::~PendingOutput()
{
    Discard();
}

bool PendingOutput::Open(const std::string& target)
{
    m_Target = ResolvedTarget(target);
    // Found now, not at the rename after the whole encoding.
    if (m_Target.size() - (m_Target.find_last_of('/') + 1) > NAME_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    // What opening the target itself for writing would have refused.
    mode_t mode = 0666;
    bool keepMode = false;
    struct stat existing {};
    if (stat(m_Target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (faccessat(AT_FDCWD, m_Target.c_str(), W_OK, AT_EACCESS) != 0)
            return false;
        mode = existing.st_mode & 07777;
        keepMode = true;
    }

    SweepStaleTempFiles(m_Target);
    PendingFiles& pending = Pending();
    std::lock_guard lock(pending.mutex);
    if (pending.abandoned) {
        errno = ECANCELED;
        return false;
    }
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        m_TempPath = TempPathFor(m_Target, RandomTag());
        // A new file gets the user's umask as any new file does; a replaced one keeps its mode.
        fd = open(m_TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        m_TempPath.clear();
        return false;
    }
    // Held while the file is open: a sweep elsewhere leaves it alone.
    flock(fd, LOCK_EX | LOCK_NB);
    if (keepMode)
        fchmod(fd, mode);
    m_Stream = fdopen(fd, "wb");
    if (!m_Stream) {
        const int error = errno;
        close(fd);
        unlink(m_TempPath.c_str());
        m_TempPath.clear();
        errno = error;
        return false;
    }
    pending.paths.insert(m_TempPath);
    return true;
}

PendingOutput::CommitResult PendingOutput::Commit(bool keepExisting)
{
    if (!m_Stream) {
        errno = EBADF;
        return CommitResult::Failed;
    }
    // The data is on the disk before the name moves, so that a crash never
    // leaves the target's name on an empty file.
    std::FILE* stream = m_Stream;
    m_Stream = nullptr;
    bool written = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
    int error = errno;
    written = std::fclose(stream) == 0 && written;
    if (!written) {
        if (error == 0)
            error = errno;
        Discard();
        errno = error;
        return CommitResult::Failed;
    }

    PendingFiles& pending = Pending();
    std::unique_lock lock(pending.mutex);
    int result = -1;
    error = ECANCELED;
    if (!pending.abandoned) {
        result = keepExisting ? RenameKeeping(m_TempPath, m_Target)
                              : std::rename(m_TempPath.c_str(), m_Target.c_str());
        error = errno;
    }
    if (result == 0) {
        pending.paths.erase(m_TempPath);
        m_TempPath.clear();
        return CommitResult::Done;
    }
    lock.unlock();
    Discard();
    errno = error;
    return keepExisting && error == EEXIST ? CommitResult::TargetExists : CommitResult::Failed;
}

void PendingOutput::Discard()
{
    if (m_Stream) {
        std::fclose(m_Stream);
        m_Stream = nullptr;
    }
    if (m_TempPath.empty())
        return;
    PendingFiles& pending = Pending();
    std::lock_guard lock(pending.mutex);
    if (unlink(m_TempPath.c_str()) != 0 && errno != ENOENT) {
        m_LeftBehindError = errno;
        m_LeftBehind = m_TempPath;
        m_LeftBehindEmpty = truncate(m_TempPath.c_str(), 0) == 0;
    }
    pending.paths.erase(m_TempPath);
    m_TempPath.clear();
}

void AbandonPendingOutputs()
{
    PendingFiles& pending = Pending();
    std::lock_guard lock(pending.mutex);
    pending.abandoned = true;
    for (const std::string& path : pending.paths)
        unlink(path.c_str());
    pending.paths.clear();
}
