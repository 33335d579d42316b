/*
 * Keeps a fixed table of 100 paths beside the list view. Add writes at LastItem + 1, DeleteItem
 * shifts later paths down one place, and Clear empties only the view. Table writes and EntryAt
 * reads hold m_Lock, so another thread never copies a half-shifted path; LastItem changes outside
 * the lock.
 */
#include "play/playlist.h"

#include "common/prompt.h"
#include "play/media_type.h"

namespace {

constexpr char kPlaylistFull[] = "재생 목록이 가득 찼습니다. 100개까지 담을 수 있습니다.";

}  // namespace

Playlist::Playlist(PlaylistView& view) : m_View(view) {}

bool Playlist::Add(const std::string& path)
{
    // Example: with 100 items LastItem is 99, and 99 + 1 reaches 100, so the 101st add is refused.
    if (m_LastItem + 1 >= Capacity)
        return false;
    const int index = m_LastItem + 1;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        PlaylistPaths[static_cast<std::size_t>(index)] = path;
    }
    m_LastItem = index;
    m_View.InsertItem(index, DisplayName(path));
    return true;
}

void Playlist::AddAll(const std::vector<std::string>& paths, Prompt& prompt)
{
    for (const std::string& path : paths) {
        if (!Add(path)) {
            prompt.ShowMessage(kPlaylistFull);
            return;
        }
    }
}

void Playlist::DeleteItem(int index, std::atomic<int>& current)
{
    if (index < 0 || index > m_LastItem)
        return;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        // Example: deleting 1 of items 0 to 3 copies 2 to 1 and 3 to 2; entry 3 keeps its old
        // path, now past LastItem.
        for (int i = index; i < m_LastItem; ++i)
            PlaylistPaths[static_cast<std::size_t>(i)] = PlaylistPaths[static_cast<std::size_t>(i + 1)];
        // An index past the items names an old entry, which keeps its path.
        const int playing = current.load(std::memory_order_relaxed);
        // Example: if item 3 plays and item 1 goes, current becomes 2; if item 1 plays, it stays
        // 1, which now names the next item.
        if (playing > index && playing <= m_LastItem)
            current.store(playing - 1, std::memory_order_relaxed);
    }
    --m_LastItem;
    m_View.DeleteItem(index);
}

void Playlist::Clear()
{
    // Deleting from the end keeps each index valid in the view as it shrinks.
    for (int i = m_LastItem; i >= 0; --i)
        m_View.DeleteItem(i);
    m_LastItem = -1;
}

std::string Playlist::PathAt(int index) const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return EntryAt(index);
}

std::string Playlist::CurrentPath(const std::atomic<int>& current) const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return EntryAt(current.load(std::memory_order_relaxed));
}

std::string Playlist::EntryAt(int index) const
{
    return index >= 0 && index < Capacity ? PlaylistPaths[static_cast<std::size_t>(index)] : std::string();
}

std::string DisplayName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AcceptedDropEnding(const std::string& path)
{
    return EndsWithOneOf(path, PlaylistEndings());
}
