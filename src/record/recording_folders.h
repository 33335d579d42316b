#pragma once

#include <string>
#include <vector>

// The folders recordings were started in, newest first, kept in a small text
// file (one absolute folder a line) so that a recording a crash left in any
// of them can be offered back at a later start, wherever that starts.
inline constexpr std::size_t RememberedFoldersMax = 20;

// The folders listed in `listPath`; none when it does not exist.
std::vector<std::string> LoadRecordingFolders(const std::string& listPath);

// Puts the folder of `recordPath` (made absolute) first in `listPath`,
// creating the file and its folder as needed, keeping at most
// RememberedFoldersMax. The file is replaced whole, never left half-written.
// 0 or an errno value.
int RememberRecordingFolder(const std::string& listPath, const std::string& recordPath);

// The absolute folder of `recordPath`.
std::string RecordingFolderOf(const std::string& recordPath);
