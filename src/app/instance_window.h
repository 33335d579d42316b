#pragma once

#include <string>
#include <vector>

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
    // A later start: bring the window to the front. `startupId` is the
    // desktop's startup notification id of the user's action (may be empty).
    virtual void Raise(const std::string& startupId) = 0;
};
