#include "play/transport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/prompt.h"

namespace {

constexpr char kSelectFileFirst[] = "재생할 파일을 선택해 주세요";
constexpr int kVideoLeft = 10;
constexpr int kVideoTop = 10;

// Whole seconds of a graph's time; 0 for what a broken file may report
// (negative, not a number), and no overflow for what is too large.
int WholeSeconds(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    if (seconds >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(seconds);
}

// The same for milliseconds, with room for any real file.
long long WholeMilliseconds(double seconds)
{
    constexpr double kMostMs = 9.0e15;
    if (!(seconds > 0.0))
        return 0;
    return seconds * 1000.0 >= kMostMs ? static_cast<long long>(kMostMs) : static_cast<long long>(seconds * 1000.0);
}

void SetTimes(PlaybackPosition& shown, long long position, long long length)
{
    // A decoder that publishes nonsense shows 0 rather than negative minutes.
    position = position < 0 ? 0 : position;
    length = length < 0 ? 0 : length;
    shown.positionMinutes = static_cast<int>(position / 60);
    shown.positionSeconds = static_cast<int>(position % 60);
    shown.lengthMinutes = static_cast<int>(length / 60);
    shown.lengthSeconds = static_cast<int>(length % 60);
}

int Percent(long long position, long long length)
{
    if (length <= 0 || position <= 0)
        return 0;
    const long long percent = position * 100 / length;
    return percent > 100 ? 100 : static_cast<int>(percent);
}

}  // namespace

Transport::Transport(PlaybackState& playback, const Playlist& playlist, TransportView& view, OggThreadControl& ogg,
                     MediaDevice& device, VideoGraph& video, Prompt& prompt)
    : m_Playback(playback),
      m_Playlist(playlist),
      m_View(view),
      m_Ogg(ogg),
      m_Device(device),
      m_Video(video),
      m_Prompt(prompt)
{
    m_Device.SetEventHandler([this](MediaEvent event) { OnMediaEvent(event); });
    m_Video.SetEventHandler([this](MediaEvent event) { OnVideoEvent(event); });
}

void Transport::OnMediaEvent(MediaEvent event)
{
    if (event == MediaEvent::Finished && PlayerKind() == PlayerKinds::MediaDevice) {
        // A finished device keeps its file, so the time box shows its end;
        // the next play opens it again from its start.
        m_State.MediaOpen = 0;
        m_State.MediaPaused = 0;
    }
    // A file that failed stays failed until it is chosen again: the play
    // button does not bring its message back.
    Changed();
}

void Transport::OnVideoEvent(MediaEvent event)
{
    if (event != MediaEvent::Loaded && m_State.VideoActive == 1) {
        // At its end or after a failure the graph keeps its file, so the
        // time box shows where it stopped; the next play builds it afresh.
        m_State.VideoState = 1;
    }
    Changed();
}

void Transport::Changed()
{
    if (m_Events.changed)
        m_Events.changed();
}

void Transport::Seeked(long long positionMs)
{
    if (m_Events.seeked)
        m_Events.seeked(positionMs);
}

MediaType Transport::TypeOf(const std::string& path)
{
    // The file is read once per play, not at every press of the button.
    if (!m_TypedPath || *m_TypedPath != path) {
        m_TypedPath = path;
        m_Type = ProbeMediaType(path);
    }
    return m_Type;
}

int Transport::PlayerKind() const
{
    return m_Playback.PlayerKind.load(std::memory_order_relaxed);
}

void Transport::SetPlayerKindFrom(MediaType type)
{
    if (type == MediaType::Ogg)
        m_Playback.PlayerKind.store(PlayerKinds::Ogg, std::memory_order_relaxed);
    else if (type == MediaType::MediaDeviceAudio)
        m_Playback.PlayerKind.store(PlayerKinds::MediaDevice, std::memory_order_relaxed);
}

void Transport::StopVideoIfActive()
{
    if (m_State.VideoActive == 1 && m_Video.GraphExists())
        m_Video.Stop();
    m_State.VideoActive = 0;
}

void Transport::PlayPause()
{
    m_State.Stopped = 0;
    const int current = m_Playback.CurrentItem.load(std::memory_order_relaxed);
    const std::string path = m_Playlist.PathAt(current);
    const MediaType type = TypeOf(path);
    if (type == MediaType::Video) {
        // The audio players are left as they are.
        PlayVideo(path);
    } else {
        StopVideoIfActive();
        SetPlayerKindFrom(type);
        m_View.SetHotItem(current);
        if (PlayerKind() == PlayerKinds::MediaDevice)
            PlayOnMediaDevice(path);
        else if (PlayerKind() == PlayerKinds::Ogg)
            PlayOrPauseOgg();
        // PlayerKind None: a path of type other before anything played; nothing plays.
    }
    Changed();
}

void Transport::PlayVideo(const std::string& path)
{
    m_State.VideoActive = 1;
    switch (m_State.VideoState) {
    case 1:
        if (!path.empty())
            m_Video.ShowVideo(path, m_State.VideoWidth, m_State.VideoHeight);
        if (m_Video.GraphExists()) {
            m_Video.Run();
            m_State.VideoState = 0;
        }
        break;
    case 0:
        if (m_Video.GraphExists()) {
            m_Video.Pause();
            m_State.VideoState = 2;
        }
        break;
    case 2:
        if (m_Video.GraphExists()) {
            m_Video.Run();
            m_State.VideoState = 0;
        }
        break;
    default:
        break;
    }
}

void Transport::PlayOnMediaDevice(const std::string& path)
{
    if (m_Playlist.LastItem() == -1) {
        m_Prompt.ShowMessage(kSelectFileFirst);
        return;
    }
    if (m_State.MediaOpen != 1) {
        // A file that cannot be opened leaves the device closed: the play
        // does nothing and nobody is told.
        m_State.MediaOpen = 1;
        m_Device.Open(path);
        m_Device.Play();
    } else if (m_State.MediaPaused != 1) {
        m_Device.Pause();
        m_State.MediaPaused = 1;
    } else {
        m_Device.Play();
        m_State.MediaPaused = 0;
    }
}

void Transport::PlayOrPauseOgg()
{
    m_State.OggPlayedOnce = 1;
    if (m_State.OggThreadStarted == 0) {
        // It plays the current item at once, and then again and again.
        m_Ogg.StartThread();
        m_State.OggThreadStarted = 1;
    } else if (m_State.OggRunState == 0) {
        m_Ogg.Resume();
        m_State.OggRunState = 1;
    } else {
        m_State.OggRunState = 0;
        m_Ogg.Pause();
    }
}

void Transport::ActivateItem()
{
    if (m_Playlist.LastItem() < 0)
        return;
    if (m_State.MediaPaused == 1)
        m_State.MediaPaused = 0;
    const int mark = m_View.SelectionMark();
    if (mark < 0)
        return;
    m_State.Stopped = 0;
    m_Playback.CurrentItem.store(mark, std::memory_order_relaxed);
    m_Device.Close();

    const std::string path = m_Playlist.PathAt(mark);
    // A double-click reads the file afresh: it may have changed since.
    m_TypedPath.reset();
    const MediaType type = TypeOf(path);
    if (type == MediaType::Video) {
        // The decoding thread ends its file; a new graph is built and runs.
        m_Playback.OggStopRequest.store(1, std::memory_order_relaxed);
        if (m_State.VideoActive == 1 && m_Video.GraphExists())
            m_Video.Stop();
        m_State.VideoActive = 1;
        if (!path.empty())
            m_Video.ShowVideo(path, m_State.VideoWidth, m_State.VideoHeight);
        if (m_Video.GraphExists()) {
            m_Video.Run();
            m_State.VideoState = 0;
        }
    } else {
        StopVideoIfActive();
        switch (PlayerKind()) {
        case PlayerKinds::None:
            PlayPause();
            break;
        case PlayerKinds::Ogg:
            // The thread ends the file at its next block and starts the new
            // current item at once if it is Ogg (a paused thread waits for
            // the next PlayPause).
            SetPlayerKindFrom(type);
            m_Playback.OggStopRequest.store(1, std::memory_order_relaxed);
            if (PlayerKind() == PlayerKinds::MediaDevice) {
                m_State.MediaOpen = 0;
                PlayPause();
            }
            break;
        case PlayerKinds::MediaDevice:
            SetPlayerKindFrom(type);
            if (PlayerKind() == PlayerKinds::MediaDevice) {
                // WAV, MP3, or a type the short list does not know, which
                // the play command classifies again with its own.
                m_State.MediaOpen = 0;
                PlayPause();
            }
            if (PlayerKind() == PlayerKinds::Ogg && m_State.OggPlayedOnce == 0)
                PlayPause();
            break;
        default:
            break;
        }
    }
    m_View.SetHotItem(mark);
    Changed();
}

void Transport::Seek(int percent)
{
    if (m_State.VideoActive == 1 && m_Video.GraphExists()) {
        const double seconds = percent * m_Video.Duration() * 0.01;
        m_Video.SetCurrentPosition(seconds);
        Seeked(WholeMilliseconds(seconds));
    } else if (PlayerKind() == PlayerKinds::MediaDevice) {
        // 64 bits: a file over 11.9 hours would overflow a 32-bit product.
        const std::uint64_t length = m_Device.LengthMs();
        const std::uint64_t target = percent > 0 ? length * static_cast<std::uint64_t>(percent) / 100 : 0;
        SeekMediaDevice(static_cast<std::uint32_t>(target));
    } else if (PlayerKind() == PlayerKinds::Ogg) {
        // 0 is no request: the slider's left end never seeks an Ogg file.
        m_Playback.OggSeekPercent.store(percent, std::memory_order_relaxed);
        if (percent > 0)
            Seeked(m_Playback.OggTotalSeconds.load(std::memory_order_relaxed) * 10LL * percent);
    }
}

void Transport::SeekMediaDevice(std::uint32_t ms)
{
    m_Device.Seek(ms);
    // MediaPaused stays: a seek while paused plays on, and the next
    // PlayPause takes the resume branch.
    m_Device.Play();
    // A device that played to its end plays again from there.
    if (m_State.MediaOpen == 0 && m_Device.LengthMs() > 0) {
        m_State.MediaOpen = 1;
        m_State.MediaPaused = 0;
    }
    m_State.Stopped = 0;
    Seeked(m_Device.PositionMs());
    Changed();
}

void Transport::SeekToMs(long long ms)
{
    ms = std::max(0LL, ms);
    if (m_State.VideoActive == 1 && m_Video.GraphExists()) {
        m_Video.SetCurrentPosition(static_cast<double>(ms) / 1000.0);
        Seeked(ms);
    } else if (PlayerKind() == PlayerKinds::MediaDevice) {
        SeekMediaDevice(static_cast<std::uint32_t>(std::min<long long>(ms, UINT32_MAX)));
    } else if (PlayerKind() == PlayerKinds::Ogg) {
        m_Playback.OggSeekMs.store(static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max())),
                                   std::memory_order_relaxed);
        Seeked(ms);
    }
}

