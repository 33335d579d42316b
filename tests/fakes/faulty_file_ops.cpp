#include "fakes/faulty_file_ops.h"

#include <algorithm>
#include <cerrno>

int FaultyFileOps::CreateNew(const std::string& path)
{
    if (createError != 0)
        return createError;
    return m_Real.CreateNew(path);
}

int FaultyFileOps::Append(const void* data, std::size_t size, std::size_t& written)
{
    written = 0;
    const int count = appends.fetch_add(1) + 1;
    if (appendError != 0 && count > appendsBeforeError)
        return appendError;
    const auto* p = static_cast<const char*>(data);
    while (written < size) {
        std::size_t chunk = size - written;
        if (maxPerWrite != 0)
            chunk = std::min(chunk, maxPerWrite);
        if (spaceLeft == 0)
            return ENOSPC;
        chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, spaceLeft));
        std::size_t done = 0;
        const int error = m_Real.Append(p + written, chunk, done);
        written += done;
        spaceLeft -= done;
        if (error != 0)
            return error;
    }
    return 0;
}

int FaultyFileOps::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (writeAtError != 0)
        return writeAtError;
    if (offset == 0)
        headerWrites.fetch_add(1);
    return m_Real.WriteAt(offset, data, size);
}

int FaultyFileOps::Truncate(std::uint64_t size)
{
    return m_Real.Truncate(size);
}

int FaultyFileOps::Sync()
{
    if (syncError != 0)
        return syncError;
    syncs.fetch_add(1);
    headerWritesAtLastSync.store(headerWrites.load());
    return m_Real.Sync();
}

int FaultyFileOps::Close()
{
    return m_Real.Close();
}

int FaultyFileOps::Rename(const std::string& from, const std::string& to)
{
    if (renameError != 0)
        return renameError;
    return m_Real.Rename(from, to);
}

int FaultyFileOps::Remove(const std::string& path)
{
    return m_Real.Remove(path);
}

int FaultyFileOps::SyncFolder(const std::string& path)
{
    folderSyncs.fetch_add(1);
    return m_Real.SyncFolder(path);
}
