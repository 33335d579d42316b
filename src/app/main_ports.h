#pragma once

class CapturePort;
class CpuSampleSource;
class FileChooser;
class FreeSpaceSource;
class LocalClock;
class Prompt;
class QuestionPrompt;
class UrlOpener;

// The platform services the main window talks to, chosen by the composition
// root (the real ones) or by a test (fakes). They must outlive the window;
// the prompt must outlive every encode worker as well. None may be null but
// the last two, whose features are then off.
struct MainPorts {
    Prompt* prompt = nullptr;
    FileChooser* fileChooser = nullptr;
    UrlOpener* urlOpener = nullptr;
    CapturePort* capture = nullptr;         // the recorder's sound input
    LocalClock* clock = nullptr;            // local time for the recording clock
    CpuSampleSource* cpuSamples = nullptr;  // readings for the CPU usage display
    QuestionPrompt* question = nullptr;     // null: recordings left behind are not offered back
    FreeSpaceSource* freeSpace = nullptr;   // null: the time left counts the size limit only
};
