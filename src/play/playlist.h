#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "play/playlist_view.h"

class Prompt;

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

    // Adds `paths` in their order (the open dialog's files, the accepted
    // files of a drop). The first that no longer fits stops it with
    // "재생 목록이 가득 찼습니다. 100개까지 담을 수 있습니다.".
    void AddAll(const std::vector<std::string>& paths, Prompt& prompt);

    // Removes item `index` (the Delete key's first selected item): the
    // paths after it move one place down, so that entry i again belongs to
    // item i. `current` (the transport's current item) moves down with its
    // item when one before it goes, so that the file playing stays the one
    // played again; when it is the item removed it stays where it is. The
    // view hears of it once the table has changed. An index without an
    // item changes nothing.
    void DeleteItem(int index, std::atomic<int>& current);

    // Removes every item, the last first. The table keeps its paths: a file
    // being played goes on, and plays again from its old entry.
    void Clear();

    // Index of the last item; -1 when the list is empty. Window's thread.
    int LastItem() const { return m_LastItem; }

    // A copy of entry `index`; empty outside the table. Any thread.
    std::string PathAt(int index) const;

    // The same for the entry `current` names, read together with it: a
    // deletion on the window's thread cannot shift the paths in between.
    std::string CurrentPath(const std::atomic<int>& current) const;

private:
    // Entry `index`, empty outside the table; the lock is held.
    std::string EntryAt(int index) const;

    PlaylistView& m_View;
    mutable std::mutex m_Lock;
    // Entries beyond LastItem keep old paths until new items overwrite them.
    std::array<std::string, Capacity> PlaylistPaths;
    int m_LastItem = -1;
};

// The part of `path` after its last '/'; the whole path when it has none.
std::string DisplayName(const std::string& path);

// Whether a dropped file is taken: its path ends in one of the playlist's
// endings, in any letter case.
bool AcceptedDropEnding(const std::string& path);
