#pragma once

#include <string>

#include "play/media_event.h"
#include "play/media_tags.h"

// The player of video files inside the window's picture area (static 1056).
// One graph at a time: a graph exists from a ShowVideo that could build one
// until the next ShowVideo or ReleaseGraph. Every call comes from the
// window's thread and returns without waiting for the file to load. The
// graph tells its end (Finished) and a failure once it has played (Failed).
class VideoGraph : public MediaEventSource {
public:
    virtual ~VideoGraph() = default;

    // Releases the current graph, then builds one for `path` and places its
    // window at 10,10 of the picture area with `width` x `height` pixels (not
    // fitted to the video). Does not start it. A file that can be rendered
    // only in part shows "동영상 파일을 볼 수 없습니다. " once and keeps what
    // plays; a file that cannot be opened at all leaves no graph, silently.
    virtual void ShowVideo(const std::string& path, int width, int height) = 0;

    // Whether a graph exists. Callers check it before every other request.
    virtual bool GraphExists() const = 0;

    virtual void Run() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;

    // Length and position of the graph's file in seconds; 0 while unknown.
    virtual double Duration() const = 0;
    virtual double CurrentPosition() const = 0;
    virtual void SetCurrentPosition(double seconds) = 0;

    // Moves and sizes the video window inside the picture area; does nothing
    // (and succeeds) while there is no video window.
    virtual void PlaceWindow(int left, int top, int width, int height) = 0;

    // The graph's file's tags, once it has loaded.
    virtual MediaTags Tags() const { return {}; }

    // The video's own sound volume, 0.0 to 1.0; kept for later graphs.
    virtual void SetVolume(double volume) { static_cast<void>(volume); }

    // Hides the video window and detaches it from the picture area, then
    // drops the graph. Does not stop it first.
    virtual void ReleaseGraph() = 0;
};
