#pragma once

class CompositionRoot;

// The application: runs the main window and ends when it closes.
class MainApp {
public:
    // Runs the main window modally with the root's services. Returns false:
    // nothing is left to run once the window has closed. A recording in
    // progress is saved as the window closes; conversions still running are
    // not waited for.
    bool InitInstance(CompositionRoot& root);
};

// The one application object.
extern MainApp theApp;