MediaTags Transport::CurrentTags() const
{
    if (m_State.VideoActive == 1)
        return m_Video.GraphExists() ? m_Video.Tags() : MediaTags();
    return PlayerKind() == PlayerKinds::MediaDevice ? m_Device.Tags() : MediaTags();
}

void Transport::SetVolume(double volume)
{
    m_Volume = std::clamp(volume, 0.0, 1.0);
    m_Playback.OggVolume.store(static_cast<int>(std::lround(m_Volume * 1000.0)), std::memory_order_relaxed);
    m_Device.SetVolume(m_Volume);
    m_Video.SetVolume(m_Volume);
}

void Transport::Bigger()
{
    m_State.VideoWidth += 10;
    m_State.VideoHeight += 10;
    m_Video.PlaceWindow(kVideoLeft, kVideoTop, m_State.VideoWidth, m_State.VideoHeight);
}

void Transport::Smaller()
{
    m_State.VideoWidth -= 10;
    m_State.VideoHeight -= 10;
    m_Video.PlaceWindow(kVideoLeft, kVideoTop, m_State.VideoWidth, m_State.VideoHeight);
    m_View.InvalidateWindow(true);
    m_State.VideoWidth -= 5;
    m_State.VideoHeight -= 5;
    m_Video.PlaceWindow(kVideoLeft, kVideoTop, m_State.VideoWidth, m_State.VideoHeight);
    m_View.InvalidateWindow(false);
}

