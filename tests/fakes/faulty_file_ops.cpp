/*
 * Wraps the real POSIX file operations and injects failures set by the knobs. It tracks how many
 * bytes the open file holds and how many of them the last successful sync made durable. Each
 * header write at offset 0 is compared with the synced size, which shows whether a header ever
 * claimed data not yet on disk.
 */
#include "fakes/faulty_file_ops.h"

#include <algorithm>
#include <cerrno>

int FaultyFileOps::CreateNew(const std::string& path)
{
    if (createError != 0)
        return createError;
    // The size counters start again for each new file, before the real create, which may still
    // fail.
    m_Size = 0;
    m_SyncedSize = 0;
    return m_Real.CreateNew(path);
}

int FaultyFileOps::Append(const void* data, std::size_t size, std::size_t& written)
{
    // written counts only bytes that reached the real file, so a caller sees 0 when the injected
    // error fires.
    written = 0;
    // The count starts at 1. With appendsBeforeError 2, the first two appends go through and every
    // later one fails.
    const int count = appends.fetch_add(1) + 1;
    if (appendError != 0 && count > appendsBeforeError)
        return appendError;
    const auto* p = static_cast<const char*>(data);
    while (written < size) {
        std::size_t chunk = size - written;
        if (maxPerWrite != 0)
            chunk = std::min(chunk, maxPerWrite);
        // This runs after part of the data may already be written. For example, 10 bytes with
        // spaceLeft 4 write 4 bytes, then fail with ENOSPC and written 4.
        if (spaceLeft == 0)
            return ENOSPC;
        chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, spaceLeft));
        std::size_t done = 0;
        const int error = m_Real.Append(p + written, chunk, done);
        written += done;
        spaceLeft -= done;
        m_Size += done;
        if (error != 0)
            return error;
    }
    return 0;
}

int FaultyFileOps::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (writeAtError != 0)
        return writeAtError;
    // Only writes at offset 0 count as header writes.
    if (offset == 0) {
        headerWrites.fetch_add(1);
        // The data size field of the canonical 44-byte header.
        const auto* h = static_cast<const std::uint8_t*>(data);
        if (size >= 44) {
            // The four bytes are read as a little-endian unsigned value.
            const std::uint64_t claimed = static_cast<std::uint64_t>(h[40]) | (static_cast<std::uint64_t>(h[41]) << 8) |
                                          (static_cast<std::uint64_t>(h[42]) << 16) |
                                          (static_cast<std::uint64_t>(h[43]) << 24);
            // A header claiming 0 bytes never counts, whatever has been synced.
            if (44 + claimed > m_SyncedSize && claimed > 0)
                headersAheadOfSync.fetch_add(1);
        }
    }
    const int error = m_Real.WriteAt(offset, data, size);
    if (error == 0)
        m_Size = std::max<std::uint64_t>(m_Size, offset + size);
    return error;
}

int FaultyFileOps::Truncate(std::uint64_t size)
{
    const int error = m_Real.Truncate(size);
    if (error == 0) {
        m_Size = size;
        // Shrinking the file also shrinks the durable part; growing it adds nothing durable.
        m_SyncedSize = std::min(m_SyncedSize, size);
    }
    return error;
}

int FaultyFileOps::Sync()
{
    // An injected failure is not counted as a sync.
    if (syncError != 0)
        return syncError;
    syncs.fetch_add(1);
    // This is recorded before the real sync, even if that sync then fails. m_SyncedSize, however,
    // moves only on success.
    headerWritesAtLastSync.store(headerWrites.load());
    const int error = m_Real.Sync();
    if (error == 0)
        m_SyncedSize = m_Size;
    return error;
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
