#pragma once

#include <string>
#include <vector>

// What the desktop passes of the user's action that asked for the window
// (platform-data of Open and Activate); either may be empty.
struct UserAction {
    std::string startupId;        // "desktop-startup-id": X11 startup notification, ending in "_TIME<n>"
    std::string activationToken;  // "activation-token": a Wayland compositor's xdg-activation token
};

// The running window, as later starts of the program reach it. Called on
// the window's thread.
class InstanceWindow {
public:
    virtual ~InstanceWindow() = default;
    // Absolute paths for the playlist, in their order: this start's command
    // line, or what a later start handed over. The first of them that the
    // playlist takes plays, as a double-click on it would.
    virtual void OpenFiles(const std::vector<std::string>& paths) = 0;
    // How many more files the playlist takes.
    virtual int PlaylistRoom() const = 0;
    // A later start: bring the window to the front, on behalf of `action`.
    virtual void Raise(const UserAction& action) = 0;
};
