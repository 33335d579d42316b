#pragma once

#include <functional>
#include <memory>
#include <string>

class CapturePort;
class CpuSampleSource;
class FileChooser;
class FreeSpaceSource;
class LocalClock;
class MediaDevice;
class MixerPort;
class OggThreadControl;
class Playlist;
class Prompt;
class QuestionPrompt;
class QWidget;
class UrlOpener;
class VideoGraph;
struct PlaybackState;

// The platform services the main window talks to, chosen by the composition
// root (the real ones) or by a test (fakes). They must outlive the window;
// the prompt must outlive every encode worker as well. None of the first six
// may be null; where an optional one is null, its feature is off.
struct MainPorts {
    Prompt* prompt = nullptr;
    FileChooser* fileChooser = nullptr;
    UrlOpener* urlOpener = nullptr;
    CapturePort* capture = nullptr;         // the recorder's sound input
    LocalClock* clock = nullptr;            // local time for the recording clock
    CpuSampleSource* cpuSamples = nullptr;  // readings for the CPU usage display
    MixerPort* mixer = nullptr;             // the sound card's mixer (null: there is none)
    QuestionPrompt* question = nullptr;     // null: recordings left behind are not offered back
    FreeSpaceSource* freeSpace = nullptr;   // null: the time left counts the size limit only
    // The file listing the folders recordings were started in, whose kept
    // recordings are offered back at start-up (empty: only RecordPath's folder).
    std::string recordingFoldersFile{};

    // The player's three players. The window makes the Ogg player and the
    // video graph itself, because they need what it owns: the playback
    // state and the playlist it shares with the decoding thread (called
    // once, on the window's thread; the player may keep the references),
    // and the picture area, static 1056. Where one is missing the window
    // has no such player: its files play nothing.
    MediaDevice* mediaDevice = nullptr;  // WAV and MP3
    std::function<std::unique_ptr<OggThreadControl>(PlaybackState&, const Playlist&, Prompt&)> makeOggPlayer{};
    std::function<std::unique_ptr<VideoGraph>(QWidget* videoArea)> makeVideoGraph{};
};