PlaybackPosition Transport::StatusPosition() const
{
    PlaybackPosition shown;
    // Both queries go to the device whatever plays; a closed device gives 0.
    const std::uint32_t position = m_Device.PositionMs() / 1000u;
    const std::uint32_t length = m_Device.LengthMs() / 1000u;
    const int kind = PlayerKind();
    if (kind == PlayerKinds::MediaDevice)
        SetTimes(shown, position, length);
    // A one-second file never moves the slider.
    shown.percent = length == 0 || length == 1 || m_Playlist.LastItem() == -1 ? 0 : Percent(position, length);
    if (kind == PlayerKinds::Ogg) {
        const long long total = m_Playback.OggTotalSeconds.load(std::memory_order_relaxed);
        const long long elapsed = m_Playback.OggElapsedSeconds.load(std::memory_order_relaxed);
        SetTimes(shown, elapsed, total);
        shown.percent = Percent(elapsed, total);
    }
    if (m_State.VideoActive == 0) {
        shown.show = true;
    } else if (m_Video.GraphExists()) {
        const double current = m_Video.CurrentPosition();
        const double duration = m_Video.Duration();
        shown.show = true;
        shown.percent = duration > 0.0 ? WholeSeconds(current * 100.0 / duration) : 0;
        if (shown.percent > 100)
            shown.percent = 100;
        SetTimes(shown, WholeSeconds(current), WholeSeconds(duration));
    }
    return shown;
}

