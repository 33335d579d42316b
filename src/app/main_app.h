#pragma once

#include <string>
#include <vector>

class CompositionRoot;
class SingleInstance;

// The application: runs the main window and ends when it closes.
class MainApp {
public:
    // Runs the main window modally with the root's services, `files`
    // (absolute paths from the command line) in its playlist; while it runs,
    // `instance` hands it what later starts of the program bring. Returns
    // false: nothing is left to run once the window has closed. A recording
    // in progress is saved as the window closes; conversions still running
    // are not waited for.
    bool InitInstance(CompositionRoot& root, SingleInstance& instance, const std::vector<std::string>& files);
};

// The one application object.
extern MainApp theApp;
