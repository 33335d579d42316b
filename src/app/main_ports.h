#pragma once

class CapturePort;
class CpuSampleSource;
class FileChooser;
class LocalClock;
class MixerPort;
class Prompt;
class UrlOpener;

// The platform services the main window talks to, chosen by the composition
// root (the real ones) or by a test (fakes). They must outlive the window;
// the prompt must outlive every encode worker as well. None may be null but
// the mixer.
struct MainPorts {
    Prompt* prompt = nullptr;
    FileChooser* fileChooser = nullptr;
    UrlOpener* urlOpener = nullptr;
    CapturePort* capture = nullptr;         // the recorder's sound input
    LocalClock* clock = nullptr;            // local time for the recording clock
    CpuSampleSource* cpuSamples = nullptr;  // readings for the CPU usage display
    MixerPort* mixer = nullptr;             // the sound card's mixer (null: there is none)
};
