// What the window does with the files a start of the program hands it.
#include "app/main_dialog.h"

#include "app/app_values.h"

void MainDialog::OpenFiles(const std::vector<std::string>& paths)
{
    const int first = m_PlaylistTable.LastItem() + 1;
    for (const std::string& path : paths)
        if (!m_PlaylistTable.Add(path))
            break;  // the playlist is full: the rest are not listed, as for any other way in
    // Files opened from a file manager are meant to be heard: the first new
    // item plays as a double-click on it would.
    if (m_PlaylistTable.LastItem() >= first) {
        // What plays is shown: the list, its time and a video's picture.
        if (PlayerPanelShown != 1)
            OnPlayerPanel();
        m_Playlist->setCurrentRow(first);
        m_Transport->ActivateItem();
    }
}

void MainDialog::Raise()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}
