// What the window does with the files a start of the program hands it.
#include "app/main_dialog.h"

#include "app/app_values.h"
#include "app/wayland_activation.h"
#include "app/x11_activation.h"

void MainDialog::OpenFiles(const std::vector<std::string>& paths)
{
    const int first = m_PlaylistTable.LastItem() + 1;
    // The playlist full: the rest are not listed, and the window says so, as
    // for the dialog and a drop.
    m_PlaylistTable.AddAll(paths, *m_Ports.prompt);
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

int MainDialog::PlaylistRoom() const
{
    return Playlist::Capacity - 1 - m_PlaylistTable.LastItem();
}

void MainDialog::Raise(const UserAction& action)
{
    // Before Qt's own requests: under Wayland the first one takes the token.
    ActivateWithToken(windowHandle(), action.activationToken);
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    // After Qt's own request, which carries the time of the last input.
    ActivateWithStartupId(windowHandle(), action.startupId);
}
