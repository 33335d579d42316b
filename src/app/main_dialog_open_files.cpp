// What the window does with the files a start of the program hands it.
#include "app/main_dialog.h"

void MainDialog::OpenFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (!m_PlaylistTable.Add(path))
            break;  // the playlist is full: the rest are not listed, as for any other way in
}

void MainDialog::Raise()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}
