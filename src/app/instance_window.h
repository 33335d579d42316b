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
    // A later start: bring the window to the front.
    virtual void Raise() = 0;
};
