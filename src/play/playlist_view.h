#pragma once

#include <string>

// What shows the playlist: list control 1040 in the window, a recording
// double in tests. Called on the window's thread only.
class PlaylistView {
public:
    virtual ~PlaylistView() = default;

    // Shows a new item at `index` (0 to the item count) with `displayName`,
    // a file name in the local 8-bit encoding of file names.
    virtual void InsertItem(int index, const std::string& displayName) = 0;

    // Removes item `index` (0 to the item count - 1); the items after it
    // move up one place.
    virtual void DeleteItem(int index) = 0;
};
