#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fakes/call_log.h"
#include "play/media_device.h"
#include "play/ogg_thread_control.h"
#include "play/transport_view.h"
#include "play/video_graph.h"

// The transport's players, each writing its calls into one CallLog.

// Opens any path but those in `unopenable` (which leave it closed and
// silent, as the real device is); every open file is `lengthMs` long and
// stands at `positionMs` until a seek moves it.
class FakeMediaDevice final : public MediaDevice {
public:
    explicit FakeMediaDevice(CallLog& log) : m_Log(log) {}

    void Open(const std::string& path) override
    {
        m_Log.Add("open " + path);
        open = unopenable.count(path) == 0;
        positionMs = 0;
        if (!open)
            Report(MediaEvent::Failed);
    }
    // The file played to its end: the position stands at its length.
    void End()
    {
        positionMs = lengthMs;
        Report(MediaEvent::Finished);
    }
    void Play() override { m_Log.Add("play"); }
    void Pause() override { m_Log.Add("pause"); }
    void Close() override
    {
        m_Log.Add("close");
        open = false;
    }
    void Seek(std::uint32_t ms) override
    {
        m_Log.Add("seek " + std::to_string(ms));
        if (open)
            positionMs = ms;
    }
    std::uint32_t PositionMs() const override { return open ? positionMs : 0; }
    std::uint32_t LengthMs() const override { return open ? lengthMs : 0; }
    bool IsOpen() const override { return open; }
    void SetVolume(double value) override { volume = value; }

    std::set<std::string> unopenable;
    std::uint32_t lengthMs = 180000;
    std::uint32_t positionMs = 0;
    bool open = false;
    double volume = 1.0;

private:
    CallLog& m_Log;
};

class FakeOggThread final : public OggThreadControl {
public:
    explicit FakeOggThread(CallLog& log) : m_Log(log) {}
    void StartThread() override { m_Log.Add("ogg start"); }
    void Pause() override { m_Log.Add("ogg pause"); }
    void Resume() override { m_Log.Add("ogg resume"); }

private:
    CallLog& m_Log;
};

// Builds a graph for every path while `buildable`; its file is `duration`
// seconds long and stands at `position`.
class FakeVideoGraph final : public VideoGraph {
public:
    explicit FakeVideoGraph(CallLog& log) : m_Log(log) {}

    void ShowVideo(const std::string& path, int width, int height) override
    {
        m_Log.Add("video show " + path + " " + std::to_string(width) + "x" + std::to_string(height));
        graph = buildable;
    }
    bool GraphExists() const override { return graph; }
    void Run() override { m_Log.Add("video run"); }
    void Pause() override { m_Log.Add("video pause"); }
    void Stop() override { m_Log.Add("video stop"); }
    double Duration() const override { return duration; }
    double CurrentPosition() const override { return position; }
    void SetCurrentPosition(double seconds) override
    {
        m_Log.Add("video seek " + std::to_string(seconds));
        position = seconds;
    }
    void PlaceWindow(int left, int top, int width, int height) override
    {
        m_Log.Add("video place " + std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(width) +
                  "x" + std::to_string(height));
    }
    void ReleaseGraph() override
    {
        m_Log.Add("video release");
        graph = false;
    }
    void SetVolume(double value) override { volume = value; }
    // The graph played to its end, or failed while playing.
    void End() { Report(MediaEvent::Finished); }
    void Fail() { Report(MediaEvent::Failed); }

    bool buildable = true;
    double volume = 1.0;
    bool graph = false;
    double duration = 200.0;
    double position = 0.0;

private:
    CallLog& m_Log;
};

// The list's selection mark as scripted; the hot items and repaints asked for.
class FakeTransportView final : public TransportView {
public:
    int SelectionMark() const override { return selectionMark; }
    void SetHotItem(int index) override { hotItems.push_back(index); }
    void InvalidateWindow(bool erase) override { invalidations.push_back(erase); }

    int selectionMark = -1;
    std::vector<int> hotItems;
    std::vector<bool> invalidations;
};
