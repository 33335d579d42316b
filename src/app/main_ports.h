#pragma once

class FileChooser;
class Prompt;
class UrlOpener;

// The platform services the main window talks to, chosen by the composition
// root (the real ones) or by a test (fakes). They must outlive the window;
// the prompt must outlive every encode worker as well.
struct MainPorts {
    Prompt* prompt = nullptr;
    FileChooser* fileChooser = nullptr;
    UrlOpener* urlOpener = nullptr;
};