void Transport::Stop()
{
    if (m_State.VideoActive == 1) {
        if (m_Video.GraphExists()) {
            // The next play command runs the stopped graph from its start.
            m_Video.Stop();
            m_State.VideoState = 2;
        }
    } else if (PlayerKind() == PlayerKinds::MediaDevice) {
        // Closed, so that the next play command opens the item afresh.
        m_Device.Close();
        m_State.MediaOpen = 0;
        m_State.MediaPaused = 0;
    } else if (PlayerKind() == PlayerKinds::Ogg && m_State.OggThreadStarted == 1) {
        // The file ends at the thread's next block, after the next resume;
        // held paused, the thread does not start it again meanwhile.
        m_Playback.OggStopRequest.store(1, std::memory_order_relaxed);
        if (m_State.OggRunState != 0) {
            m_State.OggRunState = 0;
            m_Ogg.Pause();
        }
    }
    m_State.Stopped = 1;
    Seeked(0);
    Changed();
}

PlaybackStatus Transport::Status() const
{
    if (m_State.Stopped == 1)
        return PlaybackStatus::Stopped;
    if (m_State.VideoActive == 1) {
        if (!m_Video.GraphExists() || m_State.VideoState == 1)
            return PlaybackStatus::Stopped;
        return m_State.VideoState == 2 ? PlaybackStatus::Paused : PlaybackStatus::Playing;
    }
    switch (PlayerKind()) {
    case PlayerKinds::MediaDevice:
        // A file the device could not play leaves it closed.
        if (m_State.MediaOpen != 1 || !m_Device.IsOpen())
            return PlaybackStatus::Stopped;
        return m_State.MediaPaused == 1 ? PlaybackStatus::Paused : PlaybackStatus::Playing;
    case PlayerKinds::Ogg:
        if (m_State.OggThreadStarted == 0)
            return PlaybackStatus::Stopped;
        return m_State.OggRunState == 0 ? PlaybackStatus::Paused : PlaybackStatus::Playing;
    default:
        return PlaybackStatus::Stopped;
    }
}

PlaybackTimes Transport::Times() const
{
    PlaybackTimes times;
    if (m_State.VideoActive == 1) {
        if (m_Video.GraphExists()) {
            times.positionMs = WholeMilliseconds(m_Video.CurrentPosition());
            times.lengthMs = WholeMilliseconds(m_Video.Duration());
        }
    } else if (PlayerKind() == PlayerKinds::MediaDevice) {
        times.positionMs = m_Device.PositionMs();
        times.lengthMs = m_Device.LengthMs();
    } else if (PlayerKind() == PlayerKinds::Ogg) {
        times.positionMs = std::max(0LL, m_Playback.OggElapsedMs.load(std::memory_order_relaxed));
        times.lengthMs = std::max(0LL, m_Playback.OggTotalMs.load(std::memory_order_relaxed));
    }
    return times;
}
