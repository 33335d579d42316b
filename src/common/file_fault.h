#pragma once

#include <string>

// What a failed file operation means to the user, from its errno value.
enum class FileFault {
    DiskFull,          // no space left (or the quota is used up)
    FolderNotWritable, // no permission, or a read-only file system
    FileInUse,         // another program holds the file
    Other,
};

FileFault ClassifyFileError(int error);

// One Korean sentence saying why, for a message box: the fault's own words,
// or the system's text of `error` for any other.
std::string FileFaultText(int error);
