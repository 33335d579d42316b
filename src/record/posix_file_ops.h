#pragma once

#include "record/file_ops.h"

// Renames `from` to `to` unless a file of the name `to` exists (EEXIST then).
// 0 or an errno value.
int RenameWithoutReplacing(const std::string& from, const std::string& to);

// fsync of the folder that holds `path`. 0 or an errno value.
int SyncFolderOf(const std::string& path);

// FileOps over POSIX file descriptors.
class PosixFileOps final : public FileOps {
public:
    PosixFileOps() = default;
    ~PosixFileOps() override;
    PosixFileOps(const PosixFileOps&) = delete;
    PosixFileOps& operator=(const PosixFileOps&) = delete;

    int CreateNew(const std::string& path) override;
    int Append(const void* data, std::size_t size, std::size_t& written) override;
    int WriteAt(std::uint64_t offset, const void* data, std::size_t size) override;
    int Truncate(std::uint64_t size) override;
    int Sync() override;
    int Close() override;
    int Rename(const std::string& from, const std::string& to) override;
    int Remove(const std::string& path) override;
    int SyncFolder(const std::string& path) override;

private:
    int m_Fd = -1;
};
