#pragma once

#include "app/free_space.h"

// Free space from statvfs: the blocks available to unprivileged users.
class StatvfsFreeSpace final : public FreeSpaceSource {
public:
    bool FreeBytes(const std::string& path, std::uint64_t& bytes) override;
};
