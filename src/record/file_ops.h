#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The file operations of the capture writer, one open file at a time, so
// that tests can make them fail (a full disk, a refused rename). Called from
// whichever thread drives the writer, one call at a time. Every operation
// returns 0 on success or an errno value.
class FileOps {
public:
    virtual ~FileOps() = default;

    // Creates `path` for writing; EEXIST when a file of that name exists.
    // The file stays locked (flock) until it is closed, so that nobody takes
    // it for a recording left behind while it is being written.
    virtual int CreateNew(const std::string& path) = 0;

    // Appends `size` bytes at the end of the file. On failure `written`
    // still says how many bytes reached the file before the error.
    virtual int Append(const void* data, std::size_t size, std::size_t& written) = 0;

    // Overwrites bytes in place; does not move the append position.
    virtual int WriteAt(std::uint64_t offset, const void* data, std::size_t size) = 0;

    // Cuts the file to `size` bytes; the next append goes to the new end.
    virtual int Truncate(std::uint64_t size) = 0;

    // Puts the written data on the disk.
    virtual int Sync() = 0;

    // Closes the open file. Harmless when none is open.
    virtual int Close() = 0;

    // Renames a closed file, never replacing another: EEXIST when a file of
    // the name `to` exists.
    virtual int Rename(const std::string& from, const std::string& to) = 0;

    // Removes a closed file.
    virtual int Remove(const std::string& path) = 0;

    // Puts the folder holding `path` on the disk, so that a rename in it
    // survives a power loss.
    virtual int SyncFolder(const std::string& path) = 0;
};
