#pragma once

#include "record/file_ops.h"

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

private:
    int m_Fd = -1;
};
