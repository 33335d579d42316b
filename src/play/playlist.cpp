#include "play/playlist.h"

Playlist::Playlist(PlaylistView& view) : m_View(view) {}

bool Playlist::Add(const std::string& path)
{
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

std::string Playlist::PathAt(int index) const
{
    if (index < 0 || index >= Capacity)
        return std::string();
    std::lock_guard<std::mutex> hold(m_Lock);
    return PlaylistPaths[static_cast<std::size_t>(index)];
}

std::string DisplayName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
