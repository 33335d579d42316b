#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What a way into the playlist brought: the files it may list, and a line
// for each name left out (why, and the name as it was given).
struct PlaylistInput {
    std::vector<std::string> files;  // absolute paths, in their order
    std::vector<std::string> leftOut;
};

// The one check of every way into the playlist (command line, hand-over,
// the bus's Open and OpenUri, a drop, the open dialog): existing regular
// files only. `name` is made absolute against `cwd`. Nothing is opened, so
// a named pipe or a device can never block the window's thread. False when
// the name was left out.
bool CheckPlaylistFile(const std::string& name, const std::string& cwd, PlaylistInput& input);

// The lines of `input.leftOut`, one per line.
std::string LeftOutText(const PlaylistInput& input);
