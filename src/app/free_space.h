#pragma once

#include <cstdint>
#include <string>

// How much the disk can still take.
class FreeSpaceSource {
public:
    virtual ~FreeSpaceSource() = default;

    // Called on the window's thread (once a second while recording). The
    // bytes a user may still write on the file system that holds `path` (a
    // file or a folder, in the local encoding of file names); false when that
    // cannot be told.
    virtual bool FreeBytes(const std::string& path, std::uint64_t& bytes) = 0;
};
