/*
 * Runs the main window from start to close on the root's services, tied to the single-instance
 * handler, with the command-line files loaded. When this process owns the bus name, a media-player
 * bridge follows the window's signals. After the loop ends, the bridge, instance and root let go
 * of the window before it is destroyed.
 */
#include "app/main_app.h"

#include <memory>

#include "app/composition_root.h"
#include "app/main_dialog.h"
#include "app/mpris_player.h"
#include "app/single_instance.h"

MainApp theApp;

bool MainApp::InitInstance(CompositionRoot& root, SingleInstance& instance, const std::vector<std::string>& files)
{
    MainDialog dialog(root.Ports());
    root.AttachMainWindow(&dialog);
    instance.Attach(&dialog);
    dialog.OpenFiles(files);
    // The media keys and the sound menu, on the bus where this window answers
    // later starts; none without it.
    std::unique_ptr<MprisPlayer> mpris;
    if (instance.OwnsName()) {
        mpris = std::make_unique<MprisPlayer>(instance.Connection(), *dialog.m_Transport, dialog.m_PlaylistTable,
                                              dialog.m_Playback, dialog);
        if (mpris->Start()) {
            QObject::connect(&dialog, &MainDialog::playlistChanged, mpris.get(), &MprisPlayer::Refresh);
            QObject::connect(&dialog, &MainDialog::statusTicked, mpris.get(), &MprisPlayer::OnStatusTick);
        } else {
            // A bridge that fails to start is dropped, so nothing is connected to it.
            mpris.reset();
        }
    }
    dialog.DoModal();
    // The bridge holds references into the dialog, so it must go first.
    mpris.reset();
    // Both detach before the dialog, a local, is destroyed at return.
    instance.Attach(nullptr);
    root.AttachMainWindow(nullptr);
    return false;
}
