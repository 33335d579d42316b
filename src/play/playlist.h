#pragma once

#include <array>
#include <mutex>
#include <string>

#include "play/playlist_view.h"

// The files the player can play: a table of paths and the list that shows
// their names. Items stay in the order they came; the same path may come
// any number of times. Changed on the window's thread only; the decoding
// thread copies a path with PathAt, under the lock every change holds.
class Playlist {
public:
    static constexpr int Capacity = 100;

    // `view` must outlive the playlist.
    explicit Playlist(PlaylistView& view);

    // The one way in: LastItem grows by one, `path` is stored at that index
    // and the view shows its display name there. False when the table is
    // full: nothing changes then.
    bool Add(const std::string& path);

    // Index of the last item; -1 when the list is empty. Window's thread.
    int LastItem() const { return m_LastItem; }

    // A copy of entry `index`; empty outside the table. Any thread.
    std::string PathAt(int index) const;

private:
    PlaylistView& m_View;
    mutable std::mutex m_Lock;
    // Entries beyond LastItem keep old paths until new items overwrite them.
    std::array<std::string, Capacity> PlaylistPaths;
    int m_LastItem = -1;
};

// The part of `path` after its last '/'; the whole path when it has none.
std::string DisplayName(const std::string& path);
