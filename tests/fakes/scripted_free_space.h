#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/free_space.h"

// Free space as scripted; keeps the paths it was asked about.
class ScriptedFreeSpace final : public FreeSpaceSource {
public:
    bool FreeBytes(const std::string& path, std::uint64_t& bytes) override
    {
        asked.push_back(path);
        if (!known)
            return false;
        bytes = freeBytes;
        return true;
    }

    bool known = true;
    std::uint64_t freeBytes = 0;
    std::vector<std::string> asked;
};
