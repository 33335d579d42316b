#pragma once

#include <functional>
#include <utility>

// What a player tells of its own accord, on the window's thread.
enum class MediaEvent {
    Loaded,    // the length is known
    Finished,  // played to its end
    Failed,    // cannot be played (any more)
};

// A player that tells the transport of its events.
class MediaEventSource {
public:
    // Who hears the events (the transport).
    void SetEventHandler(std::function<void(MediaEvent)> handler) { m_Events = std::move(handler); }

protected:
    ~MediaEventSource() = default;

    void Report(MediaEvent event)
    {
        if (m_Events)
            m_Events(event);
    }

private:
    std::function<void(MediaEvent)> m_Events;
};
