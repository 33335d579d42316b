#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "play/media_device.h"
#include "play/media_type.h"
#include "play/ogg_thread_control.h"
#include "play/playback_state.h"
#include "play/playlist.h"
#include "play/transport_view.h"
#include "play/video_graph.h"

class Prompt;

// The transport's own state, beside what it shares in PlaybackState.
struct TransportState {
    int VideoActive = 0;       // 1 while the video graph is the active player
    // 1: the next play command builds the graph; 0: running; 2: paused.
    // Never returns to 1: after the first video the play command only
    // toggles the graph it finds.
    int VideoState = 1;
    int OggThreadStarted = 0;  // 1 from the moment the decoding thread exists
    // -1: never paused yet; 0: decoding paused; 1: decoding running. Starts
    // at -1, so the first toggle after the start pauses.
    int OggRunState = -1;
    int OggPlayedOnce = 0;     // 1 once the play command chose the Ogg player; never reset
    int MediaOpen = 0;         // 1 after the play command opened the media device
    int MediaPaused = 0;       // 1 while the play command holds the device paused
    int VideoWidth = 430;      // size of the video window inside the picture area
    int VideoHeight = 430;
    // 1 from a Stop until the next play command or activation: the players
    // stand where the next play command starts the current item again.
    int Stopped = 0;
};

// What the transport's players are doing, as the desktop's sound menu shows it.
enum class PlaybackStatus { Stopped, Playing, Paused };

// Position and length of what plays, in milliseconds; 0 while unknown.
struct PlaybackTimes {
    long long positionMs = 0;
    long long lengthMs = 0;
};

// What the status timer shows of the playback: 1047's " mm:ss/mm:ss " and
// the position slider. `show` is false when both keep what they show.
struct PlaybackPosition {
    bool show = false;
    int positionMinutes = 0;
    int positionSeconds = 0;
    int lengthMinutes = 0;
    int lengthSeconds = 0;
    int percent = 0;
};

// Who hears what the transport changes (the desktop's media controls).
struct TransportEvents {
    // Status, item or length may have changed.
    std::function<void()> changed;
    // The position jumped (a seek, a stop) to `positionMs`.
    std::function<void(long long positionMs)> seeked;
};

// The player's command logic: chooses a player for each playlist path by what
// the file holds (Ogg Vorbis: the decoding thread; other sound: the media
// device; videos: the video graph) and drives it. Each command of the window is one
// call here. Runs on the window's thread; it shares PlaybackState with the
// decoding thread, which carries out its stop and seek requests.
class Transport {
public:
    // Everything must outlive the transport.
    Transport(PlaybackState& playback, const Playlist& playlist, TransportView& view, OggThreadControl& ogg,
              MediaDevice& device, VideoGraph& video, Prompt& prompt);

    // Button 1042 "재생/일시정지": plays, pauses or resumes the current item
    // with the player its content calls for.
    void PlayPause();

    // A double-click on the list: the item at the selection mark becomes
    // the current item and plays.
    void ActivateItem();

    // The position slider moved to `percent` (0 to 100) by the user.
    void Seek(int percent);

    // Buttons 1057 "크게" and 1058 "작게": the video window grows by 10 or
    // shrinks by 15 pixels each way (no bounds, with or without a video).
    void Bigger();
    void Smaller();

    // Position and length for the status timer's tick, from the media
    // device, the decoding thread or the video graph.
    PlaybackPosition StatusPosition() const;

    const TransportState& State() const { return m_State; }

    // The media keys' stop: the current item stops, and the next play
    // command plays it from its start (the Ogg player after its usual
    // half-second cycle). Nothing else changes.
    void Stop();

    // Playing, paused or stopped, from the state the commands left.
    PlaybackStatus Status() const;

    // From the same players as StatusPosition, in finer units.
    PlaybackTimes Times() const;

    // Seeks what plays to `ms` from its start (the desktop's SetPosition
    // and Seek): the video, the media device, or the Ogg file by time.
    void SeekToMs(long long ms);

    // The output volume of all three players, 0.0 to 1.0 (their own, not
    // the system mixer's).
    void SetVolume(double volume);
    double Volume() const { return m_Volume; }

    // The tags of what the media device or the video graph plays (an Ogg
    // file's are read from the file itself).
    MediaTags CurrentTags() const;

    void SetEvents(TransportEvents events) { m_Events = std::move(events); }

private:
    // The type of what `path` holds, read from the file when it is not the
    // one read last.
    MediaType TypeOf(const std::string& path);
    // PlayerKind from the type of a path; other leaves it unchanged.
    void SetPlayerKindFrom(MediaType type);
    void PlayVideo(const std::string& path);
    void StopVideoIfActive();
    void PlayOnMediaDevice(const std::string& path);
    void PlayOrPauseOgg();
    int PlayerKind() const;
    // The media device played to its end or failed: it stands stopped, and
    // the next play command opens the item afresh.
    void OnMediaEvent(MediaEvent event);
    void OnVideoEvent(MediaEvent event);
    void SeekMediaDevice(std::uint32_t ms);
    void Changed();
    void Seeked(long long positionMs);

    PlaybackState& m_Playback;
    const Playlist& m_Playlist;
    TransportView& m_View;
    OggThreadControl& m_Ogg;
    MediaDevice& m_Device;
    VideoGraph& m_Video;
    Prompt& m_Prompt;
    TransportState m_State;
    std::optional<std::string> m_TypedPath;  // the path whose type m_Type holds
    MediaType m_Type = MediaType::Other;
    double m_Volume = 1.0;
    TransportEvents m_Events;
};
