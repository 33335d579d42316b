#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "record/posix_file_ops.h"

// Real files with failures on demand: a disk that fills up after a number
// of bytes, a write or a rename that fails, writes cut short.
class FaultyFileOps final : public FileOps {
public:
    int CreateNew(const std::string& path) override;
    int Append(const void* data, std::size_t size, std::size_t& written) override;
    int WriteAt(std::uint64_t offset, const void* data, std::size_t size) override;
    int Truncate(std::uint64_t size) override;
    int Sync() override;
    int Close() override;
    int Rename(const std::string& from, const std::string& to) override;
    int Remove(const std::string& path) override;
    int SyncFolder(const std::string& path) override;

    // Knobs (set before use; read from the writing thread).
    std::uint64_t spaceLeft = std::numeric_limits<std::uint64_t>::max(); // then ENOSPC
    int appendError = 0;        // every append fails with this after the first `appendsBeforeError`
    int appendsBeforeError = 0;
    int renameError = 0;
    int createError = 0;
    int syncError = 0;
    int writeAtError = 0;       // every header write fails with this
    std::size_t maxPerWrite = 0; // cut each append to this many bytes per system call (0: no cut)

    // What happened (safe to read from another thread).
    std::atomic<int> headerWrites{0};
    std::atomic<int> appends{0};
    std::atomic<int> syncs{0};
    std::atomic<int> headerWritesAtLastSync{0};
    std::atomic<int> folderSyncs{0};
    // Header writes that claimed more data than the last sync had put on
    // the disk (a power loss then leaves a header promising missing data).
    std::atomic<int> headersAheadOfSync{0};

private:
    PosixFileOps m_Real;
    std::uint64_t m_Size = 0;       // bytes in the open file
    std::uint64_t m_SyncedSize = 0; // of which the last sync put on the disk
};
